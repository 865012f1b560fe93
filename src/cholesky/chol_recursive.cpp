// Recursive Cholesky kernels: halves above the crossover, a left-looking
// column (row) sweep below it.
#include "cholesky/chol_recursive.h"

#include <cmath>

#include "cholesky/cholesky_tuning.h"
#include "common/blas.h"
#include "common/constants.h"
#include "common/dense_view.h"
#include "common/status.h"
#include "kernels/small_gemv.h"
#include "kernels/small_syrk.h"
#include "kernels/small_trsm.h"

namespace rs {
namespace {

// Pivot decision for the updated diagonal value d against tolerance t.
enum class Pivot { kRegular, kSingular, kNotPositive, kOverflow };

inline Pivot classify_pivot(double d, double t, int32_t strict) {
  const double m = std::fabs(d);
  if (m >= kPivotOverflow) return Pivot::kOverflow;
  if (m > t) return d < 0.0 ? Pivot::kNotPositive : Pivot::kRegular;
  // At or below the tolerance; a NaN fails every comparison and lands here.
  return strict != 0 ? Pivot::kNotPositive : Pivot::kSingular;
}

inline int32_t pivot_status(Pivot p) {
  return p == Pivot::kOverflow ? kStatusPivotOverflow : kStatusNotPositive;
}

// Left-looking sweep over n <= kCholRecursiveBase pivots, for either triangle.  The factor
// is finished one vector at a time: the column of L below pivot i (lower) or
// the row of U right of it (upper); just before its pivot is taken, the
// vector is brought up to date from the finished ones.  Indices below are in
// (position in vector, vector) order, which is (row, column) for the lower
// triangle and (column, row) for the upper one; `along` is the distance
// between neighbours within a vector and `across` that between successive
// vectors.  The finished vectors are the columns of the stored block for the
// lower triangle ('N' in the dgemv) and its rows for the upper one ('T').
int32_t sweep(bool lower, int32_t n, double* a, int32_t lda, double tol, const double* tol_vector,
              int32_t strict) {
  DenseMatrix A{a, lda};
  // Entry k of vector i: A(k, i) for the lower triangle, A(i, k) for the upper.
  auto vector_entry = [&](int32_t k, int32_t i) { return lower ? A.at(k, i) : A.at(i, k); };
  const int32_t along = lower ? 1 : lda;
  const int32_t across = lower ? lda : 1;
  for (int32_t i = 0; i < n; ++i) {
    double* diag = vector_entry(i, i);
    const double d = *diag;
    const double t = tol_vector != nullptr ? tol_vector[i] : tol;
    const Pivot p = classify_pivot(d, t, strict);
    if (p == Pivot::kOverflow || p == Pivot::kNotPositive) return pivot_status(p);
    if (p == Pivot::kRegular) {
      const double s = std::sqrt(d);
      *diag = s;
      const double r = 1.0 / s;
      for (int32_t k = i + 1; k < n; ++k) *vector_entry(k, i) *= r;
    } else {
      *diag = kSingularMarker;
      for (int32_t k = i + 1; k < n; ++k) *vector_entry(k, i) = 0.0;
    }
    if (i < n - 1) {
      // Lower: A(i+1:n, i+1) := A(i+1:n, i+1) - A(i+1:n, 0:i+1) * A(i+1, 0:i+1)'
      // Upper: A(i+1, i+1:n) := A(i+1, i+1:n) - A(0:i+1, i+1)' * A(0:i+1, i+1:n)
      const int32_t rest = n - i - 1;
      gemv(lower ? 'N' : 'T', lower ? rest : i + 1, lower ? i + 1 : rest, -1.0,
           vector_entry(i + 1, 0), lda, vector_entry(i + 1, 0), across, 1.0,
           vector_entry(i + 1, i + 1), along);
    }
  }
  return kStatusOk;
}

}  // namespace

int32_t chol_factor_lower_recursive(int32_t n, double* a, int32_t lda, double tol,
                                    const double* tol_vector, int32_t strict) {
  if (n <= 0) return kStatusOk;
  if (n <= kCholRecursiveBase) return sweep(true, n, a, lda, tol, tol_vector, strict);
  const int32_t k = n / 2;
  DenseMatrix A{a, lda};
  const int32_t status = chol_factor_lower_recursive(k, a, lda, tol, tol_vector, strict);
  if (status != kStatusOk) return status;
  // A21 := A21 * L11^-T
  trsm('R', 'L', 'T', 'N', n - k, k, 1.0, a, lda, A.at(k, 0), lda);
  // A22 := A22 - A21 * A21'
  syrk('L', 'N', n - k, k, -1.0, A.at(k, 0), lda, 1.0, A.at(k, k), lda);
  return chol_factor_lower_recursive(n - k, A.at(k, k), lda, tol,
                                     tol_vector != nullptr ? tol_vector + k : nullptr, strict);
}

int32_t chol_factor_upper_recursive(int32_t n, double* a, int32_t lda, double tol,
                                    const double* tol_vector, int32_t strict) {
  if (n <= 0) return kStatusOk;
  if (n <= kCholRecursiveBase) return sweep(false, n, a, lda, tol, tol_vector, strict);
  const int32_t k = n / 2;
  DenseMatrix A{a, lda};
  const int32_t status = chol_factor_upper_recursive(k, a, lda, tol, tol_vector, strict);
  if (status != kStatusOk) return status;
  // A12 := U11^-T * A12
  blas::dtrsm('L', 'U', 'T', 'N', k, n - k, 1.0, a, lda, A.at(0, k), lda);
  // A22 := A22 - A12' * A12
  blas::dsyrk('U', 'T', n - k, k, -1.0, A.at(0, k), lda, 1.0, A.at(k, k), lda);
  return chol_factor_upper_recursive(n - k, A.at(k, k), lda, tol,
                                     tol_vector != nullptr ? tol_vector + k : nullptr, strict);
}

}  // namespace rs
