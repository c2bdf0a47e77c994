# Two builds of the same sources, each configured afresh as a user would,
# give the same bytes: the program and the package. The first builds the
# program (`cmake --build --target cijfermenger`) and then runs cpack; the
# second runs cpack alone, which builds the program itself. The second lies
# in another folder, comes a build's time later and runs under another umask,
# so a build path, a time stamp or a file mode that gets into the bytes shows,
# and so does a difference between the two ways. Neither may build more than
# goes into the package: no object file of a test or a benchmark.
#
#   cmake -DSOURCE_DIR=... -DSCRATCH=... -DCPACK=... -DGENERATOR=DEB|ZIP
#         -DPROGRAM=cijfermenger[.exe] -DPACKAGE=<glob>
#         [-DTOOLCHAIN=<file>] [-DCONFIGURE=<one option>] -P check_reproducible.cmake
#
# The scratch folder is kept when the bytes differ, for a closer look.

file(REMOVE_RECURSE "${SCRATCH}")

# What cpack may build: the program and the runtime beneath it.
set(package_objects "/(cijfermenger|console|console_entry|console_platform|console_program)\\.dir/")

set(configure ${CONFIGURE})
if(TOOLCHAIN)
  list(APPEND configure --toolchain "${TOOLCHAIN}")
endif()

# Runs a command in the build folder under the umask; the time stamps must
# come from the project, not from the caller's SOURCE_DATE_EPOCH.
function(run_in dir umask what)
  execute_process(COMMAND sh -c "umask ${umask} && exec \"$@\"" sh
                          "${CMAKE_COMMAND}" -E env --unset=SOURCE_DATE_EPOCH ${ARGN}
                  WORKING_DIRECTORY "${dir}" RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${what} in ${dir} failed (${status}):\n${out}")
  endif()
endfunction()

function(build name umask build_first)
  set(dir "${SCRATCH}/${name}")
  file(MAKE_DIRECTORY "${dir}")
  run_in("${dir}" ${umask} "configuring" "${CMAKE_COMMAND}" -S "${SOURCE_DIR}" -B "${dir}" ${configure})
  if(build_first)
    cmake_host_system_information(RESULT jobs QUERY NUMBER_OF_LOGICAL_CORES)
    run_in("${dir}" ${umask} "building the program"
           "${CMAKE_COMMAND}" --build "${dir}" --target cijfermenger --parallel ${jobs})
  endif()
  run_in("${dir}" ${umask} "cpack -G ${GENERATOR}" "${CPACK}" -G "${GENERATOR}")

  file(GLOB_RECURSE objects "${dir}/*.o" "${dir}/*.obj")
  list(FILTER objects EXCLUDE REGEX "${package_objects}")
  if(objects)
    message(FATAL_ERROR "the ${name} build made more than the package holds:\n  ${objects}")
  endif()

  file(GLOB packages "${dir}/${PACKAGE}")
  list(LENGTH packages count)
  if(NOT count EQUAL 1)
    message(FATAL_ERROR "the ${name} build made ${count} packages ${PACKAGE}: ${packages}")
  endif()
  set(${name}_program "${dir}/${PROGRAM}" PARENT_SCOPE)
  set(${name}_package "${packages}" PARENT_SCOPE)
endfunction()

build(first 022 TRUE)
build(second 077 FALSE)

set(differ "")
foreach(what IN ITEMS program package)
  file(SHA256 "${first_${what}}" first_hash)
  file(SHA256 "${second_${what}}" second_hash)
  if(NOT first_hash STREQUAL second_hash)
    string(APPEND differ "\n  ${first_${what}} ${first_hash}\n  ${second_${what}} ${second_hash}")
  endif()
endforeach()
if(differ)
  message(FATAL_ERROR "two builds of the same sources differ (kept in ${SCRATCH}):${differ}")
endif()
message(STATUS "the same bytes twice: ${PROGRAM} and ${first_package}")
file(REMOVE_RECURSE "${SCRATCH}")
