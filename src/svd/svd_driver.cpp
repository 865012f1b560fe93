// The singular value driver: screening and scaling, the path by shape and
// job, the bidiagonal solver and the back-transformations.
#include "svd/svd_driver.h"

#include <cmath>
#include <cstdint>

#include "common/blas.h"
#include "common/dense_view.h"
#include "common/status.h"
#include "kernels/bidiag_apply_qp.h"
#include "kernels/dense_helpers.h"
#include "kernels/lq_factor.h"
#include "kernels/lq_generate_q.h"
#include "kernels/qr_factor.h"
#include "kernels/qr_generate_q.h"
#include "svd/svd_bidiag_dc.h"
#include "svd/svd_bidiag_reduce.h"
#include "svd/svd_bidiag_reduce_two_stage.h"
#include "svd/svd_tuning.h"

namespace rs {

namespace {

// Orders from which the workspace formula no longer fits in 64 bits.
constexpr int64_t kSvdWorkSaturateFrom = int64_t{1} << 30;

// Screens A for non-finite entries (false when there is one) and sets *e to
// the exponent that brings the largest magnitude into [1/2, 1) (0 for a
// zero matrix).
bool scale_exponent(int32_t m, int32_t n, const double* a, int32_t lda, int32_t* e) {
  double amax = 0.0;
  for (int32_t j = 0; j < n; ++j) {
    const double* col = a + cm_offset(0, j, lda);
    for (int32_t i = 0; i < m; ++i) {
      const double v = std::fabs(col[i]);
      if (!(v <= amax)) {
        if (!std::isfinite(v)) return false;
        amax = v;
      }
    }
  }
  *e = 0;
  if (amax == 0.0) return true;
  int exponent = 0;
  (void)std::frexp(amax, &exponent);  // amax = f * 2^exponent, 1/2 <= f < 1
  *e = -exponent;
  return true;
}

// Reduction for values only of the m by n matrix at A: two-stage when the
// tested order reaches kSvdTwoStageFrom (band width by x), one-stage
// otherwise; e at work, the reductions' workspace behind it.
void reduce_values(int32_t m, int32_t n, double* a, int32_t lda, int32_t order, int32_t x,
                   double* s, double* work) {
  const int32_t k = m < n ? m : n;
  if (order >= kSvdTwoStageFrom) {
    svd_bidiag_reduce_two_stage(m, n, a, lda, svd_two_stage_band_width(x), s, work, work + k);
  } else {
    svd_bidiag_reduce(m, n, a, lda, s, work, work + k, work + 2 * static_cast<int64_t>(k),
                      work + 3 * static_cast<int64_t>(k));
  }
}

// ---- m >= n ---------------------------------------------------------------------

int32_t qr_first_values(int32_t m, int32_t n, DenseMatrix a, double* s, double* work,
                        int32_t* iwork) {
  qr_factor(m, n, a.data, a.ld, work, work + n);
  for (int32_t j = 0; j < n; ++j) {
    for (int32_t i = j + 1; i < n; ++i) a(i, j) = 0.0;
  }
  reduce_values(n, n, a.data, a.ld, n, n, s, work);
  return svd_bidiag_dc('U', 'N', n, s, work, nullptr, 0, nullptr, 0, work + n, iwork);
}

int32_t qr_first_all(int32_t m, int32_t n, DenseMatrix a, double* s, DenseMatrix u, DenseMatrix vt,
                     double* work, int32_t* iwork) {
  const int64_t n2 = static_cast<int64_t>(n) * n;
  double* const iu = work;  // n by n, leading dimension n
  double* const tau = work + n2;
  qr_factor(m, n, a.data, a.ld, tau, tau + n);
  // U := the reflectors and R's diagonal (the lower trapezoid of A).
  for (int32_t j = 0; j < n; ++j) {
    for (int32_t i = j; i < m; ++i) u(i, j) = a(i, j);
  }
  qr_generate_q(m, m, n, u.data, u.ld, tau, tau + n);
  for (int32_t j = 0; j < n; ++j) {
    for (int32_t i = j + 1; i < n; ++i) a(i, j) = 0.0;
  }
  double* const e = work + n2;
  double* const tauq = e + n;
  double* const taup = e + 2 * static_cast<int64_t>(n);
  double* const w = e + 3 * static_cast<int64_t>(n);
  svd_bidiag_reduce(n, n, a.data, a.ld, s, e, tauq, taup, w);
  const int32_t status = svd_bidiag_dc('U', 'I', n, s, e, iu, n, vt.data, vt.ld, w, iwork);
  if (status != kStatusOk) return status;
  bidiag_apply_qp('Q', 'L', 'N', n, n, n, a.data, a.ld, tauq, iu, n, w);
  bidiag_apply_qp('P', 'R', 'T', n, n, n, a.data, a.ld, taup, vt.data, vt.ld, w);
  // A := Q(:, 0:n-1) * IU, then the first n columns of U := A.
  blas::dgemm('N', 'N', m, n, n, 1.0, u.data, u.ld, iu, n, 0.0, a.data, a.ld);
  matrix_copy(m, n, a.data, a.ld, u.data, u.ld);
  return kStatusOk;
}

int32_t qr_first_overwrite(int32_t m, int32_t n, DenseMatrix a, double* s, DenseMatrix vt,
                           double* work, int32_t* iwork) {
  const int64_t n2 = static_cast<int64_t>(n) * n;
  double* const iu = work;       // n by n
  double* const ir = work + n2;  // n by n
  double* const tau = work + 2 * n2;
  qr_factor(m, n, a.data, a.ld, tau, tau + n);
  matrix_copy_upper(n, a.data, a.ld, ir, n);
  for (int32_t j = 0; j < n; ++j) {
    for (int32_t i = j + 1; i < n; ++i) ir[cm_offset(i, j, n)] = 0.0;
  }
  qr_generate_q(m, n, n, a.data, a.ld, tau, tau + n);
  double* const e = work + 2 * n2;
  double* const tauq = e + n;
  double* const taup = e + 2 * static_cast<int64_t>(n);
  double* const w = e + 3 * static_cast<int64_t>(n);
  svd_bidiag_reduce(n, n, ir, n, s, e, tauq, taup, w);
  const int32_t status = svd_bidiag_dc('U', 'I', n, s, e, iu, n, vt.data, vt.ld, w, iwork);
  if (status != kStatusOk) return status;
  bidiag_apply_qp('Q', 'L', 'N', n, n, n, ir, n, tauq, iu, n, w);
  bidiag_apply_qp('P', 'R', 'T', n, n, n, ir, n, taup, vt.data, vt.ld, w);
  // A := A * IU in row blocks, each product formed from work + n^2 on.
  const int32_t chunk = kSvdChunkPerOrder * n + kSvdChunkExtra;
  for (int32_t i = 0; i < m; i += chunk) {
    const int32_t c = m - i < chunk ? m - i : chunk;
    // IR(0:c-1, :) := A(i:i+c-1, :) * IU
    blas::dgemm('N', 'N', c, n, n, 1.0, a.at(i, 0), a.ld, iu, n, 0.0, ir, c);
    matrix_copy(c, n, ir, c, a.at(i, 0), a.ld);
  }
  return kStatusOk;
}

int32_t direct_tall(char job, int32_t m, int32_t n, DenseMatrix a, double* s, DenseMatrix u,
                    DenseMatrix vt, double* work, int32_t* iwork) {
  double* const e = work;
  double* const tauq = work + n;
  double* const taup = work + 2 * static_cast<int64_t>(n);
  double* const w = work + 3 * static_cast<int64_t>(n);
  if (job == 'N') {
    reduce_values(m, n, a.data, a.ld, n, n, s, work);
    return svd_bidiag_dc('U', 'N', n, s, e, nullptr, 0, nullptr, 0, work + n, iwork);
  }
  svd_bidiag_reduce(m, n, a.data, a.ld, s, e, tauq, taup, w);
  if (job == 'A') {
    matrix_set_zero(m, m - n, u.at(0, n), u.ld);
    const int32_t status = svd_bidiag_dc('U', 'I', n, s, e, u.data, u.ld, vt.data, vt.ld, w, iwork);
    if (status != kStatusOk) return status;
    if (m > n) matrix_set_identity(m - n, u.at(n, n), u.ld);
    bidiag_apply_qp('Q', 'L', 'N', m, m, n, a.data, a.ld, tauq, u.data, u.ld, w);
    bidiag_apply_qp('P', 'R', 'T', n, n, m, a.data, a.ld, taup, vt.data, vt.ld, w);
    return kStatusOk;
  }
  double* const iu = w;  // m by n, leading dimension m
  double* const w2 = w + static_cast<int64_t>(m) * n;
  const int32_t status = svd_bidiag_dc('U', 'I', n, s, e, iu, m, vt.data, vt.ld, w2, iwork);
  if (status != kStatusOk) return status;
  bidiag_apply_qp('P', 'R', 'T', n, n, n, a.data, a.ld, taup, vt.data, vt.ld, w2);
  bidiag_apply_qp('Q', 'L', 'N', m, n, n, a.data, a.ld, tauq, iu, m, w2);
  matrix_copy(m, n, iu, m, a.data, a.ld);
  return kStatusOk;
}

// ---- m < n ----------------------------------------------------------------------

int32_t lq_first_values(int32_t m, int32_t n, DenseMatrix a, double* s, double* work,
                        int32_t* iwork) {
  lq_factor(m, n, a.data, a.ld, work, work + m);
  for (int32_t j = 1; j < m; ++j) {
    for (int32_t i = 0; i < j; ++i) a(i, j) = 0.0;
  }
  reduce_values(m, m, a.data, a.ld, m, m, s, work);
  // The solver's workspace starts n doubles in.
  return svd_bidiag_dc('U', 'N', m, s, work, nullptr, 0, nullptr, 0, work + n, iwork);
}

int32_t lq_first_all(int32_t m, int32_t n, DenseMatrix a, double* s, DenseMatrix u, DenseMatrix vt,
                     double* work, int32_t* iwork) {
  const int64_t m2 = static_cast<int64_t>(m) * m;
  double* const ivt = work;  // m by m, leading dimension m
  double* const tau = work + m2;
  lq_factor(m, n, a.data, a.ld, tau, tau + m);
  // VT := the reflectors and L's diagonal (the upper trapezoid of A).
  for (int32_t j = 0; j < n; ++j) {
    const int32_t last = j < m - 1 ? j : m - 1;
    for (int32_t i = 0; i <= last; ++i) vt(i, j) = a(i, j);
  }
  lq_generate_q(n, n, m, vt.data, vt.ld, tau, tau + m);
  for (int32_t j = 1; j < m; ++j) {
    for (int32_t i = 0; i < j; ++i) a(i, j) = 0.0;
  }
  double* const e = work + m2;
  double* const tauq = e + m;
  double* const taup = e + 2 * static_cast<int64_t>(m);
  double* const w = e + 3 * static_cast<int64_t>(m);
  svd_bidiag_reduce(m, m, a.data, a.ld, s, e, tauq, taup, w);
  const int32_t status = svd_bidiag_dc('U', 'I', m, s, e, u.data, u.ld, ivt, m, w, iwork);
  if (status != kStatusOk) return status;
  bidiag_apply_qp('Q', 'L', 'N', m, m, m, a.data, a.ld, tauq, u.data, u.ld, w);
  bidiag_apply_qp('P', 'R', 'T', m, m, m, a.data, a.ld, taup, ivt, m, w);
  // A := IVT * Q(0:m-1, :), then the first m rows of VT := A.
  blas::dgemm('N', 'N', m, n, m, 1.0, ivt, m, vt.data, vt.ld, 0.0, a.data, a.ld);
  matrix_copy(m, n, a.data, a.ld, vt.data, vt.ld);
  return kStatusOk;
}

int32_t lq_first_overwrite(int32_t m, int32_t n, DenseMatrix a, double* s, DenseMatrix u,
                           double* work, int32_t* iwork) {
  const int64_t m2 = static_cast<int64_t>(m) * m;
  double* const ivt = work;      // m by m
  double* const il = work + m2;  // m by m
  double* const tau = work + 2 * m2;
  lq_factor(m, n, a.data, a.ld, tau, tau + m);
  matrix_copy_lower(m, a.data, a.ld, il, m);
  for (int32_t j = 1; j < m; ++j) {
    for (int32_t i = 0; i < j; ++i) il[cm_offset(i, j, m)] = 0.0;
  }
  lq_generate_q(m, n, m, a.data, a.ld, tau, tau + m);
  double* const e = work + 2 * m2;
  double* const tauq = e + m;
  double* const taup = e + 2 * static_cast<int64_t>(m);
  double* const w = e + 3 * static_cast<int64_t>(m);
  svd_bidiag_reduce(m, m, il, m, s, e, tauq, taup, w);
  const int32_t status = svd_bidiag_dc('U', 'I', m, s, e, u.data, u.ld, ivt, m, w, iwork);
  if (status != kStatusOk) return status;
  bidiag_apply_qp('Q', 'L', 'N', m, m, m, il, m, tauq, u.data, u.ld, w);
  bidiag_apply_qp('P', 'R', 'T', m, m, m, il, m, taup, ivt, m, w);
  // A := IVT * A in column blocks, each product formed from work + m^2 on.
  const int32_t chunk = kSvdChunkPerOrder * m + kSvdChunkExtra;
  for (int32_t i = 0; i < n; i += chunk) {
    const int32_t c = n - i < chunk ? n - i : chunk;
    // IL(:, 0:c-1) := IVT * A(:, i:i+c-1)
    blas::dgemm('N', 'N', m, c, m, 1.0, ivt, m, a.at(0, i), a.ld, 0.0, il, m);
    matrix_copy(m, c, il, m, a.at(0, i), a.ld);
  }
  return kStatusOk;
}

int32_t direct_wide(char job, int32_t m, int32_t n, DenseMatrix a, double* s, DenseMatrix u,
                    DenseMatrix vt, double* work, int32_t* iwork) {
  double* const e = work;
  double* const tauq = work + m;
  double* const taup = work + 2 * static_cast<int64_t>(m);
  double* const w = work + 3 * static_cast<int64_t>(m);
  if (job == 'N') {
    // The two-stage reduction tests the order m but takes its band width
    // from n; its result is upper bidiagonal, which has the same values as
    // its transpose.
    reduce_values(m, n, a.data, a.ld, m, n, s, work);
    return svd_bidiag_dc('L', 'N', m, s, e, nullptr, 0, nullptr, 0, work + n, iwork);
  }
  svd_bidiag_reduce(m, n, a.data, a.ld, s, e, tauq, taup, w);
  if (job == 'A') {
    matrix_set_zero(n, n, vt.data, vt.ld);
    const int32_t status = svd_bidiag_dc('L', 'I', m, s, e, u.data, u.ld, vt.data, vt.ld, w, iwork);
    if (status != kStatusOk) return status;
    matrix_set_identity(n - m, vt.at(m, m), vt.ld);
    bidiag_apply_qp('Q', 'L', 'N', m, m, n, a.data, a.ld, tauq, u.data, u.ld, w);
    bidiag_apply_qp('P', 'R', 'T', n, n, m, a.data, a.ld, taup, vt.data, vt.ld, w);
    return kStatusOk;
  }
  double* const ivt = w;  // m by n, leading dimension m
  double* const w2 = w + static_cast<int64_t>(m) * n;
  matrix_set_zero(m, n - m, ivt + cm_offset(0, m, m), m);
  const int32_t status = svd_bidiag_dc('L', 'I', m, s, e, u.data, u.ld, ivt, m, w2, iwork);
  if (status != kStatusOk) return status;
  bidiag_apply_qp('Q', 'L', 'N', m, m, n, a.data, a.ld, tauq, u.data, u.ld, w2);
  bidiag_apply_qp('P', 'R', 'T', m, n, m, a.data, a.ld, taup, ivt, m, w2);
  matrix_copy(m, n, ivt, m, a.data, a.ld);
  return kStatusOk;
}

}  // namespace

int64_t svd_driver_work(char job, int32_t m, int32_t n) {
  const int64_t k = m < n ? m : n;
  const int64_t mx = m > n ? m : n;
  if (k < 0) return 0;
  if (k >= kSvdWorkSaturateFrom) return INT64_MAX;
  const int64_t lines = kSvdWorkPerLine * mx + k;
  const int64_t small = k * (3 * k + 7);
  const int64_t base = k * k + (lines > small ? lines : small);
  if (job == 'N' || job == 'A') return base;
  return base + static_cast<int64_t>(m) * n;
}

int32_t svd_driver(char job, int32_t m, int32_t n, double* a_data, int32_t lda, double* s,
                   double* u_data, int32_t ldu, double* vt_data, int32_t ldvt, double* work,
                   int32_t* iwork) {
  const int32_t k = m < n ? m : n;
  const DenseMatrix u{u_data, ldu};
  const DenseMatrix vt{vt_data, ldvt};
  if (k < 1) {
    // Nothing to decompose: the orthogonal factor of the non-empty side is
    // the identity.
    if (job == 'A') {
      if (m > 0) matrix_set_identity(m, u_data, ldu);
      if (n > 0) matrix_set_identity(n, vt_data, ldvt);
    }
    return kStatusOk;
  }
  int32_t exponent = 0;
  if (!scale_exponent(m, n, a_data, lda, &exponent)) return kStatusNoConvergence;
  matrix_scale_power_of_two(m, n, a_data, lda, exponent);

  const DenseMatrix a{a_data, lda};
  int32_t status;
  if (m >= n) {
    const bool qr_first = static_cast<double>(m) >= kSvdElongatedRatio * static_cast<double>(n);
    if (qr_first && job == 'N') {
      status = qr_first_values(m, n, a, s, work, iwork);
    } else if (qr_first && job == 'A') {
      status = qr_first_all(m, n, a, s, u, vt, work, iwork);
    } else if (qr_first) {
      status = qr_first_overwrite(m, n, a, s, vt, work, iwork);
    } else {
      status = direct_tall(job == 'N' || job == 'A' ? job : 'O', m, n, a, s, u, vt, work, iwork);
    }
  } else {
    const bool lq_first = static_cast<double>(n) >= kSvdElongatedRatio * static_cast<double>(m);
    if (lq_first && job == 'N') {
      status = lq_first_values(m, n, a, s, work, iwork);
    } else if (lq_first && job == 'A') {
      status = lq_first_all(m, n, a, s, u, vt, work, iwork);
    } else if (lq_first) {
      status = lq_first_overwrite(m, n, a, s, u, work, iwork);
    } else {
      status = direct_wide(job == 'N' || job == 'A' ? job : 'O', m, n, a, s, u, vt, work, iwork);
    }
  }
  if (status != kStatusOk) return status;
  matrix_scale_power_of_two(k, 1, s, k, -exponent);
  return kStatusOk;
}

}  // namespace rs
