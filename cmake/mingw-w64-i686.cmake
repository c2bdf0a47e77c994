# Cross build for Windows on 32-bit x86 with MinGW-w64 (POSIX threads), tested under
# 32-bit Wine (Wine's loader wine, beside wine64):
#
#   cmake -S . -B build-windows-i686 --toolchain cmake/mingw-w64-i686.cmake
#
# Programs of the build run through scripts/wine-run (ctest, custom commands
# with a target as command, gtest_discover_tests), with a Wine prefix inside
# the build folder. scripts/windows-tools installs the compilers and Wine.
# Wine's 32-bit loader is a 32-bit Linux program: where the kernel runs none,
# configure with -DCIJFERMENGER_WINE_TESTS=OFF (cmake/wine-tests.cmake), and
# nothing runs under Wine, at build time or in ctest.
set(CMAKE_SYSTEM_PROCESSOR i686)
set(MINGW_TRIPLET i686-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64-common.cmake)
