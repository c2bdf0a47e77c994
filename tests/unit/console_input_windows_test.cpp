// A console's typed input, which an error stop discards. Wine gives a program
// a console only when it starts on a terminal: this table runs on the
// pseudo-terminal that script(1) gives it (tests/unit/CMakeLists.txt), and
// fails when there is no console.
#include "console/platform/windows/windows_api.hpp"

#include <gtest/gtest.h>

#include "console/platform.hpp"
#include "windows_handles.hpp"

namespace {

TEST(TypedInput, ConsoleInputIsDiscarded) {
    const HANDLE console = CreateFileA("CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                       nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(console, INVALID_HANDLE_VALUE) << "no console: error " << GetLastError();
    // A key pressed and released, as typed.
    INPUT_RECORD keys[2] = {};
    for (int i = 0; i < 2; ++i) {
        keys[i].EventType = KEY_EVENT;
        keys[i].Event.KeyEvent.bKeyDown = i == 0;
        keys[i].Event.KeyEvent.wRepeatCount = 1;
        keys[i].Event.KeyEvent.uChar.AsciiChar = 'x';
    }
    DWORD done = 0;
    ASSERT_TRUE(WriteConsoleInputA(console, keys, 2, &done));
    DWORD waiting = 0;
    ASSERT_TRUE(GetNumberOfConsoleInputEvents(console, &waiting));
    ASSERT_GE(waiting, 2u);
    console::platform::discard_typed_input(handle_of(console));
    ASSERT_TRUE(GetNumberOfConsoleInputEvents(console, &waiting));
    EXPECT_EQ(waiting, 0u);
    CloseHandle(console);
}

}  // namespace
