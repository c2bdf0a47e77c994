# A program on the console runtime: its own sources, the process entry, the
# runtime, and what the system's side links into every program
# (console_program, from console/platform/<system>/).
add_library(console_entry OBJECT ${PROJECT_SOURCE_DIR}/console/entry.cpp)
target_link_libraries(console_entry PRIVATE console console_flags)

function(console_add_program name)
  add_executable(${name} ${ARGN})
  target_link_libraries(${name} PRIVATE console_entry console console_program console_flags)
endfunction()
