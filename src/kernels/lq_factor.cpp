#include "kernels/lq_factor.h"

#include <algorithm>

#include "common/blas.h"
#include "common/dense_view.h"
#include "common/letters.h"
#include "common/status.h"
#include "kernels/block_reflector.h"
#include "kernels/dense_helpers.h"
#include "kernels/kernels_tuning.h"
#include "kernels/reflectors.h"
#include "kernels/row_block_reflector.h"

namespace rs {

void lq_panel_small(int32_t m, int32_t n, int32_t flag, double* a, int32_t lda, double* t,
                    int32_t ldt) {
  const DenseMatrix A{a, lda};
  const DenseMatrix T{t, ldt};
  const bool full = flag == 1;

  // H(0) from row 0.
  reflector_generate_strided(n, &A(0, 0), lda, &T(0, 0));
  if (m == 1) return;

  // Row 1 := row 1 * H(0): d = -tau(0) (row 1 . v_0), row 1 += d v_0.
  {
    // d = -tau(0) * (A(1, 0) + A(0, 1:n-1) . A(1, 1:n-1))
    double d = -T(0, 0) * (A(1, 0) + blas::ddot(n - 1, &A(0, 1), lda, &A(1, 1), lda));
    A(1, 0) += d;
    // A(1, 1:n-1) += d * A(0, 1:n-1)
    blas::daxpy(n - 1, d, &A(0, 1), lda, &A(1, 1), lda);
  }
  reflector_generate_strided(n - 1, &A(1, 1), lda, &T(1, 1));

  if (full || m > 2) {
    T(0, 1) = block_reflector_tfactor_neighbours(n, &A(0, 0), &A(1, 0), lda, T(0, 0), T(1, 1));
  }
  if (m == 2) return;

  // Rows 2 (and 3) := rows * H(0) H(1) = rows - [u0 u1] [v_0; v_1] with
  // [u0 u1] = [w0 w1] T(0:1, 0:1), w = rows . [v_0 v_1].
  const int32_t rows = m == 3 ? 1 : 2;
  double w0[2], w1[2];
  for (int32_t r = 0; r < rows; ++r) {
    w0[r] = A(2 + r, 0) + A(2 + r, 1) * A(0, 1);
    w1[r] = A(2 + r, 1);
  }
  for (int32_t j = 2; j < n; ++j) {
    const double v0 = A(0, j), v1 = A(1, j);
    for (int32_t r = 0; r < rows; ++r) {
      const double x = A(2 + r, j);
      w0[r] += x * v0;
      w1[r] += x * v1;
    }
  }
  for (int32_t r = 0; r < rows; ++r) {
    const double u0 = T(0, 0) * w0[r];
    const double u1 = T(1, 1) * w1[r] + T(0, 1) * w0[r];
    A(2 + r, 0) -= u0;
    A(2 + r, 1) = A(2 + r, 1) - u0 * A(0, 1) - u1;
    for (int32_t j = 2; j < n; ++j) A(2 + r, j) = A(2 + r, j) - u0 * A(0, j) - u1 * A(1, j);
  }
  reflector_generate_strided(n - 2, &A(2, 2), lda, &T(2, 2));

  if (m == 3) {
    if (full) block_reflector_tfactor_rowwise_close3(n, a, lda, t, ldt);
    return;
  }

  // m == 4: row 3 := row 3 * H(2).
  {
    // d = -tau(2) * (A(3, 2) + A(2, 3:n-1) . A(3, 3:n-1))
    double d = -T(2, 2) * (A(3, 2) + blas::ddot(n - 3, &A(2, 3), lda, &A(3, 3), lda));
    A(3, 2) += d;
    // A(3, 3:n-1) += d * A(2, 3:n-1)
    blas::daxpy(n - 3, d, &A(2, 3), lda, &A(3, 3), lda);
  }
  reflector_generate_strided(n - 3, &A(3, 3), lda, &T(3, 3));
  T(2, 3) = block_reflector_tfactor_neighbours(n - 2, &A(2, 2), &A(3, 2), lda, T(2, 2), T(3, 3));
  if (full) block_reflector_tfactor_rowwise_close4(n, a, lda, t, ldt);
}

void lq_panel_recursive(int32_t m, int32_t n, int32_t flag, double* a, int32_t lda, double* t,
                        int32_t ldt) {
  const DenseMatrix A{a, lda};
  const DenseMatrix T{t, ldt};
  if (m <= kHouseholderSmallBlock) {
    lq_panel_small(m, n, flag, a, lda, t, ldt);
    return;
  }
  const int32_t m1 = householder_split(m);
  const int32_t m2 = m - m1;

  // Top rows, always with their full T1 = T(0:m1-1, 0:m1-1).
  lq_panel_recursive(m1, n, 1, a, lda, t, ldt);

  // Bottom rows := bottom rows * H1, H1 = I - V1' T1 V1, with
  // W = T(m1:m-1, 0:m1-1) (the strictly lower block of T) as workspace.
  double* w = T.at(m1, 0);
  double* a21 = A.at(m1, 0);
  double* a22 = A.at(m1, m1);
  double* a12 = A.at(0, m1);
  matrix_copy(m2, m1, a21, lda, w, ldt);
  // W := W * V1(0:m1-1, 0:m1-1)', unit upper triangular
  blas::dtrmm('R', 'U', 'T', 'U', m2, m1, 1.0, a, lda, w, ldt);
  // W := W + A(m1:m-1, m1:n-1) * A(0:m1-1, m1:n-1)'
  blas::dgemm('N', 'T', m2, m1, n - m1, 1.0, a22, lda, a12, lda, 1.0, w, ldt);
  // W := W * T1
  blas::dtrmm('R', 'U', 'N', 'N', m2, m1, 1.0, t, ldt, w, ldt);
  // A(m1:m-1, m1:n-1) := A(m1:m-1, m1:n-1) - W * A(0:m1-1, m1:n-1)
  blas::dgemm('N', 'N', m2, n - m1, m1, -1.0, w, ldt, a12, lda, 1.0, a22, lda);
  // W := W * V1(0:m1-1, 0:m1-1), unit upper triangular
  blas::dtrmm('R', 'U', 'N', 'U', m2, m1, 1.0, a, lda, w, ldt);
  // A(m1:m-1, 0:m1-1) := A(m1:m-1, 0:m1-1) - W
  matrix_subtract(m2, m1, w, ldt, a21, lda);

  // Bottom rows, with the caller's flag.
  double* t22 = T.at(m1, m1);
  lq_panel_recursive(m2, n - m1, flag, a22, lda, t22, ldt);

  if (flag != 1) return;

  // T12 = -T1 (V1 V2') T2, V2 the bottom rows from column m1 on.
  double* t12 = T.at(0, m1);
  matrix_copy(m1, m2, a12, lda, t12, ldt);
  // T12 := T12 * A(m1:m-1, m1:m-1)', unit upper triangular
  blas::dtrmm('R', 'U', 'T', 'U', m1, m2, 1.0, a22, lda, t12, ldt);
  if (n > m) {
    // T12 := T12 + A(0:m1-1, m:n-1) * A(m1:m-1, m:n-1)'
    blas::dgemm('N', 'T', m1, m2, n - m, 1.0, A.at(0, m), lda, A.at(m1, m), lda, 1.0, t12, ldt);
  }
  // T12 := -T1 * T12
  blas::dtrmm('L', 'U', 'N', 'N', m1, m2, -1.0, t, ldt, t12, ldt);
  // T12 := T12 * T2
  blas::dtrmm('R', 'U', 'N', 'N', m1, m2, 1.0, t22, ldt, t12, ldt);
}

int32_t lq_factor_block_size(int32_t k) {
  if (k <= kLqFactorSmallUpTo) return kLqFactorBlockSmall;
  return k <= kLqFactorMediumUpTo ? kLqFactorBlockMedium : kLqFactorBlockLarge;
}

int32_t lq_min_norm_solve_block_size(int32_t m) {
  return m <= kLqSolveSmallUpTo ? kLqSolveBlockSmall : kLqSolveBlockLarge;
}

int64_t lq_factor_work(int32_t m, int32_t n) {
  const int32_t k = std::min(m, n);
  if (k <= 0) return 0;
  return static_cast<int64_t>(std::min(lq_factor_block_size(k), k)) * m;
}

int64_t lq_min_norm_solve_work(int32_t m, int32_t nrhs) {
  const int64_t nb = lq_min_norm_solve_block_size(m);
  return m < nb ? nrhs : nb * nrhs + nb * nb;
}

void lq_factor(int32_t m, int32_t n, double* a, int32_t lda, double* tau, double* work) {
  const DenseMatrix A{a, lda};
  const int32_t k = std::min(m, n);
  if (k <= 0) return;
  const int32_t nb = lq_factor_block_size(k);

  for (int32_t i = 0; i < k; i += nb) {
    const int32_t ib = std::min(k - i, nb);
    const bool below = i + ib < m;
    // The panel's T at the start of work, leading dimension ib.
    lq_panel_recursive(ib, n - i, below ? 1 : 0, A.at(i, i), lda, work, ib);
    for (int32_t j = 0; j < ib; ++j) tau[i + j] = work[cm_offset(j, j, ib)];
    if (below) {
      // A(i+ib:m-1, i:n-1) := A(i+ib:m-1, i:n-1) * H, H = I - V' T V
      block_reflector_apply_rowwise(kRight, kNoTrans, m - i - ib, n - i, ib, A.at(i, i), lda, work,
                                    ib, A.at(i + ib, i), lda, work + static_cast<int64_t>(ib) * ib);
    }
  }
}

void lq_factor_with_t(int32_t m, int32_t n, int32_t mb, double* a, int32_t lda, double* t,
                      double* work) {
  const DenseMatrix A{a, lda};
  const int32_t k = std::min(m, n);
  for (int32_t i = 0; i < k; i += mb) {
    const int32_t ib = std::min(k - i, mb);
    double* ti = t + static_cast<int64_t>(i) * mb;
    lq_panel_recursive(ib, n - i, 1, A.at(i, i), lda, ti, mb);
    if (i + ib < m) {
      // A(i+ib:m-1, i:n-1) := A(i+ib:m-1, i:n-1) * H, H = I - V' T V
      block_reflector_apply_rowwise(kRight, kNoTrans, m - i - ib, n - i, ib, A.at(i, i), lda, ti,
                                    mb, A.at(i + ib, i), lda, work);
    }
  }
}

int32_t lq_min_norm_solve(int32_t m, int32_t n, double* a, int32_t lda, const double* tau,
                          int32_t nrhs, double* b, int32_t ldb, double* work) {
  const DenseMatrix A{a, lda};
  for (int32_t i = 0; i < m; ++i)
    if (a[cm_offset(i, i, lda)] == 0.0) return kStatusZeroDiagonal;

  if (m > 0 && nrhs > 0) {
    // B(0:m-1, :) := L^-1 * B(0:m-1, :), L the lower triangle of A
    blas::dtrsm('L', 'L', 'N', 'N', m, nrhs, 1.0, a, lda, b, ldb);
  }
  matrix_set_zero(n - m, nrhs, b + m, ldb);

  // X = Q' Y = H(0) H(1) ... H(m-1) Y: the last reflector (block) first.
  const int32_t nb = lq_min_norm_solve_block_size(m);
  if (m < nb) {
    for (int32_t i = m - 1; i >= 0; --i) {
      double* aii = A.at(i, i);
      const double keep = *aii;
      *aii = 1.0;
      reflector_apply(kLeftText, n - i, nrhs, aii, lda, tau[i], b + i, ldb, work);
      *aii = keep;
    }
  } else {
    double* t = work + static_cast<int64_t>(nrhs) * nb;
    for (int32_t s = nb * ((m - 1) / nb); s >= 0; s -= nb) {
      const int32_t ib = std::min(m - s, nb);
      block_reflector_tfactor_rowwise(n - s, ib, A.at(s, s), lda, tau + s, t, ib);
      // B(s:n-1, :) := H B(s:n-1, :), H = I - V' T V of the block at row s
      block_reflector_apply_rowwise(kLeft, kNoTrans, n - s, nrhs, ib, A.at(s, s), lda, t, ib, b + s,
                                    ldb, work);
    }
  }
  return kStatusOk;
}

}  // namespace rs
