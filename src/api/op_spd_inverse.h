// The inverse operations' input checker.
#pragma once

#include <cstdint>

namespace rs {

// check_symmetric_input: the checks of op_spd_inverse_checked on the n by n
// row-major array A, reported by status; nothing of A is written.  Any
// element whose top 16 bits are all ones (the host's missing value) gives
// kStatusMissingValue; then, with t = kPivotTolerance times the largest
// magnitude in A (a NaN never counts as the largest), the first pair
// A[i*n+j], A[j*n+i], j < i, whose difference exceeds t gives
// kStatusAsymmetric (a NaN difference passes); kStatusOk otherwise.
//   differences: out, set to 0, then 1 added for every pair that passes
//          with a non-zero difference (a NaN included).
int32_t check_symmetric_input(const double* a, int32_t n, int32_t* differences);

}  // namespace rs
