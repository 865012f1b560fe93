// Matrix times vector without transposition for small matrices, and the
// dispatch between the AVX2 kernel and the BLAS.
//
//   y := alpha * A * x + beta * y   (trans 'N'; 'T': y := alpha * A' * x + beta * y)
// with A m by n (leading dimension lda), x and y with strides incx and incy
// (negative strides as in the BLAS: the vector starts at the far end); the
// letters as in the BLAS dgemv.  m = 0 or n = 0 leaves y alone; beta = 0
// writes y without reading it; alpha = 0 leaves A and x unread.
//
// The BLAS's gemv costs a fraction of a microsecond per call beyond its
// work, comparable to the work of the matrix-vector products of the
// left-looking Cholesky sweep (at most kCholRecursiveBase square).  gemv()
// takes gemv_n_avx2() when the processor has AVX2 with FMA, the letter is
// 'N', incy = 1 and m * n <= kGemvSmallMaxWork (kernels_tuning.h); any
// other call goes to the BLAS.  The two agree to rounding.
//
// gemv_n_avx2() takes sixteen rows of y at a time (then four, then a
// masked remainder), accumulating the columns of A in registers (even and
// odd columns apart) and combining with y once.  Any incy is served, 1 in
// registers.  It may be called only when cpu_has_avx2_fma() is true.
// No workspace, no status.  Flops: 2*m*n.
#pragma once

#include <cstdint>

namespace rs {

void gemv(char trans, int32_t m, int32_t n, double alpha, const double* a, int32_t lda,
          const double* x, int32_t incx, double beta, double* y, int32_t incy);

// trans 'N' only.
void gemv_n_avx2(int32_t m, int32_t n, double alpha, const double* a, int32_t lda, const double* x,
                 int32_t incx, double beta, double* y, int32_t incy);

}  // namespace rs
