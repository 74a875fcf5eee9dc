# Fails when a layer's link-alone program has a weak undefined reference to a
# project symbol: a hand-written weak prototype, which would turn an upward
# call (or a callee whose signature changed) into a silent null call.
#   cmake -DBINARY=<program> -DLIBRARY=<layer library> -DARCHIVE=<its .a> -DNM=<nm>
#         [-DCXXFILT=<c++filt>] [-DSTAMP=<file>] -P cmake/check_weak_refs.cmake
# The message names each symbol and the layer's objects that refer to it.
# The toolchain's own weak references stay: those to versioned symbols of a
# shared library (name@VERSION), reserved C names (__x, _X; not the _Z of
# C++ names), the C library's and pthread's (weak in static glibc objects),
# the sanitizers' hooks, and the TLS init functions (_ZTH) the compiler asks
# for beside each extern thread_local variable (null: nothing to initialise).
execute_process(COMMAND ${NM} --undefined-only --format=posix ${BINARY}
                OUTPUT_VARIABLE listing RESULT_VARIABLE rc ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "nm could not read ${BINARY}: ${err}")
endif()
string(REPLACE "\n" ";" lines "${listing}")
set(found "")
foreach(line ${lines})
  if(NOT line MATCHES "^([^ ]+) ([wv])")
    continue()
  endif()
  set(name "${CMAKE_MATCH_1}")
  if(name MATCHES "@" OR name MATCHES "^_[_A-Y]" OR name MATCHES "^_ZTH"
     OR name MATCHES "^(pthread|__pthread|__libc|__asan|__ubsan|__lsan|__sanitizer)_")
    continue()
  endif()
  list(APPEND found "${name}")
endforeach()

if(found)
  # Which of the layer's objects hold each reference ("archive[member]: name w").
  set(members "")
  if(ARCHIVE)
    execute_process(COMMAND ${NM} --undefined-only --format=posix -A ${ARCHIVE}
                    OUTPUT_VARIABLE members ERROR_QUIET)
    string(REPLACE "\n" ";" members "${members}")
  endif()
  set(shown "")
  foreach(name ${found})
    set(plain "${name}")
    if(CXXFILT AND name MATCHES "^_Z")
      execute_process(COMMAND ${CXXFILT} ${name} OUTPUT_VARIABLE plain OUTPUT_STRIP_TRAILING_WHITESPACE)
    endif()
    set(where "")
    foreach(m ${members})
      string(FIND "${m}" ": ${name} " at)
      if(at GREATER 0 AND m MATCHES "\\[([^]]+)\\]: ")
        string(REGEX REPLACE "\\.o(bj)?$" "" src "${CMAKE_MATCH_1}")
        list(APPEND where "${src}")
      endif()
    endforeach()
    if(where)
      list(JOIN where ", " where)
      string(APPEND shown "  ${plain}   (referred to in ${where})\n")
    else()
      string(APPEND shown "  ${plain}   (referred to in a layer below)\n")
    endif()
  endforeach()
  get_filename_component(prog ${BINARY} NAME)
  message(FATAL_ERROR "${LIBRARY} has weak undefined references to project symbols (nm of ${prog}):\n${shown}"
                      "Each is a hand-written weak declaration. Include the callee's header when it is in the "
                      "same or a lower layer; when it is in a higher layer, add a hook (a setter taking a "
                      "function pointer, null: nobody listens) to the lower layer and register it from the "
                      "higher one (see ARCHITECTURE.md).")
endif()
if(STAMP)
  file(TOUCH ${STAMP})
endif()
