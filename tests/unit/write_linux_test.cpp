// The write-out of a channel's buffer through FILEWRITEFUNC to real Linux
// descriptors: a pipe before its flush, and descriptors on which every write
// fails.
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <string>

#include <gtest/gtest.h>

#include "console/platform.hpp"
#include "console/read.hpp"
#include "console/std_channels.hpp"
#include "console/write.hpp"
#include "letters.hpp"
#include "linux_handles.hpp"
#include "runtime_state.hpp"

using namespace console;

namespace {

// --- Write-outs through the OS ------------------------------------------------------

class OsWrite : public RuntimeState {
  protected:
    TEXTREC out;
};

TEST_F(OsWrite, PipeGetsNothingBeforeTheFlush) {
    Pipe p;
    ASSERT_GE(p.write_end, 0);
    OPENSTDIO(out, FMOUTPUT, static_cast<OSHANDLE>(p.write_end));
    EXPECT_EQ(out.FLUSHFUNC, nullptr) << "a pipe is no character device";

    write_chars(0, out, "Getal? ", 6);
    write_end(out);
    write_sint(25, out, 13);
    writeln_end(out);
    EXPECT_EQ(p.drain(), "");

    FLUSH(out);
    EXPECT_EQ(p.drain(), "Getal? " + std::string(23, ' ') + "13\r\n");
    EXPECT_EQ(out.BUFPOS, 0);
    FLUSH(out);
    EXPECT_EQ(p.drain(), "");
    EXPECT_EQ(INOUTRES, 0);
}

// A handle on which any write fails: an empty buffer must not reach it.
TEST_F(OsWrite, FlushOfAnEmptyBufferMakesNoOsCall) {
    OPENSTDIO(out, FMOUTPUT, UNUSEDHANDLE);
    FLUSH(out);
    EXPECT_EQ(INOUTRES, 0);
    EXPECT_EQ(ERRNO, 0);
    out.FLUSHFUNC = FILEWRITEFUNC;
    write_end(out);
    EXPECT_EQ(INOUTRES, 0);
}

// --- Failing write-outs ------------------------------------------------------------

struct Sink {
    const char* name;
    int (*open)();  // a descriptor on which writing fails, or -1 for no handle at all
};

int no_handle() { return -1; }
int full_device() { return ::open("/dev/full", O_WRONLY | O_CLOEXEC); }
int read_only() { return ::open("/dev/null", O_RDONLY | O_CLOEXEC); }
int reader_gone() {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return -1;
    close(fds[0]);
    return fds[1];
}

class FailingWrite : public OsWrite, public ::testing::WithParamInterface<Sink> {
  protected:
    int fd = -1;
    void SetUp() override {
        OsWrite::SetUp();
        platform::prepare_process();  // a write to a pipe without reader fails instead of ending the test
        fd = GetParam().open();
        if (GetParam().open != no_handle) {
            ASSERT_GE(fd, 0);
        }
        OPENSTDIO(out, FMOUTPUT, static_cast<OSHANDLE>(fd));
    }
    void TearDown() override {
        if (fd >= 0) close(fd);
        OsWrite::TearDown();
    }
};

// 101 whatever the OS error was; the bytes are dropped, never tried again.
TEST_P(FailingWrite, Leaves101AndDropsTheBytes) {
    write_chars(0, out, "abc", 2);
    FLUSH(out);
    EXPECT_EQ(INOUTRES, 101);
    EXPECT_EQ(ERRNO, 0);
    EXPECT_EQ(out.BUFPOS, 0);

    INOUTRES = 0;
    FLUSH(out);
    EXPECT_EQ(INOUTRES, 0) << "nothing was kept for a second try";
}

// The item goes on after the failed block; the code stays 101.
TEST_P(FailingWrite, LongItemKeepsItsRest) {
    const std::string text = letters(300);
    write_chars(0, out, text.data(), 299);
    EXPECT_EQ(INOUTRES, 101);
    EXPECT_EQ(std::string(out.BUFPTR, static_cast<std::size_t>(out.BUFPOS)), text.substr(256));
}

INSTANTIATE_TEST_SUITE_P(Sinks, FailingWrite,
                         ::testing::Values(Sink{"no_handle", no_handle},
                                           Sink{"dev_full", full_device},
                                           Sink{"read_only_descriptor", read_only},
                                           Sink{"pipe_without_reader", reader_gone}),
                         CaseName{});

}  // namespace
