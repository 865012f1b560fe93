// Triangular solve with a lower triangle transposed on the right, and the
// dispatch between the AVX2 register kernel and the BLAS.
//
//   B := alpha * B * inv(L')   (side 'R', uplo 'L', trans 'T', diag 'N')
// i.e. X * L' = alpha * B solved for X, with B m by n (leading dimension
// ldb) and L n by n lower triangular with non-unit diagonal (lda); the
// letters as in the BLAS dtrsm.  Only the lower triangle of L is read.
// alpha = 0 sets B to zero without reading L or B.
//
// The BLAS's trsm has a fixed cost per call of several microseconds, large
// against the solves of recursive Cholesky factors of a few hundred
// columns.  trsm() takes trsm_avx2() when the processor has AVX2 with FMA,
// the letters are 'R', 'L', 'T', 'N' and m <= kTrsmSmallMaxRows,
// n <= kTrsmSmallMaxOrder (kernels_tuning.h); any other call goes to the
// BLAS.  The two agree to rounding.
//
// trsm_avx2() solves column blocks of nt_tile::kTileCols columns in turn:
// each register tile of a block is first brought up to date against the
// finished columns, X(:, J) := alpha * B(:, J) - X(:, 0:j0) * L(J, 0:j0)',
// most of the flops, and then solved in registers with the diagonal block,
// dividing by the diagonal entries.  Row tiles are independent, so X is
// written in place.  It may be called only when cpu_has_avx2_fma() is true.
// No workspace, no status.  Flops: m*n*n.
#pragma once

#include <cstdint>

namespace rs {

void trsm(char side, char uplo, char transa, char diag, int32_t m, int32_t n, double alpha,
          const double* a, int32_t lda, double* b, int32_t ldb);

// Side 'R', uplo 'L', trans 'T', diag 'N' only.
void trsm_avx2(int32_t m, int32_t n, double alpha, const double* a, int32_t lda, double* b,
               int32_t ldb);

}  // namespace rs
