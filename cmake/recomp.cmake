# Build steps of the generated program: assemble a guest image from ca65
# sources, and run tools/recomp over an image and a configuration directory
# into a tree of C++ files in the build directory.
find_package(Python3 COMPONENTS Interpreter REQUIRED)
find_program(CA65 ca65 REQUIRED)
find_program(LD65 ld65 REQUIRED)

set(KVL_RECOMP_SCRIPT ${PROJECT_SOURCE_DIR}/tools/recomp/recomp.py)
# What a generation run reads besides its image and configuration: the
# command line, the stages of its package and the shared opcode table.
file(GLOB KVL_RECOMP_PACKAGE CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/tools/recomp/kvlrecomp/*.py)
set(KVL_RECOMP_DEPENDS ${KVL_RECOMP_SCRIPT} ${KVL_RECOMP_PACKAGE}
    ${PROJECT_SOURCE_DIR}/snes/op816_table.def)

# The file names of one generated tree, in OUTDIR: each bank's routines in
# sixteen parts of $800 bytes.
function(kvl_recomp_tree_files out_var outdir)
  set(files "")
  foreach(bank 00 01 08 0d 0e)
    foreach(p 00 01 02 03 04 05 06 07 08 09 0a 0b 0c 0d 0e 0f)
      list(APPEND files ${outdir}/bank${bank}_part${p}_v2.cpp)
    endforeach()
  endforeach()
  foreach(n dispatch_v2 module_v2 unresolved_stubs_v2)
    list(APPEND files ${outdir}/${n}.cpp)
  endforeach()
  set(${out_var} ${files} PARENT_SCOPE)
endfunction()

# kvl_assemble_image(<output.sfc> CFG <ld65 config> SOURCES <a.s> ... [INCLUDE <dir>]
#                    [DEPENDS <included files> ...])
# Each source is assembled on its own and all are linked into one image.
function(kvl_assemble_image out)
  cmake_parse_arguments(A "" "CFG;INCLUDE" "SOURCES;DEPENDS" ${ARGN})
  get_filename_component(name ${out} NAME_WE)
  set(objdir ${CMAKE_CURRENT_BINARY_DIR}/${name}_obj)
  set(objs "")
  set(cmds "")
  foreach(src ${A_SOURCES})
    get_filename_component(n ${src} NAME_WE)
    set(obj ${objdir}/${n}.o)
    list(APPEND objs ${obj})
    set(inc "")
    if(A_INCLUDE)
      set(inc -I ${A_INCLUDE})
    endif()
    list(APPEND cmds COMMAND ${CA65} --cpu 65816 ${inc} -o ${obj} ${src})
  endforeach()
  add_custom_command(OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${objdir}
    ${cmds}
    COMMAND ${LD65} -C ${A_CFG} -o ${out} ${objs}
    DEPENDS ${A_SOURCES} ${A_CFG} ${A_DEPENDS}
    COMMENT "Assembling guest image ${name}.sfc"
    VERBATIM)
endfunction()

# kvl_recomp_tree(<files var> ROM <image> CONFIG <dir> OUT <dir>
#                 [NAMESPACE <id>] [EXPECT_SIZE <n>])
# Runs the generator when the image, a configuration file, the generator or
# the opcode table changes; sets <files var> to the generated C++ files and
# the stamp. stats.txt is the run's stamp; the sources are byproducts that keep their times when their
# text is unchanged, so a rerun recompiles only what changed.
function(kvl_recomp_tree files_var)
  cmake_parse_arguments(R "" "ROM;CONFIG;OUT;NAMESPACE;EXPECT_SIZE" "" ${ARGN})
  file(GLOB configs CONFIGURE_DEPENDS ${R_CONFIG}/*.toml)
  kvl_recomp_tree_files(files ${R_OUT})
  set(extra "")
  if(R_NAMESPACE)
    list(APPEND extra --namespace ${R_NAMESPACE})
  endif()
  if(R_EXPECT_SIZE)
    list(APPEND extra --expect-size ${R_EXPECT_SIZE})
  endif()
  add_custom_command(OUTPUT ${R_OUT}/stats.txt
    BYPRODUCTS ${files}
    COMMAND ${Python3_EXECUTABLE} ${KVL_RECOMP_SCRIPT} --rom ${R_ROM} --config ${R_CONFIG}
            --out ${R_OUT} --quiet ${extra}
    DEPENDS ${R_ROM} ${configs} ${KVL_RECOMP_DEPENDS}
    COMMENT "Generating native routines from ${R_ROM}"
    VERBATIM)
  # The stamp is listed with the sources so the target carries the command.
  set(${files_var} ${files} ${R_OUT}/stats.txt PARENT_SCOPE)
  # A command a library carries waits for the libraries it links (they might
  # build a tool the command runs); the generator needs none of them. A
  # target of its own with no dependencies carries the command too, and a
  # command shared by targets waits only for what all of them wait for, so
  # the generator starts once its image and its scripts are there.
  file(RELATIVE_PATH rel ${PROJECT_BINARY_DIR} ${R_OUT})
  string(MAKE_C_IDENTIFIER "kvl_recomp_${rel}" gen_target)
  add_custom_target(${gen_target} DEPENDS ${R_OUT}/stats.txt)
endfunction()
