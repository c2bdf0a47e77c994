# Renders the manual page as man and groff would, with every warning on;
# any warning or error fails.
foreach(command IN ITEMS "${GROFF};-man;-ww;-z;${PAGE}" "${MAN};--warnings;-E;UTF-8;-l;${PAGE}")
  list(GET command 0 program)
  if(NOT program)
    continue()
  endif()
  execute_process(COMMAND ${command} RESULT_VARIABLE status OUTPUT_QUIET ERROR_VARIABLE warnings)
  if(NOT status EQUAL 0 OR NOT warnings STREQUAL "")
    message(FATAL_ERROR "${command} exited ${status}:\n${warnings}")
  endif()
  message(STATUS "${program}: no warnings")
endforeach()
