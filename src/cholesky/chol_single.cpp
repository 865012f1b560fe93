// Single-precision recursive Cholesky and the in-place product L*L'.
#include "cholesky/chol_single.h"

#include <algorithm>
#include <cmath>

#include "cholesky/cholesky_tuning.h"
#include "common/blas.h"
#include "common/dense_view.h"
#include "common/status.h"

namespace rs {
namespace {

// Left-looking sweep over the columns of a block of at most
// kSingleRecursiveBase columns.
int32_t chol_single_base(int32_t n, float* a, int32_t lda, float tol, const float* tol_vector,
                         int32_t strict) {
  MatrixView<float> A{a, lda};
  for (int32_t i = 0; i < n; ++i) {
    const float d = A(i, i);
    if (std::fabs(d) >= kSinglePivotOverflow) return kStatusPivotOverflow;
    const float t = tol_vector != nullptr ? tol_vector[i] : tol;
    float* below = A.at(i, i) + 1;
    const int32_t rest = n - i - 1;
    if (std::fabs(d) > t) {
      if (d < 0.0f) return kStatusNotPositive;
      const float root = std::sqrt(d);
      const float r = 1.0f / root;
      A(i, i) = root;
      for (int32_t k = 0; k < rest; ++k) below[k] *= r;
    } else {
      // At or below the tolerance, or a NaN.
      if (strict != 0) return kStatusNotPositive;
      A(i, i) = kSingleSingularMarker;
      for (int32_t k = 0; k < rest; ++k) below[k] = 0.0f;
    }
    if (rest > 0) {
      // A(i+1:n, i+1) -= L(i+1:n, 0:i+1) * L(i+1, 0:i+1)'
      blas::sgemv('N', rest, i + 1, -1.0f, A.at(i + 1, 0), lda, A.at(i + 1, 0), lda, 1.0f,
                  A.at(i + 1, i + 1), 1);
    }
  }
  return kStatusOk;
}

// Unblocked L*L' on the m by m lower triangle at a, from the last column to
// the first, so that the columns left of the one being formed still hold L.
void chol_product_lower_unblocked(int32_t m, double* a, int32_t lda) {
  DenseMatrix A{a, lda};
  for (int32_t j = m - 1; j >= 1; --j) {
    const double t = A(j, j);
    // A(j,j) := t^2 + L(j, 0:j) * L(j, 0:j)'
    A(j, j) = t * t + blas::ddot(j, A.at(j, 0), lda, A.at(j, 0), lda);
    if (j < m - 1) {
      // A(j+1:m, j) := L(j+1:m, 0:j) * L(j, 0:j)' + t * A(j+1:m, j)
      blas::dgemv('N', m - j - 1, j, 1.0, A.at(j + 1, 0), lda, A.at(j, 0), lda, t, A.at(j + 1, j),
                  1);
    }
  }
  // A(0:m, 0) := L(0,0) * A(0:m, 0); the scale is a copy, not an alias of x.
  const double d = A(0, 0);
  blas::dscal(m, d, A.at(0, 0), 1);
}

}  // namespace

int32_t chol_factor_lower_recursive_single(int32_t n, float* a, int32_t lda, float tol,
                                           const float* tol_vector, int32_t strict) {
  if (n <= 0) return kStatusOk;
  if (n <= kSingleRecursiveBase) return chol_single_base(n, a, lda, tol, tol_vector, strict);
  MatrixView<float> A{a, lda};
  const int32_t k = n / 2;
  const int32_t m = n - k;
  const int32_t status = chol_factor_lower_recursive_single(k, a, lda, tol, tol_vector, strict);
  if (status != kStatusOk) return status;
  // A21 := A21 * inv(L11)'
  blas::strsm('R', 'L', 'T', 'N', m, k, 1.0f, A.at(0, 0), lda, A.at(k, 0), lda);
  // lower(A22) := lower(A22) - A21 * A21'
  blas::ssyrk('L', 'N', m, k, -1.0f, A.at(k, 0), lda, 1.0f, A.at(k, k), lda);
  return chol_factor_lower_recursive_single(
      m, A.at(k, k), lda, tol, tol_vector != nullptr ? tol_vector + k : nullptr, strict);
}

void chol_product_lower(int32_t n, double* a, int32_t lda) {
  if (n <= 0) return;
  const int32_t nb = kProductLowerBlock;
  if (n <= nb) {
    chol_product_lower_unblocked(n, a, lda);
    return;
  }
  DenseMatrix A{a, lda};
  // Blocks [f, f+e) from the right end; the leading remainder comes last.
  for (int32_t end = n; end > 0;) {
    const int32_t e = std::min(nb, end);
    const int32_t f = end - e;
    const int32_t r = n - f - e;
    if (r > 0) {
      // A(f+e:n, f:f+e) := L(f+e:n, f:f+e) * L(f:f+e, f:f+e)'
      blas::dtrmm('R', 'L', 'T', 'N', r, e, 1.0, A.at(f, f), lda, A.at(f + e, f), lda);
    }
    chol_product_lower_unblocked(e, A.at(f, f), lda);
    if (f > 0) {
      // lower(A(f:f+e, f:f+e)) += L(f:f+e, 0:f) * L(f:f+e, 0:f)'
      blas::dsyrk('L', 'N', e, f, 1.0, A.at(f, 0), lda, 1.0, A.at(f, f), lda);
      if (r > 0) {
        // A(f+e:n, f:f+e) += L(f+e:n, 0:f) * L(f:f+e, 0:f)'
        blas::dgemm('N', 'T', r, e, f, 1.0, A.at(f + e, 0), lda, A.at(f, 0), lda, 1.0,
                    A.at(f + e, f), lda);
      }
    }
    end = f;
  }
}

}  // namespace rs
