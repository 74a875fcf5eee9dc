# Configures, builds and runs the ThreadSanitizer build of the job tests:
# cmake -DSRC=<source tree> -DBIN=<build folder> [-DLAUNCHER=<compiler launcher>] -P run_tsan.cmake
set(launcher_arg "")
if(LAUNCHER)
  set(launcher_arg -DCMAKE_CXX_COMPILER_LAUNCHER=${LAUNCHER})
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -S ${SRC}/tests/launcher_files/tsan -B ${BIN} -G Ninja
                        -DKVL_SOURCE=${SRC} -DCMAKE_BUILD_TYPE=Debug ${launcher_arg}
                RESULT_VARIABLE rc)
if(rc)
  message(FATAL_ERROR "configuring the ThreadSanitizer build failed")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} --build ${BIN} --parallel 2 RESULT_VARIABLE rc)
if(rc)
  message(FATAL_ERROR "building the ThreadSanitizer job tests failed")
endif()
# halt_on_error: any report fails the run; setarch -R keeps the address
# space layout that ThreadSanitizer's shadow memory expects.
set(ENV{TSAN_OPTIONS} "halt_on_error=1 second_deadlock_stack=1")
find_program(SETARCH setarch)
set(run ${BIN}/jobs_tsan)
if(SETARCH)
  execute_process(COMMAND ${SETARCH} -R true RESULT_VARIABLE setarch_rc OUTPUT_QUIET ERROR_QUIET)
  if(setarch_rc EQUAL 0)
    set(run ${SETARCH} -R ${BIN}/jobs_tsan)
  endif()
endif()
execute_process(COMMAND ${run} RESULT_VARIABLE rc)
if(rc)
  message(FATAL_ERROR "the job tests failed under ThreadSanitizer (${rc})")
endif()
