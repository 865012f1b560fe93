// Triangular inverse and triangle product kernels.
#include "cholesky/tri_inverse_kernels.h"

#include <algorithm>

#include "cholesky/cholesky_tuning.h"
#include "common/blas.h"
#include "common/dense_view.h"
#include "common/letters.h"

namespace rs {
namespace {

// Unblocked inverse of the upper triangle of order m at a (leading
// dimension lda), column by column from the left: column k above the
// diagonal becomes -inv(U(k,k)) * X(0:k, 0:k) * U(0:k, k), with the leading
// k columns already inverted.
void tri_inverse_upper_unblocked(int32_t m, double* a, int32_t lda) {
  DenseMatrix A{a, lda};
  for (int32_t k = 0; k < m; ++k) {
    A(k, k) = 1.0 / A(k, k);
    if (k == 0) continue;
    // x := X(0:k, 0:k) * x, x the column above the diagonal
    blas::dtrmv('U', 'N', 'N', k, A.at(0, 0), lda, A.at(0, k), 1);
    const double scale = -A(k, k);
    double* x = A.at(0, k);
    for (int32_t i = 0; i < k; ++i) x[i] *= scale;
  }
}

// Unblocked inverse of the lower triangle of order m at a, column by column
// from the right: column k below the diagonal becomes -inv(L(k,k)) *
// X(k+1:m, k+1:m) * L(k+1:m, k), with the trailing columns already inverted.
void tri_inverse_lower_unblocked(int32_t m, double* a, int32_t lda) {
  DenseMatrix A{a, lda};
  for (int32_t k = m - 1; k >= 0; --k) {
    A(k, k) = 1.0 / A(k, k);
    const int32_t below = m - k - 1;
    if (below == 0) continue;
    // x := X(k+1:m, k+1:m) * x, x the column below the diagonal
    blas::dtrmv('L', 'N', 'N', below, A.at(k + 1, k + 1), lda, A.at(k + 1, k), 1);
    const double scale = -A(k, k);
    double* x = A.at(k + 1, k);
    for (int32_t i = 0; i < below; ++i) x[i] *= scale;
  }
}

// Unblocked lower product on the block of order m at a: row i of the lower
// triangle of L'*L, for i from the top, with the diagonal read first.
void triangle_product_lower_unblocked(int32_t m, double* a, int32_t lda) {
  DenseMatrix A{a, lda};
  for (int32_t i = 0; i < m; ++i) {
    const double d = A(i, i);
    if (i == m - 1) {
      // row m-1 := d * row m-1 (diagonal included)
      blas::dscal(m, d, A.at(m - 1, 0), lda);
      break;
    }
    const int32_t below = m - i - 1;
    // A(i,i) := L(i+1:m, i)' * L(i+1:m, i) + d^2
    A(i, i) = blas::ddot(below, A.at(i + 1, i), 1, A.at(i + 1, i), 1) + d * d;
    if (i > 0) {
      // A(i, 0:i) := L(i+1:m, 0:i)' * L(i+1:m, i) + d * A(i, 0:i)
      blas::dgemv('T', below, i, 1.0, A.at(i + 1, 0), lda, A.at(i + 1, i), 1, d, A.at(i, 0), lda);
    }
  }
}

// Unblocked upper product on the block of order m at a: column i of the
// upper triangle of U*U', for i from the left, with the diagonal read first.
void triangle_product_upper_unblocked(int32_t m, double* a, int32_t lda) {
  DenseMatrix A{a, lda};
  for (int32_t i = 0; i < m; ++i) {
    const double d = A(i, i);
    if (i == m - 1) {
      // column m-1 := d * column m-1 (diagonal included)
      blas::dscal(m, d, A.at(0, m - 1), 1);
      break;
    }
    const int32_t right = m - i - 1;
    // A(i,i) := U(i, i+1:m) * U(i, i+1:m)' + d^2
    A(i, i) = blas::ddot(right, A.at(i, i + 1), lda, A.at(i, i + 1), lda) + d * d;
    if (i > 0) {
      // A(0:i, i) := U(0:i, i+1:m) * U(i, i+1:m)' + d * A(0:i, i)
      blas::dgemv('N', i, right, 1.0, A.at(0, i + 1), lda, A.at(i, i + 1), lda, d, A.at(0, i), 1);
    }
  }
}

}  // namespace

void tri_inverse(char uplo, int32_t n, double* a, int32_t lda) {
  if (n <= 0) return;
  const int32_t nb = kTriKernelBlock;
  DenseMatrix A{a, lda};
  if (uplo == kLower) {
    if (n <= nb) {
      tri_inverse_lower_unblocked(n, a, lda);
      return;
    }
    // Panels [s, e) laid from the bottom-right corner; the part below and
    // right of a panel already holds its inverse when the panel is reached.
    for (int32_t e = n; e > 0;) {
      const int32_t jb = std::min(nb, e);
      const int32_t s = e - jb;
      if (e < n) {
        // A(e:n, s:e) := X(e:n, e:n) * L(e:n, s:e)
        blas::dtrmm('L', 'L', 'N', 'N', n - e, jb, 1.0, A.at(e, e), lda, A.at(e, s), lda);
        // A(e:n, s:e) := -A(e:n, s:e) * inv(L(s:e, s:e))
        blas::dtrsm('R', 'L', 'N', 'N', n - e, jb, -1.0, A.at(s, s), lda, A.at(e, s), lda);
      }
      tri_inverse_lower_unblocked(jb, A.at(s, s), lda);
      e = s;
    }
    return;
  }
  if (n <= nb) {
    tri_inverse_upper_unblocked(n, a, lda);
    return;
  }
  // Panels [j, j+jb) from the top-left; the leading j columns already hold
  // their inverse when the panel is reached.
  for (int32_t j = 0; j < n; j += nb) {
    const int32_t jb = std::min(nb, n - j);
    if (j > 0) {
      // A(0:j, j:j+jb) := -X(0:j, 0:j) * U(0:j, j:j+jb)
      blas::dtrmm('L', 'U', 'N', 'N', j, jb, -1.0, A.at(0, 0), lda, A.at(0, j), lda);
      // A(0:j, j:j+jb) := A(0:j, j:j+jb) * inv(U(j:j+jb, j:j+jb))
      blas::dtrsm('R', 'U', 'N', 'N', j, jb, 1.0, A.at(j, j), lda, A.at(0, j), lda);
    }
    tri_inverse_upper_unblocked(jb, A.at(j, j), lda);
  }
}

void triangle_product(char uplo, int32_t n, double* a, int32_t lda) {
  if (n <= 0) return;
  const int32_t nb = kTriKernelBlock;
  DenseMatrix A{a, lda};
  const bool lower = uplo == kLower;
  if (n <= nb) {
    if (lower) {
      triangle_product_lower_unblocked(n, a, lda);
    } else {
      triangle_product_upper_unblocked(n, a, lda);
    }
    return;
  }
  for (int32_t j = 0; j < n; j += nb) {
    const int32_t jb = std::min(nb, n - j);
    const int32_t r = n - j - jb;
    if (lower) {
      if (j > 0) {
        // A(j:j+jb, 0:j) := L(j:j+jb, j:j+jb)' * A(j:j+jb, 0:j)
        blas::dtrmm('L', 'L', 'T', 'N', jb, j, 1.0, A.at(j, j), lda, A.at(j, 0), lda);
      }
      triangle_product_lower_unblocked(jb, A.at(j, j), lda);
      if (r > 0) {
        if (j > 0) {
          // A(j:j+jb, 0:j) += L(j+jb:n, j:j+jb)' * L(j+jb:n, 0:j)
          blas::dgemm('T', 'N', jb, j, r, 1.0, A.at(j + jb, j), lda, A.at(j + jb, 0), lda, 1.0,
                      A.at(j, 0), lda);
        }
        // lower(A(j:j+jb, j:j+jb)) += L(j+jb:n, j:j+jb)' * L(j+jb:n, j:j+jb)
        blas::dsyrk('L', 'T', jb, r, 1.0, A.at(j + jb, j), lda, 1.0, A.at(j, j), lda);
      }
    } else {
      if (j > 0) {
        // A(0:j, j:j+jb) := A(0:j, j:j+jb) * U(j:j+jb, j:j+jb)'
        blas::dtrmm('R', 'U', 'T', 'N', j, jb, 1.0, A.at(j, j), lda, A.at(0, j), lda);
      }
      triangle_product_upper_unblocked(jb, A.at(j, j), lda);
      if (r > 0) {
        if (j > 0) {
          // A(0:j, j:j+jb) += U(0:j, j+jb:n) * U(j:j+jb, j+jb:n)'
          blas::dgemm('N', 'T', j, jb, r, 1.0, A.at(0, j + jb), lda, A.at(j, j + jb), lda, 1.0,
                      A.at(0, j), lda);
        }
        // upper(A(j:j+jb, j:j+jb)) += U(j:j+jb, j+jb:n) * U(j:j+jb, j+jb:n)'
        blas::dsyrk('U', 'N', jb, r, 1.0, A.at(j, j + jb), lda, 1.0, A.at(j, j), lda);
      }
    }
  }
}

}  // namespace rs
