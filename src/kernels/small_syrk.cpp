// Lower symmetric rank-k update in AVX2 register tiles (see small_syrk.h).
#include "kernels/small_syrk.h"

#include "common/blas.h"
#include "common/blas_kernel_set.h"
#include "common/cpu_features.h"
#include "common/dense_view.h"
#include "common/letters.h"
#include "kernels/gemm_nt_tile.h"
#include "kernels/kernels_tuning.h"
#include "kernels/small_gemm_nt.h"

namespace rs {

namespace {

using nt_tile::kTileCols;
using nt_tile::kTileRows;

// The tile whose first row is on the diagonal: computed whole, stored only
// at (r, j) with r >= j.
struct DiagonalTile {
  template <int MV, int NR, bool MASK>
  RS_TARGET_AVX2 static void run(int32_t rows, int32_t k, double alpha, const double* a,
                                 int32_t lda, double beta, double* c, int32_t ldc) {
    const __m256i mask = nt_tile::tail_mask<MV>(rows);
    __m256d acc[MV][NR];
    nt_tile::accumulate<MV, NR, MASK>(k, a, lda, a, lda, mask, acc);
    alignas(32) double t[NR][4 * MV];
#pragma GCC unroll 4
    for (int j = 0; j < NR; ++j)
#pragma GCC unroll 4
      for (int v = 0; v < MV; ++v) _mm256_store_pd(&t[j][4 * v], acc[v][j]);
    for (int32_t j = 0; j < NR; ++j) {
      double* cj = c + cm_offset(0, j, ldc);
      for (int32_t r = j; r < rows; ++r) {
        const double p = alpha * t[j][r];
        cj[r] = beta == 0.0 ? p : (beta == 1.0 ? cj[r] + p : beta * cj[r] + p);
      }
    }
  }
};

}  // namespace

RS_TARGET_AVX2 void syrk_avx2(int32_t n, int32_t k, double alpha, const double* a, int32_t lda,
                              double beta, double* c, int32_t ldc) {
  if (n <= 0) return;
  if (alpha == 0.0 || k <= 0) {
    // C := beta * C on the lower triangle
    if (beta == 1.0) return;
    for (int32_t j = 0; j < n; ++j) {
      double* cj = c + cm_offset(0, j, ldc);
      for (int32_t i = j; i < n; ++i) cj[i] = beta == 0.0 ? 0.0 : beta * cj[i];
    }
    return;
  }
  // Row panels outermost (the panel's rows of A stay in the first-level
  // cache): the part left of the diagonal as a rectangle, then the column
  // blocks the panel's rows cross, each as a tile whose first row is on the
  // diagonal.
  for (int32_t i0 = 0; i0 < n; i0 += kTileRows) {
    const int32_t end = n - i0 < kTileRows ? n : i0 + kTileRows;
    // C(i0:end, 0:i0) := alpha * A(i0:end, :) * A(0:i0, :)' + beta * C(i0:end, 0:i0)
    if (i0 > 0) gemm_nt_avx2(end - i0, i0, k, alpha, a + i0, lda, a, lda, beta, c + i0, ldc);
    for (int32_t j0 = i0; j0 < end; j0 += kTileCols) {
      const int32_t cols = end - j0 < kTileCols ? end - j0 : kTileCols;
      nt_tile::by_shape<DiagonalTile>(end - j0, cols, k, alpha, a + j0, lda, beta,
                                      c + cm_offset(j0, j0, ldc), ldc);
    }
  }
}

bool syrk_takes_avx2_body(int32_t n, int32_t k) {
  if (!cpu_has_avx2_fma()) return false;
  if (blas_kernel_set() == BlasKernelSet::kAvx512)
    return n <= kSyrkSmallMaxOrderAvx512 && k <= kSyrkSmallMaxDepthAvx512;
  return n <= kSyrkSmallMaxOrder && k <= kSyrkSmallMaxDepth;
}

void syrk(char uplo, char trans, int32_t n, int32_t k, double alpha, const double* a, int32_t lda,
          double beta, double* c, int32_t ldc) {
  if (uplo == kLower && trans == kNoTrans && syrk_takes_avx2_body(n, k)) {
    syrk_avx2(n, k, alpha, a, lda, beta, c, ldc);
    return;
  }
  // C := alpha * A * A' + beta * C (or alpha * A' * A + beta * C)
  blas::dsyrk(uplo, trans, n, k, alpha, a, lda, beta, c, ldc);
}

}  // namespace rs
