# CPack pre-build script for every package: folders and programs get mode
# 755 and every other file 644, whatever the umask of the build was, so that
# an installed file is readable by all and the package's bytes do not depend
# on who built it.
execute_process(COMMAND chmod -R u+rwX,go+rX,go-w "${CPACK_TEMPORARY_DIRECTORY}"
                RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "chmod of the staging tree ${CPACK_TEMPORARY_DIRECTORY} failed: ${status}")
endif()
