# Runs cmake/check_layers.cmake before any layer compiles, again whenever a
# source it reads changes; a violation fails the build.
set(KVL_LAYER_CHECK_SCRIPT ${PROJECT_SOURCE_DIR}/cmake/check_layers.cmake)
set(KVL_LAYER_CHECK_SOURCES "")
foreach(d platform snes runtime generated services mods launcher host title tests tools bench)
  file(GLOB_RECURSE s CONFIGURE_DEPENDS
       ${PROJECT_SOURCE_DIR}/${d}/*.h ${PROJECT_SOURCE_DIR}/${d}/*.hpp
       ${PROJECT_SOURCE_DIR}/${d}/*.c ${PROJECT_SOURCE_DIR}/${d}/*.cpp)
  list(APPEND KVL_LAYER_CHECK_SOURCES ${s})
endforeach()
set(KVL_LAYER_CHECK_STAMP ${PROJECT_BINARY_DIR}/layer_check.stamp)
add_custom_command(OUTPUT ${KVL_LAYER_CHECK_STAMP}
  COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${PROJECT_SOURCE_DIR} -DSTAMP=${KVL_LAYER_CHECK_STAMP}
          -P ${KVL_LAYER_CHECK_SCRIPT}
  DEPENDS ${KVL_LAYER_CHECK_SCRIPT} ${KVL_LAYER_CHECK_SOURCES}
  COMMENT "Checking the layers' includes"
  VERBATIM)
add_custom_target(kvl_layer_check DEPENDS ${KVL_LAYER_CHECK_STAMP})
foreach(lib ${KVL_LAYER_LIBS})
  add_dependencies(${lib} kvl_layer_check)
endforeach()

# Every layer links on its own: one small program per layer takes all of the
# layer's objects (not only those something asks for) and links them against
# the layers below, so a call from a layer to a higher one is an undefined
# reference here even when the whole program would find the callee.
set(KVL_LAYER_LINK_MAIN ${PROJECT_BINARY_DIR}/kvl_layer_link_main.cpp)
file(CONFIGURE OUTPUT ${KVL_LAYER_LINK_MAIN} CONTENT "int main() { return 0; }\n")
foreach(lib ${KVL_LAYER_LIBS})
  add_executable(${lib}_links_alone ${KVL_LAYER_LINK_MAIN})
  target_link_libraries(${lib}_links_alone PRIVATE "$<LINK_LIBRARY:WHOLE_ARCHIVE,${lib}>")
  set_target_properties(${lib}_links_alone PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/layer_links)
endforeach()

# A weak undefined reference in a layer's link-alone program would still link
# (to a null address): each program's symbols are checked once it is linked,
# and a project symbol among them fails the build (cmake/check_weak_refs.cmake).
find_program(KVL_CXXFILT c++filt)
set(KVL_WEAK_CHECK_SCRIPT ${PROJECT_SOURCE_DIR}/cmake/check_weak_refs.cmake)
set(KVL_WEAK_CHECK_STAMPS "")
foreach(lib ${KVL_LAYER_LIBS})
  set(stamp ${PROJECT_BINARY_DIR}/layer_links/${lib}.weak_refs.stamp)
  add_custom_command(OUTPUT ${stamp}
    COMMAND ${CMAKE_COMMAND} -DBINARY=$<TARGET_FILE:${lib}_links_alone> -DLIBRARY=${lib}
            -DARCHIVE=$<TARGET_FILE:${lib}> -DNM=${CMAKE_NM}
            -DCXXFILT=${KVL_CXXFILT} -DSTAMP=${stamp} -P ${KVL_WEAK_CHECK_SCRIPT}
    DEPENDS ${lib}_links_alone ${KVL_WEAK_CHECK_SCRIPT}
    COMMENT "Checking ${lib}_links_alone for weak references"
    VERBATIM)
  list(APPEND KVL_WEAK_CHECK_STAMPS ${stamp})
endforeach()
add_custom_target(kvl_layer_weak_refs ALL DEPENDS ${KVL_WEAK_CHECK_STAMPS})

# Each layer's count of external mutable globals (tools/mutable_globals.sh)
# stays at or below its row in tools/mutable_globals.ceilings: a library that
# passes its ceiling fails the build (cmake/check_mutable_globals.cmake).
set(KVL_GLOBALS_CHECK_SCRIPT ${PROJECT_SOURCE_DIR}/cmake/check_mutable_globals.cmake)
set(KVL_GLOBALS_LISTER ${PROJECT_SOURCE_DIR}/tools/mutable_globals.sh)
set(KVL_GLOBALS_CEILINGS ${PROJECT_SOURCE_DIR}/tools/mutable_globals.ceilings)
set(KVL_GLOBALS_CHECK_STAMPS "")
foreach(lib ${KVL_LAYER_LIBS})
  set(stamp ${PROJECT_BINARY_DIR}/layer_links/${lib}.mutable_globals.stamp)
  add_custom_command(OUTPUT ${stamp}
    COMMAND ${CMAKE_COMMAND} -DARCHIVE=$<TARGET_FILE:${lib}> -DLIBRARY=${lib} -DCEILINGS=${KVL_GLOBALS_CEILINGS}
            -DLISTER=${KVL_GLOBALS_LISTER} -DSTAMP=${stamp} -P ${KVL_GLOBALS_CHECK_SCRIPT}
    DEPENDS ${lib} ${KVL_GLOBALS_CHECK_SCRIPT} ${KVL_GLOBALS_LISTER} ${KVL_GLOBALS_CEILINGS}
    COMMENT "Counting the mutable globals of ${lib}"
    VERBATIM)
  list(APPEND KVL_GLOBALS_CHECK_STAMPS ${stamp})
endforeach()
add_custom_target(kvl_mutable_globals ALL DEPENDS ${KVL_GLOBALS_CHECK_STAMPS})

# The map's table cells stay at 600 characters or fewer, and every source of
# more than 700 lines opens with an index of its sections
# (cmake/check_map_and_index.py): a longer cell or a long file without an
# index fails the build.
find_package(Python3 COMPONENTS Interpreter REQUIRED)
set(KVL_MAP_INDEX_CHECK_SCRIPT ${PROJECT_SOURCE_DIR}/cmake/check_map_and_index.py)
set(KVL_MAP_INDEX_STAMP ${PROJECT_BINARY_DIR}/map_and_index.stamp)
file(GLOB_RECURSE kvl_map_index_inputs CONFIGURE_DEPENDS
     ${PROJECT_SOURCE_DIR}/cmake/*.cmake ${PROJECT_SOURCE_DIR}/cmake/*.py
     ${PROJECT_SOURCE_DIR}/tools/*.py ${PROJECT_SOURCE_DIR}/tools/*.sh
     ${PROJECT_SOURCE_DIR}/tests/*.py ${PROJECT_SOURCE_DIR}/tests/*.cmake ${PROJECT_SOURCE_DIR}/tests/*.s
     ${PROJECT_SOURCE_DIR}/generated/*.s ${PROJECT_SOURCE_DIR}/bench/*.sh)
add_custom_command(OUTPUT ${KVL_MAP_INDEX_STAMP}
  COMMAND ${Python3_EXECUTABLE} ${KVL_MAP_INDEX_CHECK_SCRIPT} ${PROJECT_SOURCE_DIR} --stamp ${KVL_MAP_INDEX_STAMP}
  DEPENDS ${KVL_MAP_INDEX_CHECK_SCRIPT} ${PROJECT_SOURCE_DIR}/ARCHITECTURE.md ${KVL_LAYER_CHECK_SOURCES}
          ${kvl_map_index_inputs}
  COMMENT "Checking the map's cells and the long files' indexes"
  VERBATIM)
add_custom_target(kvl_map_and_index ALL DEPENDS ${KVL_MAP_INDEX_STAMP})
