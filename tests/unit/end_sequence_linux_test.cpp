// The end sequence up to the process exit: the flushes of the four output
// channels and the exit status they leave. No error stop is in progress, so
// no report is written.
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <string>

#include <gtest/gtest.h>

#include "console/components.hpp"
#include "console/inoutres.hpp"
#include "console/program_end.hpp"
#include "console/std_channels.hpp"
#include "console/write.hpp"
#include "runtime_state.hpp"

using namespace console;

namespace {

class EndSequence : public RuntimeState {
  protected:
    int read_end = -1;
    int write_end = -1;

    void SetUp() override {
        RuntimeState::SetUp();
        int fds[2];
        ASSERT_EQ(pipe2(fds, O_CLOEXEC), 0);
        read_end = fds[0];
        write_end = fds[1];
        fcntl(read_end, F_SETFL, O_NONBLOCK);
        const auto handle = static_cast<OSHANDLE>(write_end);
        for (TEXTREC* t : {&OUTPUT, &ERROUTPUT, &STDOUT, &STDERR}) OPENSTDIO(*t, FMOUTPUT, handle);
        EXITCODE = 0;
        ERRORADDR = nullptr;
    }
    void TearDown() override {
        for (TEXTREC* t : {&OUTPUT, &ERROUTPUT, &STDOUT, &STDERR}) ASSIGN(*t, STR255{});
        close(read_end);
        close(write_end);
        EXITCODE = 0;
        RuntimeState::TearDown();
    }

    template <std::size_t Size>
    static void put(TEXTREC& t, const char (&text)[Size]) {
        write_chars(0, t, text, high_index(text));
    }
    std::string drain() const {
        std::string bytes;
        char block[1024];
        ssize_t n;
        while ((n = read(read_end, block, sizeof block)) > 0) bytes.append(block, static_cast<std::size_t>(n));
        return bytes;
    }
};

TEST_F(EndSequence, FlushesTheOutputChannelsInTheirOrder) {
    put(STDERR, "4");
    put(STDOUT, "3");
    put(ERROUTPUT, "2");
    put(OUTPUT, "1");
    INTERNALEXIT();
    EXPECT_EQ(drain(), "1234");
    EXPECT_EQ(EXITCODE, 0);
    EXPECT_EQ(INOUTRES, 0);
}

// The dialogue's text is lost, so a normal end must not report success: the
// failed flush's code is the exit status, and the flushes after it do nothing.
TEST_F(EndSequence, FailingLastFlushOfANormalEndGivesItsCode) {
    const int full = open("/dev/full", O_WRONLY | O_CLOEXEC);
    ASSERT_GE(full, 0);
    OPENSTDIO(OUTPUT, FMOUTPUT, static_cast<OSHANDLE>(full));
    put(OUTPUT, "Tot ziens");
    put(STDOUT, "3");
    INTERNALEXIT();
    EXPECT_EQ(INOUTRES, 101);
    EXPECT_EQ(drain(), "") << "no flush after the failed one";
    EXPECT_EQ(EXITCODE, 101);
    close(full);
}

TEST_F(EndSequence, CodePendingAtTheStartFlushesNothing) {
    put(OUTPUT, "1");
    put(STDOUT, "3");
    INOUTRES = 216;
    INTERNALEXIT();
    EXPECT_EQ(drain(), "");
    EXPECT_EQ(INOUTRES, 216);
    EXPECT_EQ(EXITCODE, 0);
}

// --- A finalization step that stops with an error --------------------------

void no_start() {}
void first_step() { ::write(2, "first ", 6); }
void stopping_step() {
    ::write(2, "stopping ", 9);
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
