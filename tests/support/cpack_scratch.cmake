# For the package checks run with cmake -P: cpack of the build in BUILD_DIR
# with a generator, into a fresh SCRATCH folder; stops the check when cpack
# fails.
function(cpack_into_scratch generator)
  file(REMOVE_RECURSE "${SCRATCH}")
  file(MAKE_DIRECTORY "${SCRATCH}")
  execute_process(COMMAND "${CPACK}" -G ${generator} -B "${SCRATCH}" --config "${BUILD_DIR}/CPackConfig.cmake"
                  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "cpack failed (${status}):\n${out}")
  endif()
endfunction()
