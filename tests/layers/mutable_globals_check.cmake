# tools/mutable_globals.sh and the build's ceiling check, on a fixture object:
# the lister names every counted_* global of tests/layers/mutable_globals_fixture.cpp
# and nothing else, under both kinds of C++ inline variable symbols; the
# ceiling check passes at the count and fails one below it and without a row.
#   cmake -DSOURCE_DIR=<repo> -DWORK_DIR=<scratch> -DCXX=<C++ compiler> -P tests/layers/mutable_globals_check.cmake
cmake_minimum_required(VERSION 3.25)
set(lister ${SOURCE_DIR}/tools/mutable_globals.sh)
set(check ${SOURCE_DIR}/cmake/check_mutable_globals.cmake)
set(fixture ${SOURCE_DIR}/tests/layers/mutable_globals_fixture.cpp)
file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR})

set(expected
  _ZN13CountedHolder14counted_memberE _ZZ23counted_function_staticvE1n counted_bss counted_data counted_inline
  counted_inline_bss counted_inline_dynamic counted_inline_thread counted_pointer counted_thread_bss
  counted_thread_data)
list(LENGTH expected n)

set(failures "")
set(flags_gnu-unique "")
set(flags_weak -fno-gnu-unique)
foreach(name gnu-unique weak)
  set(flags ${flags_${name}})
  set(obj ${WORK_DIR}/fixture_${name}.o)
  execute_process(COMMAND ${CXX} -std=c++20 -O1 ${flags} -c ${fixture} -o ${obj}
    RESULT_VARIABLE rc ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "compiling the fixture (${name}) failed: ${err}")
  endif()
  execute_process(COMMAND bash ${lister} ${obj} OUTPUT_VARIABLE out RESULT_VARIABLE rc)
  string(REGEX REPLACE "\n$" "" out "${out}")
  string(REPLACE "\n" ";" got "${out}")
  if(NOT rc EQUAL 0 OR NOT got STREQUAL expected)
    string(APPEND failures "lister (${name} inline symbols): exit ${rc}\n  got:      ${got}\n  expected: ${expected}\n")
  endif()
endforeach()

# The ceiling check on the first object: at the count, one below, no row.
set(obj ${WORK_DIR}/fixture_gnu-unique.o)
math(EXPR below "${n} - 1")
foreach(c "at;fixture_lib ${n};0" "below;fixture_lib ${below};1" "no row;other_lib ${n};1")
  list(GET c 0 what)
  list(GET c 1 row)
  list(GET c 2 fails)
  file(WRITE ${WORK_DIR}/ceilings "# a comment\n\n${row}\n")
  execute_process(COMMAND ${CMAKE_COMMAND} -DARCHIVE=${obj} -DLIBRARY=fixture_lib -DCEILINGS=${WORK_DIR}/ceilings
                          -DLISTER=${lister} -DSTAMP=${WORK_DIR}/stamp_${fails} -P ${check}
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(fails AND rc EQUAL 0)
    string(APPEND failures "ceiling check passed with the ceiling ${what} the count (\"${row}\")\n")
  elseif(NOT fails AND NOT rc EQUAL 0)
    string(APPEND failures "ceiling check failed with the ceiling ${what} the count (\"${row}\"): ${err}\n")
  endif()
  if(what STREQUAL "below" AND NOT err MATCHES "fixture_lib holds ${n} external mutable globals, more than its ceiling of ${below}")
    string(APPEND failures "ceiling check over the ceiling does not say so: ${err}\n")
  endif()
endforeach()
if(EXISTS ${WORK_DIR}/stamp_1)
  string(APPEND failures "a failed ceiling check wrote its stamp\n")
endif()
if(NOT EXISTS ${WORK_DIR}/stamp_0)
  string(APPEND failures "a passed ceiling check wrote no stamp\n")
endif()

if(failures)
  message(FATAL_ERROR "${failures}")
endif()
