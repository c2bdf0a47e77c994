// A routine's name as the source spells it, from the name the debug
// information records.
#include <string>

#include <gtest/gtest.h>

#include "console/report/routine_name.hpp"
#include "runtime_state.hpp"

using namespace console;

namespace {

struct NameCase {
    const char* name;
    // Either a mangled C++ name, which begins with _Z, or a plain one, which must come back
    // unchanged even when it has leading underscores.
    const char* recorded;
    // The last part of the qualified name alone, without namespace, class, template arguments or
    // parameter types. A destructor is its class's name behind a tilde.
    const char* routine;
};

class RoutineName : public ::testing::TestWithParam<NameCase> {};

TEST_P(RoutineName, AsTheSourceSpellsIt) {
    const NameCase& c = GetParam();
    STR255 name;
    // Filled beforehand, so that a routine_name that appended instead of replacing would fail: the
    // first case would give "left overmain".
    name.append("left over");
    routine_name(c.recorded, name);
    EXPECT_EQ(std::string(name.chars, name.length), c.routine);
}

// In a mangled name an identifier follows its length: _ZN7program4mainEv holds program (7) and
// main (4), and the last is the routine. Template arguments bring names and closing E's of their
// own, so in _ZN3FooIN3Bar3BazEE3getEv the routine is get, not Baz. C2 and D2 mark a constructor
// and a destructor without spelling a name, which has to come from the class before them.
INSTANTIATE_TEST_SUITE_P(
    Names, RoutineName,
    ::testing::Values(
        NameCase{"program_main", "_ZN7program4mainEv", "main"},
        NameCase{"start_program", "_ZN7console13start_programEv", "start_program"},
        NameCase{"plain_c_name", "main", "main"},
        NameCase{"plain_name_with_underscores", "__libc_start_call_main", "__libc_start_call_main"},
        NameCase{"global_function", "_Z4stepi", "step"},
        NameCase{"static_function", "_ZL6helperv", "helper"},
        NameCase{"anonymous_namespace", "_ZN12_GLOBAL__N_14stepEv", "step"},
        NameCase{"const_member", "_ZNK7console3Foo3getEv", "get"},
        NameCase{"cold_part", "_ZN7program4mainEv.cold", "main"},
        NameCase{"template_function",
                 "_ZN7console12write_stringILj255EEEviRNS_7TEXTRECERKNS_13COUNTEDSTRINGIXT_EEE",
                 "write_string"},
        NameCase{"member_of_a_class_template", "_ZN7console13COUNTEDSTRINGILj255EE6appendEPKci",
                 "append"},
        NameCase{"member_of_a_std_template", "_ZNSt6vectorIiSaIiEE9push_backERKi", "push_back"},
        NameCase{"template_arguments_with_substitutions",
                 "_ZNSt3mapIiSt6vectorIiSaIiEESt4lessIiESaISt4pairIKiS2_EEE2atERS6_", "at"},
        NameCase{"template_argument_naming_a_function", "_ZN3FooIXadL_Z4stepiEEE3runEv", "run"},
        NameCase{"template_argument_of_a_nested_name", "_ZN3FooIN3Bar3BazEE3getEv", "get"},
        NameCase{"constructor", "_ZN7console3FooC2Ev", "Foo"},
        NameCase{"destructor", "_ZN7console7TEXTRECD2Ev", "~TEXTREC"},
        NameCase{"destructor_of_a_class_template", "_ZNSt6vectorIiSaIiEED2Ev", "~vector"},
        NameCase{"destructor_of_a_template_on_a_literal", "_ZN3FooILb1EED2Ev", "~Foo"}),
    CaseName{});

}  // namespace
