# Fails when a library holds more external mutable globals than its ceiling.
#   cmake -DARCHIVE=<.a or .o> -DLIBRARY=<name> -DCEILINGS=<file> -DLISTER=<tools/mutable_globals.sh>
#         [-DSTAMP=<file>] -P cmake/check_mutable_globals.cmake
# CEILINGS holds one "<library> <ceiling>" row a line ('#' starts a comment);
# a library without a row fails too, so a new layer gets one.
foreach(v ARCHIVE LIBRARY CEILINGS LISTER)
  if(NOT DEFINED ${v} OR "${${v}}" STREQUAL "")
    message(FATAL_ERROR "check_mutable_globals: ${v} is not given")
  endif()
endforeach()

file(STRINGS ${CEILINGS} rows)
set(ceiling "")
foreach(row ${rows})
  string(REGEX REPLACE "#.*" "" row "${row}")
  string(STRIP "${row}" row)
  if(row STREQUAL "")
    continue()
  endif()
  if(NOT row MATCHES "^([A-Za-z0-9_]+)[ \t]+([0-9]+)$")
    message(FATAL_ERROR "${CEILINGS}: a row is \"<library> <ceiling>\", not \"${row}\"")
  endif()
  if(CMAKE_MATCH_1 STREQUAL LIBRARY)
    set(ceiling ${CMAKE_MATCH_2})
  endif()
endforeach()
if(ceiling STREQUAL "")
  message(FATAL_ERROR "${CEILINGS} has no row for ${LIBRARY}: add \"${LIBRARY} <count>\" with the count that "
                      "${LISTER} gives for its archive")
endif()

execute_process(COMMAND bash ${LISTER} ${ARCHIVE}
  OUTPUT_VARIABLE listed ERROR_VARIABLE err RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${LISTER} ${ARCHIVE} failed (${rc}): ${err}")
endif()
string(REGEX REPLACE "\n$" "" listed "${listed}")
set(count 0)
if(NOT listed STREQUAL "")
  string(REPLACE "\n" ";" names "${listed}")
  list(LENGTH names count)
endif()

if(count GREATER ceiling)
  string(REPLACE "\n" "\n  " shown "${listed}")
  message(FATAL_ERROR "${LIBRARY} holds ${count} external mutable globals, more than its ceiling of ${ceiling} "
                      "in ${CEILINGS}:\n  ${shown}\n"
                      "Keep new state in its module's record (a static of the module's file, reached through its "
                      "functions); a global that must stay raises the row in the same change, with the reason "
                      "in its commit message.")
endif()
if(STAMP)
  file(TOUCH ${STAMP})
endif()
