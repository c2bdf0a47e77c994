// The refill of an input channel from real Linux descriptors: a file, and
// descriptors whose reads fail. (A pipe whose writer has gone is in
// read_test.cpp, for every system.)
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <string>

#include <gtest/gtest.h>

#include "console/read.hpp"
#include "console/std_channels.hpp"
#include "runtime_state.hpp"

using namespace console;

namespace {

// --- The refill from a real descriptor ------------------------------------------

class OsRead : public RuntimeState {
  protected:
    TEXTREC in;
    void open_on(int fd) { OPENSTDIO(in, FMINPUT, static_cast<OSHANDLE>(fd)); }
};

TEST_F(OsRead, OneReadPerRefillOfAtMost256Bytes) {
    char name[] = "/tmp/unit_read_XXXXXX";
    const int fd = mkstemp(name);
    ASSERT_GE(fd, 0);
    unlink(name);
    const std::string text = std::string(298, ' ') + "42\r\n";
    ASSERT_EQ(write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    ASSERT_EQ(lseek(fd, 0, SEEK_SET), 0);
    open_on(fd);

    FILEREADFUNC(in);
    EXPECT_EQ(in.BUFEND, 256);
    EXPECT_EQ(in.BUFPOS, 0);
    std::int32_t value = 0;
    read_sint(in, value);  // skips the rest of the blanks through the second refill
    EXPECT_EQ(value, 42);
    EXPECT_EQ(in.BUFEND, 46);
    EXPECT_EQ(INOUTRES, 0);
    close(fd);
}

TEST_F(OsRead, FailedReadsBecomeTheirCodes) {
    const int directory = open("/", O_RDONLY | O_DIRECTORY);
    ASSERT_GE(directory, 0);
    struct {
        const char* what;
        OSHANDLE handle;
        std::uint16_t code;
    } const cases[] = {{"no handle", UNUSEDHANDLE, 6},
                       {"a directory", static_cast<OSHANDLE>(directory), EISDIR}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        INOUTRES = 0;
        OPENSTDIO(in, FMINPUT, c.handle);
        std::int32_t value = -1;
        read_sint(in, value);
        EXPECT_EQ(value, 0);
        EXPECT_EQ(INOUTRES, c.code);
        EXPECT_EQ(ERRNO, 0);
    }
    close(directory);
}

}  // namespace
