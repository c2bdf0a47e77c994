// The standard channels' records as ASSIGN and OPENSTDIO set them up,
// whatever the record held before, and the write-out a device gets.
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "console/platform.hpp"
#include "console/read.hpp"
#include "console/std_channels.hpp"
#include "console/write.hpp"
#include "handles.hpp"
#include "runtime_state.hpp"

using namespace console;

namespace {

class StdChannelRecord : public RuntimeState {
  protected:
    TEXTREC out;
};

TEST_F(StdChannelRecord, OpenStdioSetsUpTheRecord) {
    Pipe pipe;
    ASSERT_TRUE(pipe.made());
    std::memset(static_cast<void*>(&out), 0x5A, sizeof out);  // whatever the record held before

    OPENSTDIO(out, FMOUTPUT, handle_of(pipe.write_end));
    EXPECT_EQ(out.HANDLE, handle_of(pipe.write_end));
    EXPECT_EQ(out.MODE, FMOUTPUT);
    EXPECT_EQ(out.BUFSIZE, 256);
    EXPECT_EQ(out.BUFPOS, 0);
    EXPECT_EQ(out.BUFEND, 0);
    EXPECT_EQ(out.BUFPTR, out.BUFFER);
    EXPECT_EQ(out.INOUTFUNC, FILEWRITEFUNC);
    EXPECT_EQ(out.FLUSHFUNC, nullptr) << "a pipe is no character device";
    EXPECT_EQ(std::string(out.LINEEND.chars, out.LINEEND.length), "\r\n");
    EXPECT_EQ(out.NAME[0], '\0');

    OPENSTDIO(out, FMINPUT, handle_of(pipe.read_end));
    EXPECT_EQ(out.MODE, FMINPUT);
    EXPECT_EQ(out.INOUTFUNC, FILEREADFUNC);
    EXPECT_EQ(out.FLUSHFUNC, nullptr);
}

TEST_F(StdChannelRecord, AssignResetsToAClosedChannelWithTheName) {
    std::memset(static_cast<void*>(&out), 0x5A, sizeof out);
    COUNTEDSTRING<255> name;
    name.append("uitvoer.txt");
    ASSIGN(out, name);
    EXPECT_EQ(out.HANDLE, UNUSEDHANDLE);
    EXPECT_EQ(out.MODE, FMCLOSED);
    EXPECT_EQ(out.BUFSIZE, 256);
    EXPECT_EQ(out.BUFPTR, out.BUFFER);
    EXPECT_EQ(out.INOUTFUNC, nullptr);
    EXPECT_EQ(out.FLUSHFUNC, nullptr);
    EXPECT_STREQ(out.NAME, "uitvoer.txt");
    EXPECT_EQ(std::string(out.LINEEND.chars, out.LINEEND.length), "\r\n");
}

// The device test is made once, when the channel opens: a character device
// gets the write-out as its flush, and each statement's text leaves at the
// statement's end.
TEST_F(StdChannelRecord, NullDeviceIsWrittenOutAtTheEndOfEveryStatement) {
    NullDevice null_device;
    ASSERT_TRUE(null_device.made());
    OPENSTDIO(out, FMOUTPUT, null_device.handle());
    EXPECT_EQ(out.FLUSHFUNC, FILEWRITEFUNC);
    write_chars(0, out, "Getal? ", 6);
    EXPECT_EQ(out.BUFPOS, 7);
    write_end(out);
    EXPECT_EQ(out.BUFPOS, 0);
    write_sint(0, out, 5);
    writeln_end(out);
    EXPECT_EQ(out.BUFPOS, 0);
    EXPECT_EQ(INOUTRES, 0);
}

}  // namespace
