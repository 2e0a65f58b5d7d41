# Makes the seeds, then runs one fuzz target over them and over its saved findings.
#   cmake -DSEEDS=... -DTARGET=... -DKIND=... -DSEED_DIR=... -DREGRESSION_DIR=... -P Replay.cmake
execute_process(COMMAND "${SEEDS}" "${SEED_DIR}" RESULT_VARIABLE made)
if(NOT made EQUAL 0)
    message(FATAL_ERROR "the seed generator failed: ${made}")
endif()
set(inputs "${SEED_DIR}/${KIND}")
if(IS_DIRECTORY "${REGRESSION_DIR}")
    list(APPEND inputs "${REGRESSION_DIR}")
endif()
execute_process(COMMAND "${TARGET}" ${inputs} RESULT_VARIABLE ran)
if(NOT ran EQUAL 0)
    message(FATAL_ERROR "${TARGET} failed on an input: ${ran}")
endif()
