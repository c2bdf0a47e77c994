// The end sequence up to the process exit on Windows handles: the flushes of
// the four output channels and the exit status they leave. No error stop is
// in progress, so no report is written.
#include "console/platform/windows/windows_api.hpp"

#include <cstdint>
#include <string>

#include <gtest/gtest.h>

#include "console/program_end.hpp"
#include "console/std_channels.hpp"
#include "console/write.hpp"
#include "runtime_state.hpp"
#include "windows_handles.hpp"

using namespace console;

namespace {

class EndSequence : public RuntimeState {
  protected:
    Pipe pipe;

    void SetUp() override {
        RuntimeState::SetUp();
        ASSERT_NE(pipe.write_end, nullptr);
        for (TEXTREC* t : {&OUTPUT, &ERROUTPUT, &STDOUT, &STDERR}) OPENSTDIO(*t, FMOUTPUT, handle_of(pipe.write_end));
        EXITCODE = 0;
        ERRORADDR = nullptr;
    }
    void TearDown() override {
        for (TEXTREC* t : {&OUTPUT, &ERROUTPUT, &STDOUT, &STDERR}) ASSIGN(*t, STR255{});
        EXITCODE = 0;
        RuntimeState::TearDown();
    }

    static void put(TEXTREC& t, const char* text) {
        write_chars(0, t, text, static_cast<std::int32_t>(std::char_traits<char>::length(text)) - 1);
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

// The dialogue's text is lost when the last flush of a normal end fails: the
// end must not report success. The flushes after the failed one do nothing.
TEST_F(EndSequence, FailingLastFlushOfANormalEndGivesItsCode) {
    Pipe gone;
    ASSERT_NE(gone.write_end, nullptr);
    gone.close_reader();
    OPENSTDIO(OUTPUT, FMOUTPUT, handle_of(gone.write_end));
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

}  // namespace
