# Fails when a source of one layer includes a header of a higher layer, and
# when any source spells a project header with angle brackets (the check
# below reads quoted includes only, so such an include would pass unseen).
#   cmake -DSOURCE_DIR=<repo> [-DSTAMP=<file>] -P cmake/check_layers.cmake
# The order, from the bottom; a layer may include its own headers and those of
# the layers below it.
set(order platform snes runtime generated services mods launcher host title)
# Top-level directories whose headers are the project's own.
set(project_dirs ${order} tests)
# Sources outside the layers that may include project headers.
set(other_dirs tests tools bench)
# snes/video belongs to the snes layer.
function(layer_of path out)
  string(REGEX MATCH "^[a-z_]+" top "${path}")
  list(FIND order "${top}" r)
  set(${out} ${r} PARENT_SCOPE)
endfunction()

function(sources_of dir out)
  file(GLOB_RECURSE srcs RELATIVE ${SOURCE_DIR}
       ${SOURCE_DIR}/${dir}/*.h ${SOURCE_DIR}/${dir}/*.hpp ${SOURCE_DIR}/${dir}/*.c ${SOURCE_DIR}/${dir}/*.cpp)
  set(${out} ${srcs} PARENT_SCOPE)
endfunction()

set(bad "")
foreach(layer ${order})
  sources_of(${layer} srcs)
  list(FIND order ${layer} mine)
  foreach(src ${srcs})
    file(STRINGS ${SOURCE_DIR}/${src} lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
    foreach(line ${lines})
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]+)\".*" "\\1" inc "${line}")
      layer_of("${inc}" theirs)
      if(theirs GREATER mine)
        list(GET order ${theirs} upper)
        string(APPEND bad "  ${src} (${layer}) includes ${inc} (${upper})\n")
      endif()
    endforeach()
  endforeach()
endforeach()

string(REPLACE ";" "|" dirs_re "${project_dirs}")
set(angled "")
foreach(dir ${order} ${other_dirs})
  sources_of(${dir} srcs)
  foreach(src ${srcs})
    file(STRINGS ${SOURCE_DIR}/${src} lines REGEX "^[ \t]*#[ \t]*include[ \t]*<(${dirs_re})/")
    foreach(line ${lines})
      string(STRIP "${line}" shown)
      string(APPEND angled "  ${src}: ${shown}\n")
    endforeach()
  endforeach()
endforeach()

if(bad OR angled)
  set(text "")
  if(bad)
    string(REPLACE ";" " < " shown "${order}")
    string(APPEND text "A lower layer includes a higher layer's header:\n${bad}"
                       "Layer order from the bottom: ${shown} (see ARCHITECTURE.md). Move the code to the "
                       "higher layer, or add a hook to the lower layer that the higher one registers.\n")
  endif()
  if(angled)
    string(APPEND text "A project header is included with angle brackets:\n${angled}"
                       "Include project headers with quotes (#include \"dir/file.h\") so that the layer "
                       "check sees them; angle brackets are for system and outside libraries' headers.\n")
  endif()
  message(FATAL_ERROR "${text}")
endif()
if(STAMP)
  file(TOUCH ${STAMP})
endif()
