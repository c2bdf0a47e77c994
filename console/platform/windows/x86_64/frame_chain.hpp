// Frame records made from what the unwinder finds. On x64 Windows frame
// pointers do not chain: a chain of records is built, at rising addresses in
// an array of its own, each time a stop or a fault asks for one.
#pragma once

#include <cstdint>

#include "console/platform.hpp"

namespace console::platform {

// The report's frame walk writes at most 257 lines, from the record after the
// stopping routine's own: 258 records are the most it reads.
inline constexpr int CHAIN_RECORDS = 258;

// Gives the next return address outwards; false when there is none.
using NEXTRETURNADDRESS = bool (*)(void* source, std::uintptr_t& return_address);

// Builds the chain from the return addresses that next gives, the innermost
// first, and gives its first record (null when next gives none). The chain
// ends at a return into the start-up routine, which has no caller frame, or
// after CHAIN_RECORDS records. Replaces the chain built before.
FRAME* build_chain(NEXTRETURNADDRESS next, void* source);

}  // namespace console::platform
