# Compiler launcher of the generated layer in a build that links the other
# layers from another build tree (KVL_LAYERS_FROM): a part of the tree whose
# text is that of the same part there, with that tree's object of it up to
# date, takes that object; every other compile runs as given. Both trees have
# the same sources, build type and compiler (what KVL_LAYERS_FROM asks of
# them), so the object is the one the compile would make; only its own note
# of where its source lay names the other tree. A ROM that changes only the
# image's digest so compiles one part rather than the whole tree.
#   cmake -DFROM=<that tree> -DHERE=<this tree> -DSRC=<source dir> -P reuse_generated_object.cmake -- [LAUNCHER] COMPILER ARG...
set(cmd "")
set(after_dashes OFF)
math(EXPR last "${CMAKE_ARGC} - 1")
foreach(i RANGE ${last})
  if(after_dashes)
    list(APPEND cmd "${CMAKE_ARGV${i}}")
  elseif(CMAKE_ARGV${i} STREQUAL "--")
    set(after_dashes ON)
  endif()
endforeach()

set(obj "")
set(src "")
set(dep "")
set(next "")
foreach(arg IN LISTS cmd)
  if(next)
    set(${next} "${arg}")
    set(next "")
  elseif(arg STREQUAL "-o")
    set(next obj)
  elseif(arg STREQUAL "-c")
    set(next src)
  elseif(arg STREQUAL "-MF")
    set(next dep)
  endif()
endforeach()

function(kvl_try_reuse out)
  set(${out} OFF PARENT_SCOPE)
  if(NOT FROM OR NOT HERE OR NOT SRC OR NOT obj OR NOT src OR NOT dep OR IS_ABSOLUTE "${obj}" OR IS_ABSOLUTE "${dep}")
    return()
  endif()
  file(RELATIVE_PATH rel "${HERE}/generated/tree" "${src}")
  if(rel MATCHES "^\\.\\./" OR IS_ABSOLUTE "${rel}")
    return()  # not a part of the tree
  endif()
  set(from_src "${FROM}/generated/tree/${rel}")
  set(from_obj "${FROM}/${obj}")
  if(NOT EXISTS "${from_src}" OR NOT EXISTS "${from_obj}")
    return()
  endif()
  file(SHA256 "${src}" here_sum)
  file(SHA256 "${from_src}" from_sum)
  if(NOT here_sum STREQUAL from_sum)
    return()
  endif()
  # Up to date there: newer than its part and than every header of the
  # layers below the generated one, the only project headers a part can
  # read (the layer check sees to that).
  set(headers "")
  foreach(d platform snes runtime)
    file(GLOB_RECURSE h "${SRC}/${d}/*.h" "${SRC}/${d}/*.hpp" "${SRC}/${d}/*.def" "${SRC}/${d}/*.inc")
    list(APPEND headers ${h})
  endforeach()
  foreach(f IN LISTS from_src headers)
    if("${f}" IS_NEWER_THAN "${from_obj}")
      return()
    endif()
  endforeach()
  get_filename_component(dir "${obj}" DIRECTORY)
  file(MAKE_DIRECTORY "${dir}")
  file(COPY_FILE "${from_obj}" "${obj}")
  file(TOUCH_NOCREATE "${obj}")  # newer than its new source, as a compile's
  # What this object now stands on, for the next build here to compare.
  set(deps "")
  foreach(f IN LISTS src headers)
    string(REPLACE " " "\\ " f "${f}")
    string(APPEND deps " ${f}")
  endforeach()
  string(REPLACE " " "\\ " target "${obj}")
  file(WRITE "${dep}" "${target}:${deps}\n")
  set(${out} ON PARENT_SCOPE)
endfunction()

kvl_try_reuse(reused)
if(NOT reused)
  execute_process(COMMAND ${cmd} RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "compile of ${src} failed (${status})")
  endif()
endif()
