// A routine's name as its source spells it, from the name the debug
// information records: no namespace, no parameter list.
#pragma once

#include "console/textrec.hpp"

namespace console {

// "_ZN7program4mainEv" gives "main"; a name that is not a mangled C++ name
// is taken as it is. Allocates nothing.
void routine_name(const char* recorded, STR255& name);

}  // namespace console
