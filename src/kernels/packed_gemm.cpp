// C := alpha * op(A) * op(B) + beta * C on packed operands (see packed_gemm.h).
#include "kernels/packed_gemm.h"

#include <algorithm>
#include <cstdlib>

#include "common/blas.h"
#include "common/blas_kernel_set.h"
#include "common/cpu_features.h"
#include "common/dense_view.h"
#include "common/letters.h"
#include "kernels/gemm_nt_tile.h"
#include "kernels/kernels_tuning.h"

namespace rs {

namespace {

using nt_tile::kTileCols;
using nt_tile::kTileRows;

static_assert(kPackedGemmMc % kTileRows == 0 && kPackedGemmNc % kTileCols == 0);

// op(A)(i0:i0+mb, l0:l0+kb) into slivers of kTileRows rows: entry (r, l) of
// sliver s at dst[s * kTileRows * kb + l * kTileRows + r].  Rows past mb in
// the last sliver are not written (the tiles there are masked).
void pack_a(bool trans, const double* a, int32_t lda, int32_t i0, int32_t l0, int32_t mb,
            int32_t kb, double* dst) {
  for (int32_t s0 = 0; s0 < mb; s0 += kTileRows) {
    const int32_t rows = std::min(kTileRows, mb - s0);
    double* d = dst + int64_t{s0} * kb;
    if (!trans) {
      // op(A)(i, l) = A(i, l): column l of the sliver is contiguous in A
      const double* src = a + cm_offset(i0 + s0, l0, lda);
      for (int32_t l = 0; l < kb; ++l) {
        const double* col = src + int64_t{l} * lda;
        double* dl = d + int64_t{l} * kTileRows;
        for (int32_t r = 0; r < rows; ++r) dl[r] = col[r];
      }
    } else {
      // op(A)(i, l) = A(l, i): row r of the sliver is column i0+s0+r of A
      for (int32_t r = 0; r < rows; ++r) {
        const double* col = a + cm_offset(l0, i0 + s0 + r, lda);
        for (int32_t l = 0; l < kb; ++l) d[int64_t{l} * kTileRows + r] = col[l];
      }
    }
  }
}

// op(B)(l0:l0+kb, j0:j0+nb) into slivers of kTileCols columns: entry (l, c)
// of sliver s at dst[s * kTileCols * kb + l * kTileCols + c].
void pack_b(bool trans, const double* b, int32_t ldb, int32_t l0, int32_t j0, int32_t kb,
            int32_t nb, double* dst) {
  for (int32_t s0 = 0; s0 < nb; s0 += kTileCols) {
    const int32_t cols = std::min(kTileCols, nb - s0);
    double* d = dst + int64_t{s0} * kb;
    if (!trans) {
      // op(B)(l, j) = B(l, j): column c of the sliver is contiguous in B
      for (int32_t c = 0; c < cols; ++c) {
        const double* col = b + cm_offset(l0, j0 + s0 + c, ldb);
        for (int32_t l = 0; l < kb; ++l) d[int64_t{l} * kTileCols + c] = col[l];
      }
    } else {
      // op(B)(l, j) = B(j, l): row l of the sliver is contiguous in B
      const double* src = b + cm_offset(j0 + s0, l0, ldb);
      for (int32_t l = 0; l < kb; ++l) {
        const double* col = src + int64_t{l} * ldb;
        double* dl = d + int64_t{l} * kTileCols;
        for (int32_t c = 0; c < cols; ++c) dl[c] = col[c];
      }
    }
  }
}

// acc := the product of a full sliver of each copy (kTileRows by kb times
// kb by kTileCols), the inner loop unrolled four times.
RS_TARGET_AVX2 inline void full_tile_product(int32_t kb, const double* pa, const double* pb,
                                             __m256d (&acc)[3][4]) {
#pragma GCC unroll 4
  for (int j = 0; j < 4; ++j)
#pragma GCC unroll 4
    for (int v = 0; v < 3; ++v) acc[v][j] = _mm256_setzero_pd();
#pragma GCC unroll 4
  for (int32_t l = 0; l < kb; ++l) {
    const __m256d a0 = _mm256_load_pd(pa);
    const __m256d a1 = _mm256_load_pd(pa + 4);
    const __m256d a2 = _mm256_load_pd(pa + 8);
#pragma GCC unroll 4
    for (int j = 0; j < 4; ++j) {
      const __m256d bj = _mm256_broadcast_sd(pb + j);
      acc[0][j] = _mm256_fmadd_pd(a0, bj, acc[0][j]);
      acc[1][j] = _mm256_fmadd_pd(a1, bj, acc[1][j]);
      acc[2][j] = _mm256_fmadd_pd(a2, bj, acc[2][j]);
    }
    pa += kTileRows;
    pb += kTileCols;
  }
}

// One tile of C from a sliver of each copy: the inner product in
// registers, then beta * C + alpha * it.
struct PackedTile {
  template <int MV, int NR, bool MASK>
  RS_TARGET_AVX2 static void run(int32_t rows, int32_t kb, double alpha, const double* pa,
                                 const double* pb, double beta, double* c, int32_t ldc) {
    const __m256i mask = nt_tile::tail_mask<MV>(rows);
    __m256d acc[MV][NR];
    if constexpr (MV == 3 && NR == 4 && !MASK) {
      full_tile_product(kb, pa, pb, acc);
    } else {
      nt_tile::accumulate<MV, NR, MASK>(kb, pa, kTileRows, pb, kTileCols, mask, acc);
    }
    nt_tile::combine<MV, NR, MASK>(alpha, beta, c, ldc, mask, acc);
    nt_tile::store_tile<MV, NR, MASK>(c, ldc, mask, acc);
  }
};

// C := beta * C (C not read when beta = 0).
void scale_c(int32_t m, int32_t n, double beta, double* c, int32_t ldc) {
  if (beta == 1.0) return;
  for (int32_t j = 0; j < n; ++j) {
    double* cj = c + cm_offset(0, j, ldc);
    if (beta == 0.0) {
      std::fill(cj, cj + m, 0.0);
    } else {
      for (int32_t i = 0; i < m; ++i) cj[i] *= beta;
    }
  }
}

}  // namespace

RS_TARGET_AVX2 void gemm_packed_avx2(char transa, char transb, int32_t m, int32_t n, int32_t k,
                                     double alpha, const double* a, int32_t lda, const double* b,
                                     int32_t ldb, double beta, double* c, int32_t ldc,
                                     double* work) {
  if (m <= 0 || n <= 0) return;
  if (alpha == 0.0 || k <= 0) {
    scale_c(m, n, beta, c, ldc);
    return;
  }
  const bool ta = transa != kNoTrans;
  const bool tb = transb != kNoTrans;
  // The copies of op(A) and op(B) of the current blocks.
  double* const pa = work;
  double* const pb = work + int64_t{kPackedGemmKc} * kPackedGemmMc;
  for (int32_t j0 = 0; j0 < n; j0 += kPackedGemmNc) {
    const int32_t nb = std::min(kPackedGemmNc, n - j0);
    for (int32_t l0 = 0; l0 < k; l0 += kPackedGemmKc) {
      const int32_t kb = std::min(kPackedGemmKc, k - l0);
      const double bl = l0 == 0 ? beta : 1.0;
      pack_b(tb, b, ldb, l0, j0, kb, nb, pb);
      for (int32_t i0 = 0; i0 < m; i0 += kPackedGemmMc) {
        const int32_t mb = std::min(kPackedGemmMc, m - i0);
        pack_a(ta, a, lda, i0, l0, mb, kb, pa);
        // C(i0:i0+mb, j0:j0+nb) := alpha * op(A)(block) * op(B)(block) + bl * C(block),
        // a column sliver of the op(B) copy held in the first-level cache while
        // the row slivers of the op(A) copy stream past it from the second
        for (int32_t q = 0; q < nb; q += kTileCols) {
          const int32_t cols = std::min(kTileCols, nb - q);
          const double* bq = pb + int64_t{q} * kb;
          for (int32_t p = 0; p < mb; p += kTileRows) {
            const int32_t rows = std::min(kTileRows, mb - p);
            nt_tile::by_shape<PackedTile>(rows, cols, kb, alpha, pa + int64_t{p} * kb, bq, bl,
                                          c + cm_offset(i0 + p, j0 + q, ldc), ldc);
          }
        }
      }
    }
  }
}

void gemm(char transa, char transb, int32_t m, int32_t n, int32_t k, double alpha, const double* a,
          int32_t lda, const double* b, int32_t ldb, double beta, double* c, int32_t ldc) {
  if (k >= kPackedGemmMinDepth && k <= kPackedGemmMaxDepth && m >= kPackedGemmMinOrder &&
      n >= kPackedGemmMinOrder && cpu_has_avx2_fma() &&
      blas_kernel_set() != BlasKernelSet::kAvx512) {
    // The copies are made per call (a small cost against at least
    // 2 * kPackedGemmMinOrder^2 * kPackedGemmMinDepth flops); without the
    // memory the BLAS does the product.
    void* work = std::aligned_alloc(kPackedGemmWorkAlign, kPackedGemmWorkBytes);
    if (work != nullptr) {
      gemm_packed_avx2(transa, transb, m, n, k, alpha, a, lda, b, ldb, beta, c, ldc,
                       static_cast<double*>(work));
      std::free(work);
      return;
    }
  }
  // C := alpha * op(A) * op(B) + beta * C
  blas::dgemm(transa, transb, m, n, k, alpha, a, lda, b, ldb, beta, c, ldc);
}

}  // namespace rs
