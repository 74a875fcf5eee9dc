# cmake/check_map_and_index.py on its fixtures: a map cell of 601 characters
# and an eleven-line file (over a ten-line limit) without an index, or with
# its list of sections after its first line of code, fail and are named; a
# cell of 600 characters (and a bar inside a code span), and a file whose
# opening comment lists its sections, pass.
#   cmake -DSOURCE_DIR=<repo> -DPYTHON=<python3> -P tests/layers/map_index_check.cmake
cmake_minimum_required(VERSION 3.25)
set(check ${SOURCE_DIR}/cmake/check_map_and_index.py)
set(fx ${SOURCE_DIR}/tests/layers/map_index_fixtures)
set(failures "")
# what; arguments; exit code; what standard error must say
foreach(c
    "long cell|--map;${fx}/long_cell.md|1|long_cell.md:6: cell 2 holds 601 characters, more than 600"
    "cells at the limit|--map;${fx}/cells_at_the_limit.md|0|"
    "no index|--index;${fx}/no_index.cpp;--max-lines;10|1|no_index.cpp: 11 lines, more than 10, and its opening comment has no index"
    "index after code|--index;${fx}/index_after_code.cpp;--max-lines;10|1|index_after_code.cpp: 11 lines"
    "with index|--index;${fx}/with_index.cpp;--max-lines;10|0|")
  string(FIND "${c}" "|" a)
  string(SUBSTRING "${c}" 0 ${a} what)
  math(EXPR a "${a} + 1")
  string(SUBSTRING "${c}" ${a} -1 rest)
  string(FIND "${rest}" "|" b)
  string(SUBSTRING "${rest}" 0 ${b} args)
  math(EXPR b "${b} + 1")
  string(SUBSTRING "${rest}" ${b} -1 rest)
  string(FIND "${rest}" "|" d)
  string(SUBSTRING "${rest}" 0 ${d} want_rc)
  math(EXPR d "${d} + 1")
  string(SUBSTRING "${rest}" ${d} -1 want_err)
  execute_process(COMMAND ${PYTHON} ${check} ${args} RESULT_VARIABLE rc ERROR_VARIABLE err)
  if(NOT rc STREQUAL want_rc)
    string(APPEND failures "${what}: exit ${rc}, expected ${want_rc}: ${err}\n")
  elseif(want_err AND NOT err MATCHES "${want_err}")
    string(APPEND failures "${what}: standard error does not say \"${want_err}\": ${err}\n")
  endif()
endforeach()
if(failures)
  message(FATAL_ERROR "${failures}")
endif()
