# Runs PROGRAM --lex INPUT with its standard output in OUTPUT and checks the
# exit code (EXPECTED_RESULT, 0 unless given), the output against the file
# EXPECTED (when given) and the error output against the regular expression
# EXPECTED_ERROR (when given).
if(NOT DEFINED EXPECTED_RESULT)
  set(EXPECTED_RESULT 0)
endif()
execute_process(COMMAND ${PROGRAM} --lex ${INPUT} OUTPUT_FILE ${OUTPUT} ERROR_VARIABLE error
                RESULT_VARIABLE result)
if(NOT result STREQUAL EXPECTED_RESULT)
  message(FATAL_ERROR "kdr_sql --lex ${INPUT} ended with ${result}, expected ${EXPECTED_RESULT}: ${error}")
endif()
if(DEFINED EXPECTED)
  execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${OUTPUT} ${EXPECTED} RESULT_VARIABLE differ)
  if(differ)
    message(FATAL_ERROR "the dump in ${OUTPUT} differs from ${EXPECTED}")
  endif()
endif()
if(DEFINED EXPECTED_ERROR AND NOT error MATCHES "${EXPECTED_ERROR}")
  message(FATAL_ERROR "error output \"${error}\" does not match \"${EXPECTED_ERROR}\"")
endif()
