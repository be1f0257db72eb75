# Runs a generator into the build folder and compares its output with the committed file, byte for byte.
#   cmake -DGENERATOR=<program> -DCOMMITTED=<file> -DOUTPUT=<file> -P compare_generated.cmake
execute_process(COMMAND ${GENERATOR} ${OUTPUT} RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${GENERATOR} failed (${result})")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${COMMITTED} ${OUTPUT} RESULT_VARIABLE differs)
if(NOT differs EQUAL 0)
  message(FATAL_ERROR "${COMMITTED} differs from what ${GENERATOR} writes now (${OUTPUT})")
endif()
