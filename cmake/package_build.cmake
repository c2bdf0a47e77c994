# What cpack does before it packs, for every package of the project: it
# builds the program, on every core, and nothing else (not `all`, with its
# tests and benchmarks), and it dates every file in the package at the last
# commit (package_time.cmake).
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY TRUE)
set(CPACK_VERBATIM_VARIABLES TRUE)
cmake_host_system_information(RESULT _package_build_jobs QUERY NUMBER_OF_LOGICAL_CORES)
set(CPACK_INSTALL_COMMANDS
    "\"${CMAKE_COMMAND}\" --build \"${CMAKE_BINARY_DIR}\" --target cijfermenger --parallel ${_package_build_jobs}")

find_package(Git QUIET)
set(CPACK_CIJFERMENGER_GIT "${GIT_EXECUTABLE}")
set(CPACK_CIJFERMENGER_SOURCE_DIR "${PROJECT_SOURCE_DIR}")
set(CPACK_PROJECT_CONFIG_FILE "${CMAKE_CURRENT_LIST_DIR}/package_time.cmake")
