// Triangular matrix times matrix for small triangles, and the dispatch
// between it and the BLAS.
//
//   B := alpha * op(A) * B   (side 'L', A m by m)
//   B := alpha * B * op(A)   (side 'R', A n by n)
// with op(A) = A ('N') or A' ('T'), A upper ('U') or lower ('L'), unit
// ('U', diagonal not read) or non-unit ('N') diagonal, B m by n with leading
// dimension ldb; the letters as in the BLAS dtrmm.  Only the named triangle
// of A is read.  alpha = 0 sets B to zero without reading A or B.
//
// The BLAS's trmm has a fixed cost per call (packing set-up and argument
// checks) that dominates on the small triangles of recursive T factors and
// narrow block reflectors; trmm() computes those with trmm_small() and hands
// the rest to the BLAS, chosen by kTrmmSmallMaxOrder, kTrmmSmallLeftMaxWork
// (kTrmmSmallLeftMaxWorkAvx512 where the library runs BLIS's AVX-512 set)
// and kTrmmSmallRightMaxWork (kernels_tuning.h).  Both agree to rounding
// (the summation order differs).
// No workspace, no status.  Flops: m*m*n (side 'L') or m*n*n (side 'R').
#pragma once

#include <cstdint>

namespace rs {

void trmm(char side, char uplo, char transa, char diag, int32_t m, int32_t n, double alpha,
          const double* a, int32_t lda, double* b, int32_t ldb);

// The plain-loop product, for any size.
void trmm_small(char side, char uplo, char transa, char diag, int32_t m, int32_t n, double alpha,
                const double* a, int32_t lda, double* b, int32_t ldb);

}  // namespace rs
