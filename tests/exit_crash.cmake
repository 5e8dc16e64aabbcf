# Runs exit_crash (PROGRAM) through the emulator (RUN): its test passes, then
# it crashes, and the run must fail.
execute_process(COMMAND ${RUN} ${PROGRAM} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT out MATCHES "\\[  PASSED  \\] 1 test")
  message(FATAL_ERROR "the test did not pass:\n${out}")
endif()
if(rc EQUAL 0)
  message(FATAL_ERROR "a crash after the tests passed ended with status 0:\n${out}")
endif()
message(STATUS "crash after passing tests: status ${rc}")
