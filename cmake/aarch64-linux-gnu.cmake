# Cross build for Linux on 64-bit ARM (AArch64), tested under qemu-user:
#
#   cmake -S . -B build-arm64 --toolchain cmake/aarch64-linux-gnu.cmake
#
# Programs of the build run through scripts/qemu-run (ctest, custom commands
# with a target as command, gtest_discover_tests), which gives qemu-aarch64
# the cross toolchain's target root. scripts/arm64-tools installs the
# compilers and qemu.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)

set(AARCH64_TRIPLET aarch64-linux-gnu)

find_program(CMAKE_C_COMPILER NAMES ${AARCH64_TRIPLET}-gcc REQUIRED)
find_program(CMAKE_CXX_COMPILER NAMES ${AARCH64_TRIPLET}-g++ REQUIRED)
find_program(CMAKE_AR NAMES ${AARCH64_TRIPLET}-gcc-ar ${AARCH64_TRIPLET}-ar REQUIRED)
find_program(CMAKE_RANLIB NAMES ${AARCH64_TRIPLET}-gcc-ranlib ${AARCH64_TRIPLET}-ranlib REQUIRED)
find_program(CMAKE_STRIP NAMES ${AARCH64_TRIPLET}-strip REQUIRED)
find_program(CMAKE_OBJCOPY NAMES ${AARCH64_TRIPLET}-objcopy REQUIRED)
find_program(CMAKE_ADDR2LINE NAMES ${AARCH64_TRIPLET}-addr2line REQUIRED)

# Headers and libraries of the target only; programs of the build machine.
set(CMAKE_FIND_ROOT_PATH /usr/${AARCH64_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

get_filename_component(_aarch64_qemu_run "${CMAKE_CURRENT_LIST_DIR}/../scripts/qemu-run" ABSOLUTE)
set(CMAKE_CROSSCOMPILING_EMULATOR "${_aarch64_qemu_run}")
