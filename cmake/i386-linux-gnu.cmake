# Build for Linux on 32-bit x86 with the machine's own GCC and its 32-bit
# libraries (gcc-multilib, g++-multilib):
#
#   cmake -S . -B build-i386 --toolchain cmake/i386-linux-gnu.cmake
#
# Programs of the build run through scripts/qemu-run (ctest, custom commands
# with a target as command, gtest_discover_tests): as they are where the
# kernel runs 32-bit programs (CIJFERMENGER_I386_NATIVE=1, which
# scripts/run-tests finds out), under qemu-i386 otherwise.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR i686)

find_program(CMAKE_C_COMPILER NAMES gcc REQUIRED)
find_program(CMAKE_CXX_COMPILER NAMES g++ REQUIRED)
# The kernel's headers for x86 (asm/) serve 32-bit and 64-bit code alike, but
# only the 64-bit folder holds them; the unversioned gcc-multilib, which
# would link them into /usr/include, conflicts with the AArch64 cross
# compiler.
set(CMAKE_C_FLAGS_INIT "-m32 -idirafter /usr/include/x86_64-linux-gnu")
set(CMAKE_CXX_FLAGS_INIT "-m32 -idirafter /usr/include/x86_64-linux-gnu")
set(CMAKE_ASM_FLAGS_INIT "-m32")
set(CMAKE_EXE_LINKER_FLAGS_INIT "-m32")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-m32")
# The machine's binutils read and write 32-bit files as well.
set(CMAKE_LIBRARY_ARCHITECTURE i386-linux-gnu)

get_filename_component(_i386_qemu_run "${CMAKE_CURRENT_LIST_DIR}/../scripts/qemu-run" ABSOLUTE)
set(CMAKE_CROSSCOMPILING_EMULATOR "${_i386_qemu_run}")
