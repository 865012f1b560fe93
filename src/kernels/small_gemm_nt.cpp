// C := alpha * A * B' + beta * C in AVX2 register tiles (see small_gemm_nt.h).
#include "kernels/small_gemm_nt.h"

#include "common/dense_view.h"
#include "kernels/gemm_nt_tile.h"

namespace rs {

namespace {

using nt_tile::kTileCols;
using nt_tile::kTileRows;

// One tile of C: the inner product in registers, then beta * C + alpha * it.
struct GemmTile {
  template <int MV, int NR, bool MASK>
  RS_TARGET_AVX2 static void run(int32_t rows, int32_t k, double alpha, const double* a,
                                 int32_t lda, const double* b, int32_t ldb, double beta, double* c,
                                 int32_t ldc) {
    const __m256i mask = nt_tile::tail_mask<MV>(rows);
    __m256d acc[MV][NR];
    nt_tile::accumulate<MV, NR, MASK>(k, a, lda, b, ldb, mask, acc);
    nt_tile::combine<MV, NR, MASK>(alpha, beta, c, ldc, mask, acc);
    nt_tile::store_tile<MV, NR, MASK>(c, ldc, mask, acc);
  }
};

}  // namespace

RS_TARGET_AVX2 void gemm_nt_avx2(int32_t m, int32_t n, int32_t k, double alpha, const double* a,
                                 int32_t lda, const double* b, int32_t ldb, double beta, double* c,
                                 int32_t ldc) {
  if (m <= 0 || n <= 0) return;
  if (alpha == 0.0) k = 0;  // C := beta * C, A and B not read
  // Row panels outermost: the panel's rows of A stay in the first-level
  // cache while the columns of B' stream past them.
  for (int32_t i0 = 0; i0 < m; i0 += kTileRows) {
    const int32_t rows = m - i0 < kTileRows ? m - i0 : kTileRows;
    for (int32_t j0 = 0; j0 < n; j0 += kTileCols) {
      const int32_t cols = n - j0 < kTileCols ? n - j0 : kTileCols;
      nt_tile::by_shape<GemmTile>(rows, cols, k, alpha, a + i0, lda, b + j0, ldb, beta,
                                  c + cm_offset(i0, j0, ldc), ldc);
    }
  }
}

}  // namespace rs
