// The report's frame walk under its guard: a stop inside the walk ends the
// walk and leaves the error state of the stop that is being reported.
#include <cstdint>
#include <string>

#include <gtest/gtest.h>

#include "console/program_end.hpp"
#include "console/report/backtrace_lines.hpp"
#include "console/report/frames.hpp"
#include "console/std_channels.hpp"
#include "runtime_state.hpp"

using namespace console;

namespace {

void* address(std::uintptr_t value) { return reinterpret_cast<void*>(value); }

int lines_asked = 0;

// The first frame line stops the program again, as a fault in reading a
// broken frame would.
STR255 stopping_line(void*, ADDRESSKIND) {
    ++lines_asked;
    HANDLEERRORADDRFRAME(217, address(0x5678), nullptr, ADDRESSKIND::INSTRUCTION);
}

class FrameWalk : public RuntimeState {
  protected:
    TEXTREC out;
    BACKTRACESTRFUNCTYPE kept_line = nullptr;

    void SetUp() override {
        RuntimeState::SetUp();
        OPENSTDIO(out, FMOUTPUT, UNUSEDHANDLE);
        kept_line = BACKTRACESTRFUNC;
        lines_asked = 0;
    }
    void TearDown() override {
        BACKTRACESTRFUNC = kept_line;
        ERRORCODE = 0;
        ERRORADDR = nullptr;
        ERRORADDRKIND = ADDRESSKIND::RETURN_ADDRESS;
        ERRORBASE = nullptr;
        RuntimeState::TearDown();
    }
};

TEST_F(FrameWalk, StopInsideTheWalkEndsItAndKeepsTheFirstStop) {
    FRAME chain[3] = {};
    chain[0] = FRAME{&chain[1], address(0x1001)};
    chain[1] = FRAME{&chain[2], address(0x1002)};
    chain[2] = FRAME{nullptr, address(0x1003)};
    ERRORCODE = 106;
    ERRORADDR = address(0x1234);
    ERRORADDRKIND = ADDRESSKIND::RETURN_ADDRESS;
    ERRORBASE = chain;
    BACKTRACESTRFUNC = stopping_line;

    DUMP_STACK(out, chain);

    EXPECT_EQ(lines_asked, 1) << "the walk goes on after the stop inside it";
    EXPECT_EQ(out.BUFPOS, 0) << std::string(out.BUFPTR, static_cast<std::size_t>(out.BUFPOS));
    EXPECT_EQ(ERRORCODE, 106);
    EXPECT_EQ(ERRORADDR, address(0x1234));
    EXPECT_EQ(ERRORADDRKIND, ADDRESSKIND::RETURN_ADDRESS);
    EXPECT_EQ(ERRORBASE, static_cast<void*>(chain));
}

}  // namespace
