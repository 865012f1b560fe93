# Checks the written conventions that a reader cannot see drift:
#   - every floating-point bit pattern of src/ is written once (a literal
#     of 16 hex digits, or of 8 in from_bits32, outside comments);
#   - statuses are cited by name ("Statuses: 0" and the like fail);
#   - elements are reached through common/dense_view.h, never through a
#     local at() helper of a file's own;
#   - every C and C++ file of src/, include/, host/, tests/ and bench/ is
#     formatted as the repository's .clang-format says, by clang-format 14
#     (scripts/setup.sh installs clang-format-14).
# Run as: cmake -DROOT=<source dir> [-DCLANG_FORMAT=clang-format-14]
#         -P CheckConventions.cmake
cmake_minimum_required(VERSION 3.20)
if(NOT DEFINED CLANG_FORMAT)
  set(CLANG_FORMAT clang-format-14)
endif()

set(violations "")

# ---- bit patterns, statuses and local element helpers in src/ --------------
set(h "[0-9A-Fa-f]")
set(h8 "${h}${h}${h}${h}${h}${h}${h}${h}")
set(h16 "${h8}${h8}")
file(GLOB_RECURSE src_files "${ROOT}/src/*.h" "${ROOT}/src/*.cpp")
list(SORT src_files)
set(patterns "")
foreach(f ${src_files})
  file(RELATIVE_PATH rel "${ROOT}" "${f}")
  file(READ "${f}" text)
  # Statuses cited by number.
  if(text MATCHES "Statuses?:[ \t]*-?[0-9]")
    string(APPEND violations "${rel}: a status cited by number (\"${CMAKE_MATCH_0}\"), not by name\n")
  endif()
  # The code without its line comments.
  string(REGEX REPLACE "//[^\n]*" "" code "${text}")
  string(REGEX MATCHALL "0[xX]${h16}[^0-9A-Fa-f.pP]" wide "${code}")
  string(REGEX MATCHALL "from_bits32[ \t]*\\([ \t]*0[xX]${h8}[^0-9A-Fa-f]" narrow "${code}")
  foreach(m ${wide} ${narrow})
    string(REGEX REPLACE "^.*0[xX](${h}+).*$" "\\1" digits "${m}")
    string(TOUPPER "${digits}" digits)
    if(NOT digits IN_LIST patterns)
      list(APPEND patterns ${digits})
    endif()
    list(APPEND places_${digits} "${rel}")
  endforeach()
  if(NOT rel STREQUAL "src/common/dense_view.h")
    if(code MATCHES "(^|[^A-Za-z0-9_.>])at[ \t]*\\([^)]*\\)[ \t]*(const[ \t]*)?{" OR
       code MATCHES "auto[ \t]+at[ \t]*=")
      string(APPEND violations
        "${rel}: a local at() helper; use DenseMatrix or cm_offset (common/dense_view.h)\n")
    endif()
  endif()
endforeach()
foreach(p ${patterns})
  list(LENGTH places_${p} count)
  if(count GREATER 1)
    list(JOIN places_${p} ", " where)
    string(APPEND violations
      "bit pattern 0x${p} defined more than once (${where}); define it once in common/constants.h\n")
  endif()
endforeach()

# ---- formatting -------------------------------------------------------------
find_program(clang_format_exe NAMES ${CLANG_FORMAT})
if(NOT clang_format_exe)
  string(APPEND violations "${CLANG_FORMAT} not found (scripts/setup.sh installs it)\n")
else()
  execute_process(COMMAND "${clang_format_exe}" --version OUTPUT_VARIABLE version)
  if(NOT version MATCHES "version 14\\.")
    string(APPEND violations "${clang_format_exe} is not clang-format 14: ${version}\n")
  endif()
  set(format_files "")
  foreach(dir src include host tests bench)
    file(GLOB_RECURSE found "${ROOT}/${dir}/*.h" "${ROOT}/${dir}/*.hpp" "${ROOT}/${dir}/*.c"
         "${ROOT}/${dir}/*.cc" "${ROOT}/${dir}/*.cpp")
    list(APPEND format_files ${found})
  endforeach()
  if(format_files)
    list(SORT format_files)
    execute_process(COMMAND "${clang_format_exe}" --dry-run -Werror ${format_files}
                    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
    if(NOT rc EQUAL 0)
      string(REGEX MATCHALL "[^\n]*:[0-9]+:[0-9]+: error: code should be clang-formatted" lines
             "${err}")
      set(unformatted "")
      foreach(line ${lines})
        string(REGEX REPLACE ":[0-9]+:[0-9]+: error:.*$" "" file "${line}")
        file(RELATIVE_PATH rel "${ROOT}" "${file}")
        if(NOT rel IN_LIST unformatted)
          list(APPEND unformatted "${rel}")
        endif()
      endforeach()
      if(unformatted)
        foreach(rel ${unformatted})
          string(APPEND violations "${rel}: differs from .clang-format (run ${CLANG_FORMAT} -i)\n")
        endforeach()
      else()
        string(APPEND violations "${CLANG_FORMAT} failed: ${err}\n")
      endif()
    endif()
  endif()
endif()

if(violations)
  message(FATAL_ERROR "conventions violated:\n${violations}")
endif()
message(STATUS "conventions: ok")
