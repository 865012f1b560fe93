// Sort of eigenpairs into the order the host receives: descending by real
// part, near-equal real parts by larger imaginary magnitude first, each
// complex-conjugate pair adjacent with its positive member first.
#pragma once

#include <cstdint>

#include "common/constants.h"

namespace rs {

// The caller zeroes the record, then fills it.
struct EigenSortRequest {
  int32_t reserved;
  int32_t count;           // n, the number of eigenpairs
  double* re;              // n real parts: the sort key, permuted in place
  double* im;              // n imaginary parts, permuted with re
  double* vectors;         // n vectors to permute to match, or null
  double* vectors_2;       // a second matrix permuted the same way, or null
  int32_t ld_2;            // leading dimension of vectors_2; below 1 leaves it alone
  int32_t ld;              // leading dimension of vectors; below 1 leaves it alone
  int32_t layout;          // 0: vector k is column k of a row-major array; else a run of n at k*ld
  int32_t layout_2;        // the same for vectors_2
  int32_t lo;              // first position of the range to sort
  int32_t hi;              // one past the last position
  int32_t stack_capacity;  // stack entries the quicksort may use (two per pending range)
  double* work_matrix;     // set while a matrix is permuted
  int32_t work_ld;
  int32_t work_layout;
  int32_t* index;  // n entries of scratch: 1-based original positions, negative if complex
  int32_t* stack;  // at least max(stack_capacity + 1, n) entries of scratch
};

// Separation below which two real parts (or imaginary magnitudes) tie:
// ten rounding units, about the rounding error of the computed values.
inline constexpr double kEigenSortTolerance = kTenUnitRoundoff;

// Sorts the entries lo..hi-1 by a quicksort with an explicit stack and
// straight-insertion passes, fixes the order of complex-conjugate pairs and
// permutes the vector matrices.  Near-equal values are ordered by the tie
// tolerance; afterwards every pair of the driver's layout (exact conjugates
// at driver positions o, o + 1, the positive one at o) stands adjacent with
// its positive member first, however small its imaginary part, so that its
// two vector columns keep the real and the imaginary part.
//   request: in/out, the record (zeroed, then filled by the caller): re, im
//          and the vector matrices are permuted in place, index and stack
//          are scratch, the work fields are set while a matrix is permuted.
// Returns kStatusOk; kStatusSortStack when the stack is exhausted (vectors
// untouched); kStatusRejected for a run of near-equal complex values of odd
// length 3 or more (vectors untouched).  Allocates nothing.
// Cost: O(n log n) comparisons for the values, O(n^2) index comparisons and
// at most n - 1 vector swaps of n elements for each matrix.
int32_t eigenpair_sort(EigenSortRequest* request);

}  // namespace rs
