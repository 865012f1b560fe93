// Symmetric matrix times vector, lower triangle stored.
//
//   y := alpha * A * x
// with A symmetric n by n, only its lower triangle (with the diagonal) read,
// column-major with leading dimension lda; x and y contiguous vectors of n
// entries, y not read (the BLAS dsymv with beta = 0 and unit increments).
// alpha = 0 sets y to zero without reading A or x.  n <= 0 does nothing.
//
// The tridiagonal reduction spends half its flops here, bound by the speed
// at which the trailing triangle streams from cache.  symv_lower() runs the
// AVX2 body on processors that have it (cpu_has_avx2_fma()) and the BLAS
// otherwise; the two agree to rounding (the summation order differs).
// No workspace, no status.  Flops: 2n^2.
#pragma once

#include <cstdint>

namespace rs {

void symv_lower(int32_t n, double alpha, const double* a, int32_t lda, const double* x, double* y);

// The AVX2 body, for processors with AVX2 and fused multiply-add only.
void symv_lower_avx2(int32_t n, double alpha, const double* a, int32_t lda, const double* x,
                     double* y);

}  // namespace rs
