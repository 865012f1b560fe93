# Compiles the public header alone at every language level it promises
# (C89 to C17, C++11 to C++20, pedantic, warnings as errors) and checks that
# C++98 stops at its #error naming C++11.
# Run as: cmake -DCC=<c compiler> -DCXX=<c++ compiler> -DINCLUDE=<dir> -DWORK=<dir>
#         -P CheckHeaderLevels.cmake
cmake_minimum_required(VERSION 3.20)
file(MAKE_DIRECTORY "${WORK}")
file(WRITE "${WORK}/header_alone.c" "#include \"rynsolve.h\"\nint main(void) { return 0; }\n")
file(WRITE "${WORK}/header_alone.cpp" "#include \"rynsolve.h\"\nint main() { return 0; }\n")

set(failures "")
function(compile compiler level source expect_ok)
  execute_process(
    COMMAND ${compiler} -std=${level} -pedantic-errors -Wall -Wextra -Werror -fsyntax-only
            -I${INCLUDE} ${source}
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(expect_ok AND NOT rc EQUAL 0)
    set(failures "${failures}-std=${level}: the header does not compile alone:\n${out}\n" PARENT_SCOPE)
  elseif(NOT expect_ok AND (rc EQUAL 0 OR NOT out MATCHES "needs C\\+\\+11 or later"))
    set(failures "${failures}-std=${level}: expected the header's #error naming C++11:\n${out}\n"
        PARENT_SCOPE)
  endif()
endfunction()

foreach(level c89 c99 c11 c17)
  compile(${CC} ${level} "${WORK}/header_alone.c" TRUE)
endforeach()
foreach(level c++11 c++14 c++17 c++20)
  compile(${CXX} ${level} "${WORK}/header_alone.cpp" TRUE)
endforeach()
compile(${CXX} c++98 "${WORK}/header_alone.cpp" FALSE)

if(failures)
  message(FATAL_ERROR "${failures}")
endif()
message(STATUS "public header: stands alone in C89 to C17 and C++11 to C++20")
