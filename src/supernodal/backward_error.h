// Normwise backward error of a solution of a sparse system stored by rows.
#pragma once

#include <cstdint>

namespace rs {

// csr_backward_error: A is n rows in compressed-row form (rowptr n + 1
// absolute offsets, colidx, values); x is read at x[incx * column].
// Per row i: r_i = |sum_k a_ik x[incx * colidx_k] - b_i| (accumulated from
// -b_i) and s_i = sum_k |a_ik| (an empty row: r_i = |b_i|, s_i = 0).  With
// B = max |b_i|, X = max |x[i]| over the first n elements of x (whatever
// incx), S = max s_i and R = max r_i, returns R / (B + S X) when B is not 0
// and 0 when B = 0.  A NaN among the entries carries through every maximum,
// so a NaN anywhere gives a NaN result (a NaN B counts as not 0).
// Flops: about 3 per stored entry.
double csr_backward_error(int32_t n, const int32_t* rowptr, const int32_t* colidx,
                          const double* values, const double* x, int32_t incx, const double* b);

}  // namespace rs
