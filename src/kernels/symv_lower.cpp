// Symmetric matrix-vector product from the lower triangle (see
// symv_lower.h).
#include "kernels/symv_lower.h"

#include <immintrin.h>

#include "common/blas.h"
#include "common/cpu_features.h"
#include "common/dense_view.h"

namespace rs {

namespace {

// Sum of the four lanes, in the order (0 + 1) + (2 + 3).
__attribute__((target("avx2,fma"))) inline double lane_sum(__m256d v) {
  alignas(32) double s[4];
  _mm256_store_pd(s, v);
  return (s[0] + s[1]) + (s[2] + s[3]);
}

// One column j of the lower triangle: its diagonal entry and the entries
// below it, each used twice (y(i) += A(i, j) * alpha x(j) and
// y(j) += alpha * A(i, j) * x(i)).
inline void single_column(int32_t n, int32_t j, double alpha, const double* col, const double* x,
                          double* y) {
  const double xj = alpha * x[j];
  double t = 0.0;
  y[j] += col[j] * xj;
  for (int32_t i = j + 1; i < n; ++i) {
    y[i] += col[i] * xj;
    t += col[i] * x[i];
  }
  y[j] += alpha * t;
}

}  // namespace

// Four columns j .. j+3 at a time: the 4 by 4 triangle on the diagonal in
// scalars, then the rows below it four at a time, each row block of the four
// columns read once for both of its uses (the update of y and the four dot
// products with x).
__attribute__((target("avx2,fma"))) void symv_lower_avx2(int32_t n, double alpha, const double* a,
                                                         int32_t lda, const double* x, double* y) {
  if (n <= 0) return;
  for (int32_t i = 0; i < n; ++i) y[i] = 0.0;
  if (alpha == 0.0) return;
  int32_t j = 0;
  for (; j + 4 <= n; j += 4) {
    const double* c0 = a + cm_offset(0, j, lda);
    const double* c1 = c0 + lda;
    const double* c2 = c1 + lda;
    const double* c3 = c2 + lda;
    const double x0 = alpha * x[j], x1 = alpha * x[j + 1];
    const double x2 = alpha * x[j + 2], x3 = alpha * x[j + 3];
    // The diagonal block: entries (j+p, j+q) with p >= q.
    double t0 = 0.0, t1 = 0.0, t2 = 0.0;
    y[j] += c0[j] * x0;
    y[j + 1] += c0[j + 1] * x0 + c1[j + 1] * x1;
    t0 += c0[j + 1] * x[j + 1];
    y[j + 2] += (c0[j + 2] * x0 + c1[j + 2] * x1) + c2[j + 2] * x2;
    t0 += c0[j + 2] * x[j + 2];
    t1 += c1[j + 2] * x[j + 2];
    y[j + 3] += (c0[j + 3] * x0 + c1[j + 3] * x1) + (c2[j + 3] * x2 + c3[j + 3] * x3);
    t0 += c0[j + 3] * x[j + 3];
    t1 += c1[j + 3] * x[j + 3];
    t2 += c2[j + 3] * x[j + 3];
    // The rows below.
    const __m256d X0 = _mm256_set1_pd(x0), X1 = _mm256_set1_pd(x1);
    const __m256d X2 = _mm256_set1_pd(x2), X3 = _mm256_set1_pd(x3);
    __m256d s0 = _mm256_setzero_pd(), s1 = s0, s2 = s0, s3 = s0;
    int32_t i = j + 4;
    for (; i + 4 <= n; i += 4) {
      const __m256d xv = _mm256_loadu_pd(x + i);
      const __m256d a0 = _mm256_loadu_pd(c0 + i);
      const __m256d a1 = _mm256_loadu_pd(c1 + i);
      const __m256d a2 = _mm256_loadu_pd(c2 + i);
      const __m256d a3 = _mm256_loadu_pd(c3 + i);
      __m256d yv = _mm256_loadu_pd(y + i);
      yv = _mm256_fmadd_pd(a0, X0, yv);
      yv = _mm256_fmadd_pd(a1, X1, yv);
      yv = _mm256_fmadd_pd(a2, X2, yv);
      yv = _mm256_fmadd_pd(a3, X3, yv);
      _mm256_storeu_pd(y + i, yv);
      s0 = _mm256_fmadd_pd(a0, xv, s0);
      s1 = _mm256_fmadd_pd(a1, xv, s1);
      s2 = _mm256_fmadd_pd(a2, xv, s2);
      s3 = _mm256_fmadd_pd(a3, xv, s3);
    }
    double u0 = lane_sum(s0), u1 = lane_sum(s1), u2 = lane_sum(s2), u3 = lane_sum(s3);
    for (; i < n; ++i) {
      const double xi = x[i];
      y[i] += (c0[i] * x0 + c1[i] * x1) + (c2[i] * x2 + c3[i] * x3);
      u0 += c0[i] * xi;
      u1 += c1[i] * xi;
      u2 += c2[i] * xi;
      u3 += c3[i] * xi;
    }
    y[j] += alpha * (t0 + u0);
    y[j + 1] += alpha * (t1 + u1);
    y[j + 2] += alpha * (t2 + u2);
    y[j + 3] += alpha * u3;
  }
  for (; j < n; ++j) single_column(n, j, alpha, a + cm_offset(0, j, lda), x, y);
}

void symv_lower(int32_t n, double alpha, const double* a, int32_t lda, const double* x, double* y) {
  if (cpu_has_avx2_fma()) {
    symv_lower_avx2(n, alpha, a, lda, x, y);
    return;
  }
  // y := alpha * A * x
  blas::dsymv('L', n, alpha, a, lda, x, 1, 0.0, y, 1);
}

}  // namespace rs
