# Shows that CheckConventions.cmake catches each fault it is there for: it
# runs the check over small trees written below WORK, a clean one that
# must pass and one per fault that must fail naming the fault.
# Run as: cmake -DSCRIPT=<CheckConventions.cmake> -DSTYLE=<.clang-format>
#         -DWORK=<scratch dir> [-DCLANG_FORMAT=clang-format-14] [-DKEEP=1]
#         -P CheckConventionsFixtures.cmake
# (KEEP leaves the trees in WORK for a look.)
cmake_minimum_required(VERSION 3.20)
if(NOT DEFINED CLANG_FORMAT)
  set(CLANG_FORMAT clang-format-14)
endif()

# The files of the clean tree, each formatted as .clang-format says.
set(clean_constants [=[
#pragma once

#include <bit>
#include <cstdint>

namespace rs {

constexpr double from_bits(uint64_t bits) { return std::bit_cast<double>(bits); }

// 2^-53 plus two ulps.
inline constexpr double kUnitRoundoff = from_bits(0x3CA0000000000002ull);

}  // namespace rs
]=])
set(clean_view [=[
#pragma once

#include <cstdint>

namespace rs {

struct View {
  double* data;
  int32_t ld;
  double* at(int32_t i, int32_t j) const { return data + i + j * ld; }
};

}  // namespace rs
]=])
set(clean_routine [=[
#pragma once

#include <cstdint>

namespace rs {

// Sums x[0..n-1].  The pattern 0x3CA0000000000002 named in a comment is
// no definition.  Statuses: kStatusOk.
int32_t sum(int32_t n, const double* x, double* s);

}  // namespace rs
]=])

set(failures "")

# Writes the clean tree to WORK/<name> and then the given extra file.
function(write_tree name extra_path extra_text)
  set(root "${WORK}/${name}")
  file(REMOVE_RECURSE "${root}")
  file(MAKE_DIRECTORY "${root}/src/common" "${root}/src/kernels")
  configure_file("${STYLE}" "${root}/.clang-format" COPYONLY)
  file(WRITE "${root}/src/common/constants.h" "${clean_constants}")
  file(WRITE "${root}/src/common/dense_view.h" "${clean_view}")
  file(WRITE "${root}/src/kernels/sum.h" "${clean_routine}")
  if(extra_path)
    file(WRITE "${root}/${extra_path}" "${extra_text}")
  endif()
endfunction()

# Runs the check over WORK/<name>; expect is "pass" or the text the
# failure must contain.
function(expect_check name expect)
  execute_process(COMMAND "${CMAKE_COMMAND}" "-DROOT=${WORK}/${name}"
                          "-DCLANG_FORMAT=${CLANG_FORMAT}" -P "${SCRIPT}"
                  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  string(REGEX REPLACE "[ \t\n]+" " " said "${out}${err}")
  if(expect STREQUAL "pass")
    if(NOT rc EQUAL 0)
      set(failures "${failures}${name}: the clean tree failed: ${said}\n" PARENT_SCOPE)
    endif()
  elseif(rc EQUAL 0)
    set(failures "${failures}${name}: the check passed a tree with the fault\n" PARENT_SCOPE)
  else()
    string(FIND "${said}" "${expect}" at)
    if(at LESS 0)
      set(failures "${failures}${name}: failed without naming the fault (\"${expect}\"): ${said}\n"
          PARENT_SCOPE)
    endif()
  endif()
endfunction()

write_tree(clean "" "")
expect_check(clean pass)

write_tree(pattern_twice "src/kernels/tuning.h" [=[
#pragma once

#include "common/constants.h"

namespace rs {

inline constexpr double kKernelEps = from_bits(0x3CA0000000000002ull);

}  // namespace rs
]=])
expect_check(pattern_twice "bit pattern 0x3CA0000000000002 defined more than once")

write_tree(pattern_alias "src/kernels/tuning.h" [=[
#pragma once

#include "common/constants.h"

namespace rs {

// The rounding unit (0x3CA0000000000002): an alias, no second definition.
inline constexpr double kKernelEps = kUnitRoundoff;

}  // namespace rs
]=])
expect_check(pattern_alias pass)

write_tree(single_pattern_twice "src/kernels/single.h" [=[
#pragma once

#include <bit>
#include <cstdint>

namespace rs {

inline constexpr float kA = std::bit_cast<float>(0x4F800000u);
inline constexpr float kB = from_bits32(0x4E6E6B28u);
inline constexpr float kC = from_bits32(0x4E6E6B28u);

}  // namespace rs
]=])
expect_check(single_pattern_twice "bit pattern 0x4E6E6B28 defined more than once")

write_tree(status_by_number "src/kernels/scan.h" [=[
#pragma once

#include <cstdint>

namespace rs {

// Scans x.  Statuses: 0; kStatusOutOfRange for n < 0.
int32_t scan(int32_t n, const double* x);

}  // namespace rs
]=])
expect_check(status_by_number "a status cited by number")

write_tree(local_at "src/kernels/copy.cpp" [=[
#include <cstdint>

namespace rs {

namespace {

inline int64_t at(int32_t r, int32_t c, int32_t ld) {
  return static_cast<int64_t>(r) + static_cast<int64_t>(c) * ld;
}

}  // namespace

void copy(int32_t n, const double* a, int32_t lda, double* b) {
  for (int32_t i = 0; i < n; ++i) b[i] = a[at(i, i, lda)];
}

}  // namespace rs
]=])
expect_check(local_at "src/kernels/copy.cpp: a local at() helper")

write_tree(local_at_lambda "src/kernels/mirror.cpp" [=[
#include <cstdint>

namespace rs {

void mirror(int32_t n, double* a, int32_t lda) {
  auto at = [a, lda](int32_t i, int32_t j) -> double& { return a[i + j * lda]; };
  for (int32_t j = 0; j < n; ++j)
    for (int32_t i = j + 1; i < n; ++i) at(i, j) = at(j, i);
}

}  // namespace rs
]=])
expect_check(local_at_lambda "src/kernels/mirror.cpp: a local at() helper")

write_tree(unformatted "src/kernels/loose.cpp" [=[
#include <cstdint>

namespace rs {
int32_t  twice( int32_t x ) { return 2*x; }
}  // namespace rs
]=])
expect_check(unformatted "src/kernels/loose.cpp: differs from .clang-format")

write_tree(unformatted_test "tests/kernels/loose_test.cpp" [=[
int main(){return 0;}
]=])
expect_check(unformatted_test "tests/kernels/loose_test.cpp: differs from .clang-format")

if(NOT KEEP)
  file(REMOVE_RECURSE "${WORK}")
endif()
if(failures)
  message(FATAL_ERROR "the conventions check missed a fault:\n${failures}")
endif()
message(STATUS "conventions check fixtures: ok")
