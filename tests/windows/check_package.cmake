# cpack -G ZIP of the Windows build, into a scratch folder, and what the
# archive holds, sorted by name: the licence, the program and how to play it,
# the texts with CR LF line ends.
#
#   cmake -DBUILD_DIR=... -DSCRATCH=... -DCPACK=... -DVERSION=... -P check_package.cmake

include(${CMAKE_CURRENT_LIST_DIR}/../support/cpack_scratch.cmake)
cpack_into_scratch(ZIP)

set(name "cijfermenger-${VERSION}-win64")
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
