# tools/file_circles.py on a scratch tree of one layer: a and b include each
# other's headers (a circle by includes), d calls e through a prototype of
# its own while e includes d's header (a circle that only the objects'
# calls close), and c includes a without being reached back: two circles.
#   cmake -DSOURCE_DIR=<repo> -DWORK_DIR=<scratch> -DCXX=<C++ compiler> -DPYTHON=<python3>
#         -P tests/layers/file_circles_check.cmake
cmake_minimum_required(VERSION 3.25)
file(REMOVE_RECURSE ${WORK_DIR})
set(src ${WORK_DIR}/src)
set(obj ${WORK_DIR}/build/platform/CMakeFiles/fixture.dir)
file(MAKE_DIRECTORY ${src}/platform ${obj})
file(WRITE ${src}/platform/a.h "int a_fn();\n")
file(WRITE ${src}/platform/a.cpp "#include \"platform/a.h\"\n#include \"platform/b.h\"\nint a_fn() { return 1; }\n")
file(WRITE ${src}/platform/b.h "int b_fn();\n")
file(WRITE ${src}/platform/b.cpp "#include \"platform/b.h\"\n#include \"platform/a.h\"\nint b_fn() { return a_fn(); }\n")
file(WRITE ${src}/platform/c.cpp "#include \"platform/a.h\"\nint c_fn() { return a_fn(); }\n")
file(WRITE ${src}/platform/d.h "int d_fn();\n")
file(WRITE ${src}/platform/d.cpp "#include \"platform/d.h\"\nint e_fn();\nint d_fn() { return 4; }\nint d_twice() { return e_fn() * 2; }\n")
file(WRITE ${src}/platform/e.h "int e_fn();\n")
file(WRITE ${src}/platform/e.cpp "#include \"platform/e.h\"\n#include \"platform/d.h\"\nint e_fn() { return d_fn() + 1; }\n")
foreach(u a b c d e)
  execute_process(COMMAND ${CXX} -std=c++20 -I${src} -c ${src}/platform/${u}.cpp -o ${obj}/${u}.cpp.o
    RESULT_VARIABLE rc ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "compiling the fixture's ${u}.cpp failed: ${err}")
  endif()
endforeach()
execute_process(COMMAND ${PYTHON} ${SOURCE_DIR}/tools/file_circles.py ${src} ${WORK_DIR}/build --layer platform
  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
set(want "circle of 2: platform/a, platform/b\ncircle of 2: platform/d, platform/e\n2 circles of files over 5 units\n")
if(NOT rc EQUAL 0 OR NOT out STREQUAL want)
  message(FATAL_ERROR "file_circles.py: exit ${rc}\n  got:\n${out}${err}\n  expected:\n${want}")
endif()
