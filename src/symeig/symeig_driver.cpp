// Symmetric eigen driver (lower triangle): scaling, one- or two-stage
// tridiagonal reduction, root-free QL/QR for values, implicit QL/QR or
// divide and conquer for vectors, back-transformation, unscaling.
#include "symeig/symeig_driver.h"

#include <cmath>

#include "common/blas.h"
#include "common/dense_view.h"
#include "common/status.h"
#include "kernels/dense_helpers.h"
#include "kernels/qr_apply_q.h"
#include "symeig/input_scaling.h"
#include "symeig/symeig_tuning.h"
#include "symeig/tridiag_dc.h"
#include "symeig/tridiag_qr.h"
#include "symeig/tridiag_reduce.h"
#include "symeig/tridiag_reduce_two_stage.h"
#include "symeig/tridiag_values.h"

namespace rs {

int64_t symeig_driver_work(char jobz, int32_t n) {
  if (n < 1) return 0;
  const int64_t n64 = n;
  if (symeig_uses_two_stage(jobz, n)) {
    return n64 + symeig_tridiag_reduce_two_stage_work(n, symeig_two_stage_band(n));
  }
  const int64_t panel = symeig_tridiag_reduce_work(n);
  if (jobz != 'V') return 2 * n64 + panel;
  const int64_t apply = qr_apply_q_work('L', n - 1, n, n - 1);
  const int64_t scratch = n64 * n64 + 4 * n64 > apply ? n64 * n64 + 4 * n64 : apply;
  const int64_t after = n64 * n64 + scratch;
  return 2 * n64 + (panel > after ? panel : after);
}

int32_t symeig_driver(char jobz, int32_t n, double* a_data, int32_t lda, double* w, double* work,
                      int32_t* iwork) {
  if (n < 1) return kStatusOk;
  DenseMatrix a{a_data, lda};
  const bool vectors = jobz == 'V';

  if (n == 1) {
    w[0] = a(0, 0);
    if (vectors) a(0, 0) = 1.0;
    return kStatusOk;
  }

  const double anrm = symeig_lower_max_abs(n, a);
  double sigma = 0.0;
  const bool scaled = symeig_scale_factor(anrm, kSymeigScaleMax, &sigma);
  if (scaled) symeig_scale_lower(n, sigma, a);

  // Zero matrix: only for a norm that is exactly 0 (a NaN norm goes on to
  // the solvers).  The vectors are the full identity: the unread triangle
  // must not survive as eigenvector entries.
  if (anrm == 0.0) {
    for (int32_t i = 0; i < n; ++i) w[i] = 0.0;
    if (vectors) matrix_set_identity(n, a_data, lda);
    return kStatusOk;
  }

  double* const e = work;
  if (symeig_uses_two_stage(jobz, n)) {
    const int32_t kd = symeig_two_stage_band(n);
    symeig_tridiag_reduce_two_stage(n, a_data, lda, kd, w, e, work + n);
    if (symeig_tridiag_values(n, w, e) > 0) return kStatusNoConvergence;
  } else {
    double* const tau = work + n;
    symeig_tridiag_reduce(n, a_data, lda, w, e, tau, work + 2 * static_cast<int64_t>(n));
    if (!vectors) {
      if (symeig_tridiag_values(n, w, e) > 0) return kStatusNoConvergence;
    } else {
      double* const z = work + 2 * static_cast<int64_t>(n);
      double* const scratch = z + static_cast<int64_t>(n) * n;
      // Tridiagonal eigenvectors into Z (leading dimension n): implicit
      // QL/QR up to order kTridiagLeafSize, divide and conquer above.
      if (symeig_tridiag_dc(n, w, e, z, scratch, iwork) != kStatusOk) return kStatusNoConvergence;
      // Z(1:n-1, :) := Q * Z(1:n-1, :); Q fixes the first coordinate
      qr_apply_q('L', 'N', n - 1, n, n - 1, a.at(1, 0), lda, tau, z + 1, n, scratch);
      matrix_copy(n, n, z, n, a_data, lda);
    }
  }

  if (scaled) {
    // w *= 1/sigma
    blas::dscal(n, 1.0 / sigma, w, 1);
  }
  return kStatusOk;
}

}  // namespace rs
