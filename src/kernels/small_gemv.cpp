// Small matrix times vector in AVX2 registers (see small_gemv.h).
#include "kernels/small_gemv.h"

#include "common/blas.h"
#include "common/cpu_features.h"
#include "common/letters.h"
#include "kernels/gemm_nt_tile.h"
#include "kernels/kernels_tuning.h"

namespace rs {

namespace {

// Rows i0 .. i0 + 4*MV - 1 of y (fewer in the last vector when MASK, `rows`
// in all): y(rows) := alpha * A(rows, :) * x + beta * y(rows), y contiguous
// when incy = 1, else written through a spill.
template <int MV, bool MASK>
RS_TARGET_AVX2 inline void rows_block(int32_t rows, int32_t n, double alpha, const double* a,
                                      int32_t lda, const double* x, int64_t incx, double beta,
                                      double* y, int64_t incy) {
  // Only the last vector of a MASK block loads and stores through this mask; the other vectors are
  // full.
  const __m256i mask = nt_tile::tail_mask<MV>(rows);
  // Two sums per vector keep the two fused multiply-adds of a column pair independent, so neither
  // waits for the other's result.
  __m256d even[MV], odd[MV];
#pragma GCC unroll 4
  for (int v = 0; v < MV; ++v) {
    even[v] = _mm256_setzero_pd();
    odd[v] = _mm256_setzero_pd();
  }
  // Widened to 64 bits so that the column offset j * sa cannot overflow 32-bit arithmetic.
  const int64_t sa = lda;
  int32_t j = 0;
  for (; j + 1 < n; j += 2) {
    const double* a0 = a + j * sa;
    const double* a1 = a0 + sa;
    const __m256d x0 = _mm256_broadcast_sd(x + j * incx);
    const __m256d x1 = _mm256_broadcast_sd(x + (j + 1) * incx);
#pragma GCC unroll 4
    for (int v = 0; v < MV; ++v) {
      even[v] = _mm256_fmadd_pd(nt_tile::load(MASK && v == MV - 1, a0 + 4 * v, mask), x0, even[v]);
      odd[v] = _mm256_fmadd_pd(nt_tile::load(MASK && v == MV - 1, a1 + 4 * v, mask), x1, odd[v]);
    }
  }
  // An odd n leaves one column, added to the even sums: n = 5 pairs columns 0 to 3 above and takes
  // column 4 here.
  if (j < n) {
    const double* a0 = a + j * sa;
    const __m256d x0 = _mm256_broadcast_sd(x + j * incx);
#pragma GCC unroll 4
    for (int v = 0; v < MV; ++v)
      even[v] = _mm256_fmadd_pd(nt_tile::load(MASK && v == MV - 1, a0 + 4 * v, mask), x0, even[v]);
  }
  // alpha and beta enter once per block, after all columns are summed, so y is read at most once
  // and written once per element.
  const __m256d va = _mm256_set1_pd(alpha);
  const __m256d vb = _mm256_set1_pd(beta);
#pragma GCC unroll 4
  for (int v = 0; v < MV; ++v) {
    const __m256d r = _mm256_mul_pd(va, _mm256_add_pd(even[v], odd[v]));
    if (incy == 1) {
      __m256d out = r;
      // With beta = 0 the load is skipped, not multiplied by zero, since a NaN or infinity in y
      // would otherwise reach the result.
      if (beta != 0.0) {
        const __m256d yv = nt_tile::load(MASK && v == MV - 1, y + 4 * v, mask);
        out = beta == 1.0 ? _mm256_add_pd(yv, r) : _mm256_fmadd_pd(vb, yv, r);
      }
      nt_tile::store(MASK && v == MV - 1, y + 4 * v, mask, out);
    } else {
      alignas(32) double t[4];
      _mm256_store_pd(t, r);
      // Limits the scalar writes to rows that exist: rows = 3 gives 3 lanes, while rows = 16 gives
      // 4 for every v.
      const int32_t lanes = rows - 4 * v < 4 ? rows - 4 * v : 4;
      for (int32_t q = 0; q < lanes; ++q) {
        double& yq = y[(4 * v + q) * incy];
        yq = beta == 0.0 ? t[q] : (beta == 1.0 ? yq + t[q] : beta * yq + t[q]);
      }
    }
  }
}

}  // namespace

RS_TARGET_AVX2 void gemv_n_avx2(int32_t m, int32_t n, double alpha, const double* a, int32_t lda,
                                const double* x, int32_t incx, double beta, double* y,
                                int32_t incy) {
  if (m <= 0 || n <= 0) return;
  const int64_t ix = incx, iy = incy;
  // Negative strides: the vectors start at their far end.
  const double* xs = ix < 0 ? x - (int64_t{n} - 1) * ix : x;
  // For m = 3 and iy = -2, ys is y + 4, and rows 0, 1, 2 land on y[4], y[2], y[0].
  double* ys = iy < 0 ? y - (int64_t{m} - 1) * iy : y;
  if (alpha == 0.0) {
    // y := beta * y
    if (beta == 1.0) return;
    for (int32_t i = 0; i < m; ++i) ys[i * iy] = beta == 0.0 ? 0.0 : beta * ys[i * iy];
    return;
  }
  int32_t i = 0;
  // Each block passes over all n columns for its own rows of y. For m = 23 the split is one block
  // of 16, one of 4 and a masked one of 3.
  for (; i + 16 <= m; i += 16)
    rows_block<4, false>(16, n, alpha, a + i, lda, xs, ix, beta, ys + i * iy, iy);
  for (; i + 4 <= m; i += 4)
    rows_block<1, false>(4, n, alpha, a + i, lda, xs, ix, beta, ys + i * iy, iy);
  if (i < m) rows_block<1, true>(m - i, n, alpha, a + i, lda, xs, ix, beta, ys + i * iy, iy);
}

void gemv(char trans, int32_t m, int32_t n, double alpha, const double* a, int32_t lda,
          const double* x, int32_t incx, double beta, double* y, int32_t incy) {
  // The product is formed in 64 bits, so large dimensions cannot wrap around and pass the size
  // test.
  if (trans == kNoTrans && incy == 1 && int64_t{m} * n <= kGemvSmallMaxWork && cpu_has_avx2_fma()) {
    gemv_n_avx2(m, n, alpha, a, lda, x, incx, beta, y, incy);
    return;
  }
  // y := alpha * A * x + beta * y (or alpha * A' * x + beta * y)
  blas::dgemv(trans, m, n, alpha, a, lda, x, incx, beta, y, incy);
}

}  // namespace rs
