# One static library per layer, made of every source file in its directory.
# DEPS names the layers directly below it (and outside libraries): a layer
# links only downwards, and the program links without a rescanned group, so
# a call from a lower layer to a higher one fails to link.
set(KVL_LAYER_LIBS "" CACHE INTERNAL "")

# A build of the program for another ROM can take the layers a ROM does not
# change from a build tree of the same sources, build type and compiler
# (KVL_LAYERS_FROM names that tree): every layer but korvalen_generated and
# korvalen_title then links that tree's archive instead of compiling again.
# The end-to-end rebuild test builds its program so, from the test build.
# Empty (the default): every layer compiles here.
set(KVL_LAYERS_FROM "" CACHE PATH "Build tree whose layer archives this build links (empty: every layer compiles)")
set(KVL_ROM_LAYERS korvalen_generated korvalen_title)

function(kvl_layer name)
  cmake_parse_arguments(L "" "" "DIRS;DEPS;EXCLUDE" ${ARGN})
  if(KVL_LAYERS_FROM AND NOT name IN_LIST KVL_ROM_LAYERS)
    file(RELATIVE_PATH dir ${PROJECT_BINARY_DIR} ${CMAKE_CURRENT_BINARY_DIR})
    set(archive ${KVL_LAYERS_FROM}/${dir}/${CMAKE_STATIC_LIBRARY_PREFIX}${name}${CMAKE_STATIC_LIBRARY_SUFFIX})
    if(NOT EXISTS ${archive})
      message(FATAL_ERROR "KVL_LAYERS_FROM: ${archive} does not exist (build ${name} there first)")
    endif()
    add_library(${name} STATIC IMPORTED GLOBAL)
    set_target_properties(${name} PROPERTIES IMPORTED_LOCATION ${archive})
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} INTERFACE ${L_DEPS})
    return()
  endif()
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
