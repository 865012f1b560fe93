// QR least squares: Q' applied to the right-hand sides panel by panel.
#include "kernels/qr_solve.h"

#include "common/blas.h"
#include "common/dense_view.h"
#include "common/letters.h"
#include "common/status.h"
#include "kernels/block_reflector.h"
#include "kernels/kernels_tuning.h"
#include "kernels/qr_factor.h"

namespace rs {

int64_t qr_least_squares_work(int32_t n, int32_t nrhs) {
  if (n <= 0) return 0;
  const int64_t ib0 = kQrLeastSquaresPanel < n ? kQrLeastSquaresPanel : n;
  // The first panel sets the size: T and the widest block application both shrink or stay equal
  // afterwards. For example, n = 10, nrhs = 3 and a panel of 4 give 16 + 4*6 = 40, while the
  // second panel needs only 16 + 4*3 = 28.
  const int64_t rest = n - ib0 > nrhs ? n - ib0 : nrhs;
  return ib0 * ib0 + ib0 * rest;
}

int64_t qr_factor_with_rhs_work(int32_t n, int32_t nrhs) {
  if (n <= 0) return 0;
  const int64_t ib0 = kQrWithRhsPanel < n ? kQrWithRhsPanel : n;
  const int64_t s0 = qr_panel_recursive_work(static_cast<int32_t>(ib0));
  // The panel factorisation, the trailing update and the update of B use the space behind T in
  // turn, so the largest of the three needs is enough.
  int64_t most = ib0 * (n - ib0);
  if (ib0 * nrhs > most) most = ib0 * nrhs;
  if (s0 > most) most = s0;
  return ib0 * ib0 + most;
}

int32_t qr_least_squares(int32_t flag, int32_t m, int32_t n, double* a, int32_t lda, double* tau,
                         int32_t nrhs, double* b, int32_t ldb, double* work) {
  if (n <= 0) return kStatusOk;
  for (int32_t i = 0; i < n; i += kQrLeastSquaresPanel) {
    const int32_t ib = kQrLeastSquaresPanel < n - i ? kQrLeastSquaresPanel : n - i;
    double* aii = a + cm_offset(i, i, lda);
    double* t = work;  // ib by ib, leading dimension ib
    double* w = work + static_cast<int64_t>(ib) * ib;
    if (flag != 0) {
      // A already holds R to the right of the panel, so only T is rebuilt here and no trailing
      // update follows.
      block_reflector_tfactor_colwise_small(m - i, ib, aii, lda, tau + i, t, ib);
    } else {
      qr_panel_small(m - i, ib, 1, aii, lda, t, ib);
      if (i + ib < n) {
        // A(i:m-1, i+ib:n-1) := H' * A(i:m-1, i+ib:n-1)
        block_reflector_apply_colwise(kLeft, kTrans, m - i, n - i - ib, ib, aii, lda, t, ib,
                                      a + cm_offset(i, i + ib, lda), lda, w);
      }
    }
    // Rows above i are left alone: reflectors from i on do not reach them, so they already hold
    // their final Q'*B values.
    if (nrhs > 0) {
      // B(i:m-1, :) := H' * B(i:m-1, :)
      block_reflector_apply_colwise(kLeft, kTrans, m - i, nrhs, ib, aii, lda, t, ib,
                                    b + cm_offset(i, 0, ldb), ldb, w);
    }
  }
  // The whole diagonal is tested before the solve, so a zero pivot leaves B as Q'*B, not partly
  // solved. The test also runs when nrhs is 0.
  for (int32_t i = 0; i < n; ++i) {
    if (a[cm_offset(i, i, lda)] == 0.0) return kStatusZeroDiagonal;
  }
  // Only the upper triangle of A is read, so the reflectors stored below the diagonal do not
  // disturb the solve.
  if (nrhs > 0) {
    // B(0:n-1, :) := R^-1 * B(0:n-1, :)
    blas::dtrsm('L', 'U', 'N', 'N', n, nrhs, 1.0, a, lda, b, ldb);
  }
  return kStatusOk;
}

void qr_factor_with_rhs(int32_t m, int32_t n, double* a, int32_t lda, int32_t nrhs, double* b,
                        double* tau, double* work) {
  if (n <= 0) return;
  for (int32_t i = 0; i < n; i += kQrWithRhsPanel) {
    const int32_t ib = kQrWithRhsPanel < n - i ? kQrWithRhsPanel : n - i;
    const bool trailing = i + ib < n;
    double* aii = a + cm_offset(i, i, lda);
    double* t = work;  // ib by ib, leading dimension ib
    double* w = work + static_cast<int64_t>(ib) * ib;
    // The flag is 0 only for the last panel with no right-hand sides, where no block application
    // will use T.
    qr_panel_recursive(m - i, ib, (nrhs != 0 || trailing) ? 1 : 0, aii, lda, t, ib, w);
    // The scalars sit on T's diagonal and must be copied out before the next panel overwrites
    // work.
    for (int32_t j = 0; j < ib; ++j) tau[i + j] = t[cm_offset(j, j, ib)];
    if (trailing) {
      // A(i:m-1, i+ib:n-1) := H' * A(i:m-1, i+ib:n-1)
      block_reflector_apply_colwise(kLeft, kTrans, m - i, n - i - ib, ib, aii, lda, t, ib,
                                    a + cm_offset(i, i + ib, lda), lda, w);
    }
    if (nrhs > 0) {
      // B(i:m-1, :) := H' * B(i:m-1, :)
      block_reflector_apply_colwise(kLeft, kTrans, m - i, nrhs, ib, aii, lda, t, ib,
                                    b + cm_offset(i, 0, lda), lda, w);
    }
  }
}

}  // namespace rs
