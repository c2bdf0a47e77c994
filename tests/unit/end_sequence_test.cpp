// The end sequence up to the process exit: the flushes of the four output
// channels and the exit status they leave. No error stop is in progress, so
// no report is written.
#include <cstdint>
#include <cstdio>
#include <string>

#include <gtest/gtest.h>

#include "console/components.hpp"
#include "console/inoutres.hpp"
#include "console/program_end.hpp"
#include "console/std_channels.hpp"
#include "console/write.hpp"
#include "handles.hpp"
#include "runtime_state.hpp"

using namespace console;

namespace {

class EndSequence : public RuntimeState {
  protected:
    Pipe pipe;

    void SetUp() override {
        RuntimeState::SetUp();
        ASSERT_TRUE(pipe.made());
        for (TEXTREC* t : {&OUTPUT, &ERROUTPUT, &STDOUT, &STDERR}) OPENSTDIO(*t, FMOUTPUT, handle_of(pipe.write_end));
        EXITCODE = 0;
        ERRORADDR = nullptr;
    }
    void TearDown() override {
        for (TEXTREC* t : {&OUTPUT, &ERROUTPUT, &STDOUT, &STDERR}) ASSIGN(*t, STR255{});
        EXITCODE = 0;
        RuntimeState::TearDown();
    }

    template <std::size_t Size>
    static void put(TEXTREC& t, const char (&text)[Size]) {
        write_chars(0, t, text, high_index(text));
    }
};

TEST_F(EndSequence, FlushesTheOutputChannelsInTheirOrder) {
    put(STDERR, "4");
    put(STDOUT, "3");
    put(ERROUTPUT, "2");
    put(OUTPUT, "1");
    INTERNALEXIT();
    EXPECT_EQ(pipe.drain(), "1234");
    EXPECT_EQ(EXITCODE, 0);
    EXPECT_EQ(INOUTRES, 0);
}

// The dialogue's text is lost, so a normal end must not report success: the
// failed flush's code is the exit status, and the flushes after it do nothing.
TEST_F(EndSequence, FailingLastFlushOfANormalEndGivesItsCode) {
    FailingWriter failing;
    ASSERT_TRUE(failing.made());
    OPENSTDIO(OUTPUT, FMOUTPUT, failing.handle());
    put(OUTPUT, "Tot ziens");
    put(STDOUT, "3");
    INTERNALEXIT();
    EXPECT_EQ(INOUTRES, 101);
    EXPECT_EQ(pipe.drain(), "") << "no flush after the failed one";
    EXPECT_EQ(EXITCODE, 101);
}

TEST_F(EndSequence, CodePendingAtTheStartFlushesNothing) {
    put(OUTPUT, "1");
    put(STDOUT, "3");
    INOUTRES = 216;
    INTERNALEXIT();
    EXPECT_EQ(pipe.drain(), "");
    EXPECT_EQ(INOUTRES, 216);
    EXPECT_EQ(EXITCODE, 0);
}

// --- A finalization step that stops with an error --------------------------

void no_start() {}
// Each step says it ran; stderr is flushed at once, as the process leaves
// without flushing the C library's streams.
void say(const char* text) {
    std::fputs(text, stderr);
    std::fflush(stderr);
}
void first_step() { say("first "); }
void stopping_step() {
    say("stopping ");
    INOUTRES = 99;
    io_check();
}
const COMPONENT components[] = {{no_start, first_step}, {no_start, stopping_step}};

// The stop enters the end sequence again, which runs the steps still due (the
// first component's) and not the stopping one a second time, and the process
// exits with the stop's code.
TEST(Finalization, StepThatStopsWithAnErrorRunsOnce) {
    EXPECT_EXIT(
        {
            INITUNITS(components, 2);
            DO_EXIT();
        },
        ::testing::ExitedWithCode(99), "^stopping first $");
}

}  // namespace
