// Triangular products of small triangles in plain loops (see small_trmm.h).
#include "kernels/small_trmm.h"

#include "common/blas.h"
#include "common/blas_kernel_set.h"
#include "common/dense_view.h"
#include "common/letters.h"
#include "kernels/kernels_tuning.h"

namespace rs {

namespace {

// Element (i, j) of op(A), the triangle's other half read as zero by the
// callers' loop bounds (never accessed).
inline double op_at(const double* a, int32_t lda, bool trans, int32_t i, int32_t j) {
  return trans ? a[cm_offset(j, i, lda)] : a[cm_offset(i, j, lda)];
}

// Right side, B := B * op(A), op(A) n by n.  Column j of the result is
// sum over l of B(:, l) * op(A)(l, j), l <= j when op(A) is upper (columns
// taken from the last down, so that the columns still needed are the
// original ones), l >= j when op(A) is lower (from the first up).  The
// inner loops run down contiguous columns, four columns of B at a time.
void right(bool op_upper, bool trans, bool unit, int32_t m, int32_t n, double alpha,
           const double* a, int32_t lda, double* b, int32_t ldb) {
  for (int32_t step = 0; step < n; ++step) {
    const int32_t j = op_upper ? n - 1 - step : step;
    const int32_t l0 = op_upper ? 0 : j + 1;  // the other columns: [l0, l1)
    const int32_t l1 = op_upper ? j : n;
    double* bj = b + cm_offset(0, j, ldb);
    const double d = alpha * (unit ? 1.0 : op_at(a, lda, trans, j, j));
    for (int32_t i = 0; i < m; ++i) bj[i] *= d;
    int32_t l = l0;
    for (; l + 3 < l1; l += 4) {
      const double c0 = alpha * op_at(a, lda, trans, l, j);
      const double c1 = alpha * op_at(a, lda, trans, l + 1, j);
      const double c2 = alpha * op_at(a, lda, trans, l + 2, j);
      const double c3 = alpha * op_at(a, lda, trans, l + 3, j);
      const double* b0 = b + cm_offset(0, l, ldb);
      const double* b1 = b0 + ldb;
      const double* b2 = b1 + ldb;
      const double* b3 = b2 + ldb;
      for (int32_t i = 0; i < m; ++i) {
        double s = bj[i];
        s += c0 * b0[i];
        s += c1 * b1[i];
        s += c2 * b2[i];
        s += c3 * b3[i];
        bj[i] = s;
      }
    }
    for (; l < l1; ++l) {
      const double c = alpha * op_at(a, lda, trans, l, j);
      const double* bl = b + cm_offset(0, l, ldb);
      for (int32_t i = 0; i < m; ++i) bj[i] += c * bl[i];
    }
  }
}

// Left side, B := op(A) * B, op(A) m by m, one column x of B at a time.
// Without transposition the stored columns of A are added into x (axpy
// form); with it each result entry is a dot product of a stored column of A
// with x.  The order of the entries keeps the ones still needed original.
void left(bool upper, bool trans, bool unit, int32_t m, int32_t n, double alpha, const double* a,
          int32_t lda, double* b, int32_t ldb) {
  for (int32_t j = 0; j < n; ++j) {
    double* x = b + cm_offset(0, j, ldb);
    if (!trans && upper) {
      // x(0:l-1) += x(l) * A(0:l-1, l), x(l) *= A(l, l), l ascending
      for (int32_t l = 0; l < m; ++l) {
        const double xl = x[l];
        const double* al = a + cm_offset(0, l, lda);
        for (int32_t i = 0; i < l; ++i) x[i] += xl * al[i];
        if (!unit) x[l] = xl * al[l];
      }
    } else if (!trans) {
      // x(l+1:m-1) += x(l) * A(l+1:m-1, l), x(l) *= A(l, l), l descending
      for (int32_t l = m - 1; l >= 0; --l) {
        const double xl = x[l];
        const double* al = a + cm_offset(0, l, lda);
        for (int32_t i = l + 1; i < m; ++i) x[i] += xl * al[i];
        if (!unit) x[l] = xl * al[l];
      }
    } else if (upper) {
      // x(i) := A(i, i) x(i) + A(0:i-1, i)' x(0:i-1), i descending
      for (int32_t i = m - 1; i >= 0; --i) {
        const double* ai = a + cm_offset(0, i, lda);
        double s = unit ? x[i] : ai[i] * x[i];
        for (int32_t l = 0; l < i; ++l) s += ai[l] * x[l];
        x[i] = s;
      }
    } else {
      // x(i) := A(i, i) x(i) + A(i+1:m-1, i)' x(i+1:m-1), i ascending
      for (int32_t i = 0; i < m; ++i) {
        const double* ai = a + cm_offset(0, i, lda);
        double s = unit ? x[i] : ai[i] * x[i];
        for (int32_t l = i + 1; l < m; ++l) s += ai[l] * x[l];
        x[i] = s;
      }
    }
    if (alpha != 1.0)
      for (int32_t i = 0; i < m; ++i) x[i] *= alpha;
  }
}

}  // namespace

void trmm_small(char side, char uplo, char transa, char diag, int32_t m, int32_t n, double alpha,
                const double* a, int32_t lda, double* b, int32_t ldb) {
  if (m <= 0 || n <= 0) return;
  if (alpha == 0.0) {
    for (int32_t j = 0; j < n; ++j)
      for (int32_t i = 0; i < m; ++i) b[cm_offset(i, j, ldb)] = 0.0;
    return;
  }
  const bool upper = uplo == kUpper;
  const bool trans = transa == kTrans || transa == 'C';
  const bool unit = diag == 'U';
  if (side == kLeft) {
    left(upper, trans, unit, m, n, alpha, a, lda, b, ldb);
  } else {
    right(upper != trans, trans, unit, m, n, alpha, a, lda, b, ldb);
  }
}

void trmm(char side, char uplo, char transa, char diag, int32_t m, int32_t n, double alpha,
          const double* a, int32_t lda, double* b, int32_t ldb) {
  const int32_t order = side == kLeft ? m : n;
  const int64_t work = int64_t{m} * n * order;
  const int64_t left_max_work = blas_kernel_set() == BlasKernelSet::kAvx512
                                    ? kTrmmSmallLeftMaxWorkAvx512
                                    : kTrmmSmallLeftMaxWork;
  const int64_t max_work = side == kLeft ? left_max_work : kTrmmSmallRightMaxWork;
  if (order <= kTrmmSmallMaxOrder && work <= max_work) {
    trmm_small(side, uplo, transa, diag, m, n, alpha, a, lda, b, ldb);
    return;
  }
  // B := alpha * op(A) * B (side 'L') or alpha * B * op(A) (side 'R')
  blas::dtrmm(side, uplo, transa, diag, m, n, alpha, a, lda, b, ldb);
}

}  // namespace rs
