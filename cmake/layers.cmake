# One static library per layer, made of every source file in its directory.
# DEPS names the layers directly below it (and outside libraries): a layer
# links only downwards, and the program links without a rescanned group, so
# a call from a lower layer to a higher one fails to link.
set(KVL_LAYER_LIBS "" CACHE INTERNAL "")

function(kvl_layer name)
  cmake_parse_arguments(L "" "" "DIRS;DEPS;EXCLUDE" ${ARGN})
  if(NOT L_DIRS)
    set(L_DIRS ${CMAKE_CURRENT_SOURCE_DIR})
  endif()
  set(srcs "")
  foreach(d ${L_DIRS})
    file(GLOB s CONFIGURE_DEPENDS ${d}/*.cpp ${d}/*.c)
    list(APPEND srcs ${s})
  endforeach()
  foreach(x ${L_EXCLUDE})
    list(FILTER srcs EXCLUDE REGEX "/${x}$")
  endforeach()
  if(NOT srcs)
    # A layer with no code yet still has to be a linkable target.
    # Written only when its text changes, so a second configure leaves it
    # (and everything linked from it) alone.
    set(stub ${CMAKE_CURRENT_BINARY_DIR}/${name}_empty.cpp)
    file(CONFIGURE OUTPUT ${stub} CONTENT "// layer ${name} has no sources yet\n")
    list(APPEND srcs ${stub})
  endif()
  add_library(${name} STATIC ${srcs})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${L_DEPS})
  set(KVL_LAYER_LIBS ${KVL_LAYER_LIBS} ${name} CACHE INTERNAL "")
endfunction()
