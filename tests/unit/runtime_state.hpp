// The runtime's pending code and OS error number are process-wide: every test
// starts and ends with neither set, so no test sees another's leftovers.
#pragma once

#include <ostream>
#include <string>

#include <gtest/gtest.h>

#include "console/inoutres.hpp"

class RuntimeState : public ::testing::Test {
  protected:
    void SetUp() override { clear(); }
    void TearDown() override { clear(); }

  private:
    static void clear() {
        console::INOUTRES = 0;
        console::ERRNO = 0;
    }
};

template <class Param>
class RuntimeStateWith : public RuntimeState, public ::testing::WithParamInterface<Param> {};

// Test names from the cases' own names.
struct CaseName {
    template <class Param>
    std::string operator()(const ::testing::TestParamInfo<Param>& info) const {
        return info.param.name;
    }
};

namespace {

// A case prints as its name, in the test's output and in the test list.
template <class Case>
    requires requires(const Case& c) { c.name; }
void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

}  // namespace
