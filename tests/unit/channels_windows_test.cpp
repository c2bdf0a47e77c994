// The channels on Windows handles: what is a character device, a file, an
// invalid handle, and the standard handles. (A pipe's blocks, a pipe without
// reader or writer and the null device are in write_test.cpp, read_test.cpp
// and std_channels_test.cpp, for every system.)
#include "console/platform/windows/windows_api.hpp"

#include <cstdint>
#include <string>

#include <gtest/gtest.h>

#include "console/inoutres.hpp"
#include "console/os_calls.hpp"
#include "console/platform.hpp"
#include "console/read.hpp"
#include "console/std_channels.hpp"
#include "console/write.hpp"
#include "runtime_state.hpp"
#include "windows_handles.hpp"

using namespace console;

namespace {

TEST(DeviceTest, OnlyTheNullDeviceIsACharacterDevice) {
    const HANDLE nul = null_device();
    ASSERT_NE(nul, INVALID_HANDLE_VALUE);
    EXPECT_TRUE(DO_ISDEVICE(handle_of(nul)));
    CloseHandle(nul);

    Pipe pipe;
    ASSERT_NE(pipe.write_end, nullptr);
    EXPECT_FALSE(DO_ISDEVICE(handle_of(pipe.write_end)));
    EXPECT_FALSE(DO_ISDEVICE(handle_of(pipe.read_end)));

    const HANDLE file = scratch_file();
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    EXPECT_FALSE(DO_ISDEVICE(handle_of(file)));
    CloseHandle(file);

    EXPECT_FALSE(DO_ISDEVICE(handle_of(INVALID_HANDLE_VALUE)));
    EXPECT_FALSE(DO_ISDEVICE(handle_of(nullptr)));
}

class WindowsChannel : public RuntimeState {
  protected:
    TEXTREC t;
};

TEST_F(WindowsChannel, FileTakesTheBytesUnchanged) {
    const HANDLE file = scratch_file();
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    OPENSTDIO(t, FMOUTPUT, handle_of(file));
    EXPECT_EQ(t.FLUSHFUNC, nullptr) << "a file is no character device";
    const char bytes[] = "a\nb\r\nc\x1a\xff";
    write_chars(0, t, bytes, sizeof bytes - 2);
    FLUSH(t);
    EXPECT_EQ(INOUTRES, 0);
    SetFilePointer(file, 0, nullptr, FILE_BEGIN);
    char back[32];
    DWORD got = 0;
    ASSERT_TRUE(ReadFile(file, back, sizeof back, &got, nullptr));
    EXPECT_EQ(std::string(back, got), std::string(bytes, sizeof bytes - 1));
    CloseHandle(file);
}

TEST_F(WindowsChannel, ReadTakesWhatOneReadFileDelivers) {
    Pipe pipe;
    ASSERT_NE(pipe.write_end, nullptr);
    DWORD written = 0;
    ASSERT_TRUE(WriteFile(pipe.write_end, "12\r\n", 4, &written, nullptr));
    OPENSTDIO(t, FMINPUT, handle_of(pipe.read_end));
    FILEREADFUNC(t);
    EXPECT_EQ(t.BUFEND, 4);
    EXPECT_EQ(t.BUFPOS, 0);
    EXPECT_EQ(std::string(t.BUFFER, 4), "12\r\n");
    EXPECT_EQ(INOUTRES, 0);
}

// A standard handle that is missing is null, or INVALID_HANDLE_VALUE: a read
// fails with ERROR_INVALID_HANDLE, and so does a write-out, which leaves 101.
TEST_F(WindowsChannel, MissingHandleCannotBeReadOrWritten) {
    for (const HANDLE missing : {static_cast<HANDLE>(nullptr), INVALID_HANDLE_VALUE}) {
        SCOPED_TRACE(missing == nullptr ? "null" : "INVALID_HANDLE_VALUE");
        INOUTRES = 0;
        OPENSTDIO(t, FMINPUT, handle_of(missing));
        std::int32_t value = -1;
        read_sint(t, value);
        EXPECT_EQ(value, 0);
        EXPECT_EQ(INOUTRES, 6);
        EXPECT_EQ(ERRNO, 0);

        INOUTRES = 0;
        OPENSTDIO(t, FMOUTPUT, handle_of(missing));
        EXPECT_EQ(t.FLUSHFUNC, nullptr) << "no character device";
        write_chars(0, t, "abc", 2);
        FLUSH(t);
        EXPECT_EQ(INOUTRES, 101);
    }
}

TEST(StandardHandles, AreThoseOfTheProcess) {
    EXPECT_EQ(platform::std_handle(platform::STDSTREAM::INPUT), handle_of(GetStdHandle(STD_INPUT_HANDLE)));
    EXPECT_EQ(platform::std_handle(platform::STDSTREAM::OUTPUT), handle_of(GetStdHandle(STD_OUTPUT_HANDLE)));
    EXPECT_EQ(platform::std_handle(platform::STDSTREAM::ERROR), handle_of(GetStdHandle(STD_ERROR_HANDLE)));
}

// An error stop discards the typed input of a console only: a pipe keeps
// the bytes the program did not read for the next reader. (The console is in
// console_input_windows_test.cpp.)
TEST(TypedInput, APipeKeepsItsBytes) {
    Pipe pipe;
    ASSERT_NE(pipe.write_end, nullptr);
    DWORD done = 0;
    ASSERT_TRUE(WriteFile(pipe.write_end, "abc", 3, &done, nullptr));
    platform::discard_typed_input(handle_of(pipe.read_end));
    char bytes[8] = {};
    ASSERT_TRUE(ReadFile(pipe.read_end, bytes, sizeof bytes, &done, nullptr));
    EXPECT_EQ(std::string(bytes, done), "abc");
}

}  // namespace
