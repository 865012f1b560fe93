// Right-side solve with L' in AVX2 register tiles (see small_trsm.h).
#include "kernels/small_trsm.h"

#include "common/blas.h"
#include "common/cpu_features.h"
#include "common/dense_view.h"
#include "common/letters.h"
#include "kernels/gemm_nt_tile.h"
#include "kernels/kernels_tuning.h"

namespace rs {

namespace {

using nt_tile::kTileCols;
using nt_tile::kTileRows;

// Rows of one tile of the column block starting at column j0 (b and l at
// row and column j0 of B's tile and of L): the update against the j0
// finished columns, then the solve with L(j0:j0+NR, j0:j0+NR).
struct SolveTile {
  template <int MV, int NR, bool MASK>
  RS_TARGET_AVX2 static void run(int32_t rows, int32_t j0, double alpha, const double* l,
                                 int32_t lda, double* b, int32_t ldb) {
    const __m256i mask = nt_tile::tail_mask<MV>(rows);
    __m256d x[MV][NR];
    // x := X(tile, 0:j0) * L(j0:j0+NR, 0:j0)'
    nt_tile::accumulate<MV, NR, MASK>(j0, b - int64_t{j0} * ldb, ldb, l - int64_t{j0} * lda, lda,
                                      mask, x);
    // x := alpha * B(tile, j0:j0+NR) - x
    nt_tile::combine<MV, NR, MASK>(-1.0, alpha, b, ldb, mask, x);
#pragma GCC unroll 4
    for (int j = 0; j < NR; ++j) {
      // x(:, j) := (x(:, j) - sum over c < j of x(:, c) * L(j0+j, j0+c)) / L(j0+j, j0+j)
#pragma GCC unroll 4
      for (int c = 0; c < j; ++c) {
        const __m256d lj = _mm256_broadcast_sd(l + j + int64_t{c} * lda);
#pragma GCC unroll 4
        for (int v = 0; v < MV; ++v) x[v][j] = _mm256_fnmadd_pd(x[v][c], lj, x[v][j]);
      }
      const __m256d d = _mm256_broadcast_sd(l + j + int64_t{j} * lda);
#pragma GCC unroll 4
      for (int v = 0; v < MV; ++v) x[v][j] = _mm256_div_pd(x[v][j], d);
    }
    nt_tile::store_tile<MV, NR, MASK>(b, ldb, mask, x);
  }
};

}  // namespace

RS_TARGET_AVX2 void trsm_avx2(int32_t m, int32_t n, double alpha, const double* a, int32_t lda,
                              double* b, int32_t ldb) {
  if (m <= 0 || n <= 0) return;
  if (alpha == 0.0) {
    for (int32_t j = 0; j < n; ++j)
      for (int32_t i = 0; i < m; ++i) b[cm_offset(i, j, ldb)] = 0.0;
    return;
  }
  // Row panels are independent; within one, the column blocks in order,
  // the panel's finished columns staying in the first-level cache.
  for (int32_t i0 = 0; i0 < m; i0 += kTileRows) {
    const int32_t rows = m - i0 < kTileRows ? m - i0 : kTileRows;
    for (int32_t j0 = 0; j0 < n; j0 += kTileCols) {
      const int32_t cols = n - j0 < kTileCols ? n - j0 : kTileCols;
      nt_tile::by_shape<SolveTile>(rows, cols, j0, alpha, a + cm_offset(j0, j0, lda), lda,
                                   b + cm_offset(i0, j0, ldb), ldb);
    }
  }
}

void trsm(char side, char uplo, char transa, char diag, int32_t m, int32_t n, double alpha,
          const double* a, int32_t lda, double* b, int32_t ldb) {
  if (side == kRight && uplo == kLower && transa == kTrans && diag == 'N' &&
      m <= kTrsmSmallMaxRows && n <= kTrsmSmallMaxOrder && cpu_has_avx2_fma()) {
    trsm_avx2(m, n, alpha, a, lda, b, ldb);
    return;
  }
  // B := alpha * op(A)^-1 * B (side 'L') or alpha * B * op(A)^-1 (side 'R')
  blas::dtrsm(side, uplo, transa, diag, m, n, alpha, a, lda, b, ldb);
}

}  // namespace rs
