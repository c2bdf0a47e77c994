# cpack -G ZIP of the Windows build, into a scratch folder, and what the
# archive holds, sorted by name: the licence, the program and how to play it,
# the texts with CR LF line ends. NAME is the archive's expected name without
# .zip (cijfermenger-<version>-win64 or -win32), which is also its top folder.
#
#   cmake -DBUILD_DIR=... -DSCRATCH=... -DCPACK=... -DNAME=... -P check_package.cmake

include(${CMAKE_CURRENT_LIST_DIR}/../support/cpack_scratch.cmake)
cpack_into_scratch(ZIP)

set(name "${NAME}")
set(archive "${SCRATCH}/${name}.zip")
if(NOT EXISTS "${archive}")
  file(GLOB made "${SCRATCH}/*")
  message(FATAL_ERROR "no ${name}.zip; cpack made: ${made}")
endif()

# The members as the archive lists them, in its own order.
set(expected "${name}/LICENSE.txt;${name}/cijfermenger.exe;${name}/how-to-play.txt")
execute_process(COMMAND ${CMAKE_COMMAND} -E tar tf "${archive}" RESULT_VARIABLE status
                OUTPUT_VARIABLE listed OUTPUT_STRIP_TRAILING_WHITESPACE)
string(REPLACE "\n" ";" listed "${listed}")
if(NOT status EQUAL 0 OR NOT listed STREQUAL expected)
  message(FATAL_ERROR "the archive lists\n  ${listed}\nnot\n  ${expected}")
endif()

file(MAKE_DIRECTORY "${SCRATCH}/unpacked")
execute_process(COMMAND ${CMAKE_COMMAND} -E tar xf "${archive}" WORKING_DIRECTORY "${SCRATCH}/unpacked"
                RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "the archive does not unpack")
endif()

# The program: a PE image, with the debug information the report reads.
file(READ "${SCRATCH}/unpacked/${name}/cijfermenger.exe" head LIMIT 2 HEX)
if(NOT head STREQUAL "4d5a")
  message(FATAL_ERROR "cijfermenger.exe is no Windows program (starts with ${head})")
endif()
# Its PE machine field is the one the name promises: 32-bit x86 (14c) for
# win32, x64 (8664) for win64, read as its little-endian bytes. The PE
# header's place is at 0x3c.
if(name MATCHES "-win32$")
  set(machine "4c01")
elseif(name MATCHES "-win64$")
  set(machine "6486")
else()
  message(FATAL_ERROR "${name}: neither -win32 nor -win64")
endif()
file(READ "${SCRATCH}/unpacked/${name}/cijfermenger.exe" pe_at OFFSET 60 LIMIT 4 HEX)
string(REGEX REPLACE "^(..)(..)(..)(..)$" "0x\\4\\3\\2\\1" pe_at "${pe_at}")
math(EXPR pe_at "${pe_at}")
math(EXPR machine_at "${pe_at} + 4")
file(READ "${SCRATCH}/unpacked/${name}/cijfermenger.exe" pe_head OFFSET ${pe_at} LIMIT 4 HEX)
file(READ "${SCRATCH}/unpacked/${name}/cijfermenger.exe" found OFFSET ${machine_at} LIMIT 2 HEX)
if(NOT pe_head STREQUAL "50450000" OR NOT found STREQUAL machine)
  message(FATAL_ERROR "cijfermenger.exe: PE header \"${pe_head}\" at ${pe_at}, machine ${found}, "
                      "not the ${machine} of ${name}")
endif()
file(STRINGS "${SCRATCH}/unpacked/${name}/cijfermenger.exe" debug_sections REGEX "\\.debug_line" LIMIT_COUNT 1)
if(NOT debug_sections)
  message(FATAL_ERROR "cijfermenger.exe has no line information: the report would be plain")
endif()

# Every line of the texts ends with CR LF: byte by byte, every LF has a CR
# in front, and every CR an LF behind.
foreach(text_file IN ITEMS how-to-play.txt LICENSE.txt)
  file(READ "${SCRATCH}/unpacked/${name}/${text_file}" text HEX)
  string(REGEX REPLACE "(..)" "\\1;" bytes "${text}")
  set(line_ends 0)
  set(previous "")
  foreach(byte IN LISTS bytes)
    if(byte STREQUAL "0a")
      if(NOT previous STREQUAL "0d")
        message(FATAL_ERROR "${text_file}: an LF without CR after line ${line_ends}")
      endif()
      math(EXPR line_ends "${line_ends} + 1")
    elseif(previous STREQUAL "0d")
      message(FATAL_ERROR "${text_file}: a CR without LF after line ${line_ends}")
    endif()
    set(previous "${byte}")
  endforeach()
  if(line_ends EQUAL 0 OR previous STREQUAL "0d")
    message(FATAL_ERROR "${text_file}: ${line_ends} lines, or a CR at its end")
  endif()
endforeach()
file(REMOVE_RECURSE "${SCRATCH}")
