# Makes the sample base DATABASE anew (kdr_sql --sample-base), runs
# PROGRAM DATABASE SCRIPT with its standard output in OUTPUT, and compares
# that output with the file EXPECTED.
file(REMOVE ${DATABASE})
execute_process(COMMAND ${PROGRAM} --sample-base ${DATABASE} ERROR_VARIABLE error RESULT_VARIABLE result)
if(NOT result STREQUAL 0)
  message(FATAL_ERROR "kdr_sql --sample-base ${DATABASE} ended with ${result}: ${error}")
endif()
separate_arguments(params UNIX_COMMAND "${PARAMS}")
execute_process(COMMAND ${PROGRAM} ${DATABASE} ${SCRIPT} ${params} OUTPUT_FILE ${OUTPUT} ERROR_VARIABLE error
                RESULT_VARIABLE result)
if(NOT result STREQUAL 0)
  message(FATAL_ERROR "kdr_sql ${DATABASE} ${SCRIPT} ended with ${result}: ${error}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${OUTPUT} ${EXPECTED} RESULT_VARIABLE differ)
if(differ)
  file(READ ${OUTPUT} got)
  message(FATAL_ERROR "the output in ${OUTPUT} differs from ${EXPECTED}:\n${got}")
endif()
