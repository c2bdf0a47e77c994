// The write-out of a channel's buffer through FILEWRITEFUNC to a real Linux
// pipe before its flush, and of an empty buffer.
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <string>

#include <gtest/gtest.h>

#include "console/platform.hpp"
#include "console/read.hpp"
#include "console/std_channels.hpp"
#include "console/write.hpp"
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

}  // namespace
