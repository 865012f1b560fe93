// Screening and power-of-two scaling of the general eigen driver's input.
#pragma once

#include <cstdint>

namespace rs {

// geneig_scale_exponent: false when the n by n matrix A (leading dimension
// lda) holds a NaN or an infinity; otherwise true with *exponent = e, an
// even number, such that 2^e * max|A(i, j)| lies in [1/4, 1) (e = 0 for a
// zero matrix).  With e even the scaling commutes with every operation of
// the solvers, square roots included (sqrt(4^k x) = 2^k sqrt(x)), so only
// the absolute thresholds see a difference: the result is what the
// unscaled computation gives on a matrix of moderate norm.
// Reads A only.  Flops: none (n^2 comparisons).
bool geneig_scale_exponent(int32_t n, const double* a, int32_t lda, int32_t* exponent);

// wr(k) := 2^e * wr(k), wi(k) := 2^e * wi(k) for k < n
// (matrix_scale_power_of_two on each; the matrix itself is scaled by
// matrix_scale_power_of_two too).
void geneig_scale_values(int32_t n, double* wr, double* wi, int32_t e);

}  // namespace rs
