# Fails when a source of one layer includes a header of a higher layer.
#   cmake -DSOURCE_DIR=<repo> [-DSTAMP=<file>] -P cmake/check_layers.cmake
# The order, from the bottom; a layer may include its own headers and those of
# the layers below it.
set(order platform snes runtime generated services mods launcher host title)
# snes/video belongs to the snes layer.
function(layer_of path out)
  string(REGEX MATCH "^[a-z_]+" top "${path}")
  list(FIND order "${top}" r)
  set(${out} ${r} PARENT_SCOPE)
endfunction()

set(bad "")
foreach(layer ${order})
  file(GLOB_RECURSE srcs RELATIVE ${SOURCE_DIR}
       ${SOURCE_DIR}/${layer}/*.h ${SOURCE_DIR}/${layer}/*.hpp ${SOURCE_DIR}/${layer}/*.c ${SOURCE_DIR}/${layer}/*.cpp)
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

if(bad)
  string(REPLACE ";" " < " shown "${order}")
  message(FATAL_ERROR "A lower layer includes a higher layer's header:\n${bad}"
                      "Layer order from the bottom: ${shown} (see ARCHITECTURE.md).")
endif()
if(STAMP)
  file(TOUCH ${STAMP})
endif()
