// Householder QR: blocked factorisation with recursive panels, the variant
// that returns the T factors, the panel kernels and the unblocked form.
#include "kernels/qr_factor.h"

#include "common/blas.h"
#include "common/dense_view.h"
#include "common/letters.h"
#include "kernels/block_reflector.h"
#include "kernels/kernels_tuning.h"
#include "kernels/reflectors.h"

namespace rs {

int32_t qr_factor_block_size(int32_t mn) {
  return mn >= kQrFactorLargeFrom ? kQrFactorBlockLarge : kQrFactorBlockSmall;
}

int64_t qr_factor_work(int32_t m, int32_t n) {
  const int32_t mn = m < n ? m : n;
  if (mn <= 0) return 0;
  const int32_t nb = qr_factor_block_size(mn);
  const int64_t ib0 = nb < mn ? nb : mn;
  const int64_t s0 = qr_panel_recursive_work(static_cast<int32_t>(ib0));
  const int64_t trail = ib0 * (n - ib0);
  return ib0 * ib0 + (trail > s0 ? trail : s0);
}

// Unrolled panel of at most four columns.  c(a, b) is the dot product of
// reflectors a and b over the panel's rows.  No test on tau anywhere.
void qr_panel_small(int32_t m, int32_t n, int32_t flag, double* a, int32_t lda, double* t,
                    int32_t ldt) {
  const DenseMatrix T{t, ldt};
  double* a0 = a;
  double* a1 = a + lda;
  double* a2 = a1 + lda;
  double* a3 = a2 + lda;
  double& t00 = *T.at(0, 0);

  // Reflector 0.
  reflector_generate(m, a0, &t00);
  if (n == 1) return;

  // Column 1 := H(0) * column 1.
  {
    // w := -(v0' * a1) * tau(0)
    const double w = -(a1[0] + blas::ddot(m - 1, a0 + 1, 1, a1 + 1, 1)) * t00;
    a1[0] += w;
    // a1(1:m-1) := a1(1:m-1) + w * v0(1:m-1)
    blas::daxpy(m - 1, w, a0 + 1, 1, a1 + 1, 1);
  }

  // Reflector 1.
  double& t11 = *T.at(1, 1);
  reflector_generate(m - 1, a1 + 1, &t11);
  double& t01 = *T.at(0, 1);
  if (flag == 1 || n >= 3) t01 = block_reflector_tfactor_neighbours(m, a0, a1, 1, t00, t11);
  if (n == 2) return;

  // Columns 2..n-1 := (I - V*T01'*V') * column, V = [v0 v1].
  for (int32_t col = 2; col < n; ++col) {
    double* ac = a + cm_offset(0, col, lda);
    double mm = ac[0];
    double nn = ac[1];
    mm += a0[1] * ac[1];
    for (int32_t j = 2; j < m; ++j) {
      mm += a0[j] * ac[j];
      nn += a1[j] * ac[j];
    }
    const double o = t00 * mm;
    const double p = t11 * nn + t01 * mm;
    ac[0] -= o;
    ac[1] = ac[1] - o * a0[1] - p;
    for (int32_t j = 2; j < m; ++j) ac[j] = ac[j] - o * a0[j] - p * a1[j];
  }

  // Reflector 2.
  double& t22 = *T.at(2, 2);
  reflector_generate(m - 2, a2 + 2, &t22);
  if (n == 3) {
    if (flag == 1) block_reflector_tfactor_small_close3(m, a, lda, t, ldt);
    return;
  }

  // n = 4: column 3 := H(2) * column 3.
  {
    // w := -(v2' * a3) * tau(2)
    const double w = -(a3[2] + blas::ddot(m - 3, a2 + 3, 1, a3 + 3, 1)) * t22;
    a3[2] += w;
    // a3(3:m-1) := a3(3:m-1) + w * v2(3:m-1)
    blas::daxpy(m - 3, w, a2 + 3, 1, a3 + 3, 1);
  }
  // Reflector 3.
  double& t33 = *T.at(3, 3);
  reflector_generate(m - 3, a3 + 3, &t33);
  *T.at(2, 3) = block_reflector_tfactor_neighbours(m - 2, a2 + 2, a3 + 2, 1, t22, t33);
  if (flag == 1) block_reflector_tfactor_small_close4(m, a, lda, t, ldt);
}

int64_t qr_panel_recursive_work(int32_t n) {
  if (n <= kHouseholderSmallBlock) return 0;
  const int64_t nl = householder_split(n);
  return nl * (n - nl);
}

void qr_panel_recursive(int32_t m, int32_t n, int32_t flag, double* a, int32_t lda, double* t,
                        int32_t ldt, double* work) {
  const DenseMatrix A{a, lda};
  const DenseMatrix T{t, ldt};
  if (n <= kHouseholderSmallBlock) {
    qr_panel_small(m, n, flag, a, lda, t, ldt);
    return;
  }
  const int32_t nl = householder_split(n);
  const int32_t nr = n - nl;
  // Left half, with its full T.
  qr_panel_recursive(m, nl, 1, a, lda, t, ldt, work);
  // A(:, nl:n-1) := H_left' * A(:, nl:n-1)
  block_reflector_apply_colwise(kLeft, kTrans, m, nr, nl, a, lda, t, ldt, A.at(0, nl), lda, work);
  // Right half.
  qr_panel_recursive(m - nl, nr, flag, A.at(nl, nl), lda, T.at(nl, nl), ldt, work);
  if (flag == 1) block_reflector_tfactor_join(m, n, nl, a, lda, t, ldt);
}

void qr_factor(int32_t m, int32_t n, double* a, int32_t lda, double* tau, double* work) {
  const DenseMatrix A{a, lda};
  const int32_t mn = m < n ? m : n;
  if (mn <= 0) return;
  const int32_t nb = qr_factor_block_size(mn);
  for (int32_t i = 0; i < mn; i += nb) {
    const int32_t ib = nb < mn - i ? nb : mn - i;
    const bool trailing = i + ib < n;
    double* aii = A.at(i, i);
    double* t = work;  // T of the panel, leading dimension ib
    double* w = work + static_cast<int64_t>(ib) * ib;
    qr_panel_recursive(m - i, ib, trailing ? 1 : 0, aii, lda, t, ib, w);
    for (int32_t j = 0; j < ib; ++j) tau[i + j] = t[cm_offset(j, j, ib)];
    if (trailing) {
      // A(i:m-1, i+ib:n-1) := H' * A(i:m-1, i+ib:n-1)
      block_reflector_apply_colwise(kLeft, kTrans, m - i, n - i - ib, ib, aii, lda, t, ib,
                                    A.at(i, i + ib), lda, w);
    }
  }
}

void qr_factor_with_t(int32_t m, int32_t n, int32_t nb, double* a, int32_t lda, double* t,
                      double* work) {
  const DenseMatrix A{a, lda};
  const DenseMatrix T{t, nb};
  const int32_t mn = m < n ? m : n;
  if (mn <= 0 || nb <= 0) return;
  for (int32_t i = 0; i < mn; i += nb) {
    const int32_t ib = nb < mn - i ? nb : mn - i;
    double* aii = A.at(i, i);
    double* ti = T.at(0, i);
    qr_panel_recursive(m - i, ib, 1, aii, lda, ti, nb, work);
    if (i + ib < n) {
      // A(i:m-1, i+ib:n-1) := H' * A(i:m-1, i+ib:n-1)
      block_reflector_apply_colwise(kLeft, kTrans, m - i, n - i - ib, ib, aii, lda, ti, nb,
                                    A.at(i, i + ib), lda, work);
    }
  }
}

void qr_factor_unblocked(int32_t m, int32_t n, double* a, int32_t lda, double* tau, double* work) {
  const DenseMatrix A{a, lda};
  const int32_t mn = m < n ? m : n;
  for (int32_t i = 0; i < mn; ++i) {
    double* aii = A.at(i, i);
    if (m - i > 1) {
      reflector_generate(m - i, aii, &tau[i]);
    } else {
      tau[i] = 0.0;
    }
    if (i < n - 1 && tau[i] != 0.0) {
      const double keep = *aii;
      *aii = 1.0;
      // A(i:m-1, i+1:n-1) := H(i) * A(i:m-1, i+1:n-1)
      reflector_apply(kLeftText, m - i, n - i - 1, aii, 1, tau[i], A.at(i, i + 1), lda, work);
      *aii = keep;
    }
  }
}

}  // namespace rs
