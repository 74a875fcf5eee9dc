# Registers a GoogleTest program's tests with CTest in batches: one CTest
# test per run of up to BATCH tests of one suite, each run one process, so
# that the process start (a sanitized program of the whole stack) and the
# fixture's first set-up are paid per batch rather than per test. Run by
# the include file kvl_add_test writes, when CTest reads the tests and the
# program is newer than its list; it lists the program's tests and writes
# the add_test lines to OUT.
#   cmake -DEXE=... -DWORKDIR=... -DOUT=... -DNAME=... -DBATCH=n -DTIMEOUT=s -DSERIAL=ON|OFF
#         [-DSERIAL_SUITES=a,b] [-DCOSTS=a=s,b=s] [-DLABELS=a,b] -P gtest_batches.cmake
# SERIAL=ON runs every batch alone (RUN_SERIAL); SERIAL_SUITES names the
# suites whose batches run alone when SERIAL is OFF. COSTS gives suites'
# batches a CTest COST (suite=seconds, ','-separated), which CTest starts
# longest first while it has no times of its own (a clean build), so that a
# long batch does not start late and end the run alone. LABELS are CTest
# labels every batch carries beside its folder's.
execute_process(COMMAND "${EXE}" --gtest_list_tests
  WORKING_DIRECTORY "${WORKDIR}"
  TIMEOUT 60
  OUTPUT_VARIABLE listing
  ERROR_VARIABLE listing_err
  RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  # A program that cannot list its tests is one failing test, with the reason.
  file(WRITE "${OUT}" "add_test([==[${NAME}:listing]==] \"${EXE}\" --gtest_list_tests)\n")
  return()
endif()

set(serial_suites "")
if(DEFINED SERIAL_SUITES)
  string(REPLACE "," ";" serial_suites "${SERIAL_SUITES}")
endif()
if(DEFINED COSTS)
  string(REPLACE "," ";" costs "${COSTS}")
  foreach(c IN LISTS costs)
    if(c MATCHES "^([^=]+)=([0-9]+)$")
      set(cost_${CMAKE_MATCH_1} ${CMAKE_MATCH_2})
    endif()
  endforeach()
endif()
set(script "")
set(suite "")
set(batch "")
set(count 0)
set(part 0)
set(parts_of_suite 0)

# Writes the batch of the current suite (names in batch, ':'-separated).
macro(kvl_flush_batch)
  if(count GREATER 0)
    math(EXPR part "${part} + 1")
    set(test_name "${NAME}:${suite}")
    if(NOT part EQUAL 1 OR more_follow)
      set(test_name "${NAME}:${suite}#${part}")
    endif()
    string(APPEND script "add_test([==[${test_name}]==] \"${EXE}\" [==[--gtest_filter=${batch}]==])\n")
    set(serial ${SERIAL})
    list(FIND serial_suites "${suite}" at)
    if(NOT at EQUAL -1)
      set(serial ON)
    endif()
    string(APPEND script "set_tests_properties([==[${test_name}]==] PROPERTIES WORKING_DIRECTORY \"${WORKDIR}\" TIMEOUT ${TIMEOUT} RUN_SERIAL ${serial})\n")
    if(DEFINED cost_${suite})
      string(APPEND script "set_tests_properties([==[${test_name}]==] PROPERTIES COST ${cost_${suite}})\n")
    endif()
    if(DEFINED LABELS AND NOT LABELS STREQUAL "")
      string(REPLACE "," ";" labels "${LABELS}")
      string(APPEND script "set_tests_properties([==[${test_name}]==] PROPERTIES LABELS \"${labels}\")\n")
    endif()
    set(batch "")
    set(count 0)
  endif()
endmacro()

# The parameters' comments may hold any text; the names never hold spaces,
# brackets or semicolons.
string(REGEX REPLACE "  #[^\n]*" "" listing "${listing}")
string(REGEX REPLACE "[][;]" "" listing "${listing}")
string(REPLACE "\n" ";" lines "${listing}")
set(suites "")
foreach(line IN LISTS lines)
  if(line MATCHES "^([^ #][^ ]*)\\.( |$)" OR line MATCHES "^([^ #][^ ]*)\\.$")
    set(current "${CMAKE_MATCH_1}")
    list(APPEND suites "${current}")
    set(tests_${current} "")
  elseif(line MATCHES "^  ([^ ]+)" AND DEFINED current)
    set(t "${CMAKE_MATCH_1}")
    if(NOT t MATCHES "^DISABLED_" AND NOT current MATCHES "(^|/)DISABLED_")
      list(APPEND tests_${current} "${t}")
    endif()
  endif()
endforeach()

foreach(suite IN LISTS suites)
  list(LENGTH tests_${suite} n)
  set(part 0)
  set(more_follow OFF)
  if(n GREATER BATCH)
    set(more_follow ON)
  endif()
  foreach(t IN LISTS tests_${suite})
    if(count EQUAL 0)
      set(batch "${suite}.${t}")
    else()
      string(APPEND batch ":${suite}.${t}")
    endif()
    math(EXPR count "${count} + 1")
    if(count EQUAL BATCH)
      kvl_flush_batch()
    endif()
  endforeach()
  kvl_flush_batch()
endforeach()
file(WRITE "${OUT}" "${script}")
