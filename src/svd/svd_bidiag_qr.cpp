// Bidiagonal implicit QR: removal of the extra column, the values-only
// dqds branch, the QR iteration with zero-shift and shifted sweeps, sign
// correction and the sorts.
#include "svd/svd_bidiag_qr.h"

#include <cmath>

#include "common/blas.h"
#include "common/status.h"
#include "kernels/rotations.h"
#include "kernels/value_sort.h"
#include "svd/svd_2x2.h"
#include "svd/svd_dqds.h"
#include "svd/svd_rotation.h"
#include "svd/svd_tuning.h"

namespace rs {

namespace {

inline double max_of(double a, double b) { return b > a ? b : a; }
inline double min_of(double a, double b) { return b < a ? b : a; }
// max that lets a NaN through (a NaN must not vanish into a scale factor).
inline double max_nan(double a, double b) { return (b > a || b != b) ? b : a; }
// +1 for x >= 0 (-0 included), -1 otherwise.
inline double sign_of(double x) { return x < 0.0 ? -1.0 : 1.0; }

// Values-only branch for n >= 2.  Returns true when d holds the singular
// values in decreasing order (finished); false when d, e hold a bidiagonal
// matrix with the same singular values for the QR iteration to take over.
bool values_only(int32_t n, double* d, double* e, double* work) {
  if (n == 2) {
    double smin, smax;
    svd_2x2_values(d[0], e[0], d[1], &smin, &smax);
    d[0] = smax;
    d[1] = smin;
    return true;
  }
  double sigmx = 0.0;
  for (int32_t i = 0; i < n; ++i) d[i] = std::fabs(d[i]);
  for (int32_t i = 0; i < n - 1; ++i) sigmx = max_nan(sigmx, std::fabs(e[i]));
  if (sigmx == 0.0) {
    value_sort(n, d, SortDirection::kDescending);
    return true;
  }
  for (int32_t i = 0; i < n; ++i) sigmx = max_nan(sigmx, d[i]);

  // The qd array of squares of the scaled entries.
  for (int32_t i = 0; i < n - 1; ++i) {
    work[2 * i] = d[i];
    work[2 * i + 1] = e[i];
  }
  work[2 * n - 2] = d[n - 1];
  // work := work / sigmx
  blas::dscal(2 * n - 1, 1.0 / sigmx, work, 1);
  for (int32_t i = 0; i < 2 * n - 1; ++i) work[i] = work[i] * work[i];
  work[2 * n - 1] = 0.0;

  bool restored = false;
  if (svd_dqds(n, work, &restored) == kStatusOk) {
    for (int32_t i = 0; i < n; ++i) d[i] = std::sqrt(work[i]);
    // d := sigmx * d
    blas::dscal(n, sigmx, d, 1);
    return true;
  }
  if (restored) {
    // The restored qd array: same singular values, partly reduced.
    for (int32_t i = 0; i < n; ++i) d[i] = std::sqrt(work[2 * i]);
    for (int32_t i = 0; i < n - 1; ++i) e[i] = std::sqrt(work[2 * i + 1]);
    // d := sigmx * d,  e := sigmx * e
    blas::dscal(n, sigmx, d, 1);
    blas::dscal(n - 1, sigmx, e, 1);
  }
  // Otherwise dqds stopped in its working layout: d (= |d|) and e are still
  // the input's and the QR iteration starts from them.
  return false;
}

// Extra column: rotations from the right fold e[n-1] into the square part
// (the matrix turns lower bidiagonal), rotations from the left make it upper
// again.
void remove_extra_column(int32_t n, int32_t ncvt, int32_t nru, double* d, double* e, double* vt,
                         int32_t ldvt, double* u, int32_t ldu, double* work) {
  const bool rotate = ncvt >= 1 || nru >= 1;
  double c, s, r;
  for (int32_t i = 0; i < n - 1; ++i) {
    svd_rotation_generate(d[i], e[i], &c, &s, &r);
    d[i] = r;
    e[i] = s * d[i + 1];
    d[i + 1] = c * d[i + 1];
    if (rotate) {
      work[i] = c;
      work[n + i] = s;
    }
  }
  svd_rotation_generate(d[n - 1], e[n - 1], &c, &s, &r);
  d[n - 1] = r;
  e[n - 1] = 0.0;
  if (rotate) {
    work[n - 1] = c;
    work[2 * n - 1] = s;
  }
  if (ncvt >= 1) rotation_apply_sequence('L', 'F', n + 1, ncvt, work, work + n, vt, ldvt);
  for (int32_t i = 0; i < n - 1; ++i) {
    svd_rotation_generate(d[i], e[i], &c, &s, &r);
    d[i] = r;
    e[i] = s * d[i + 1];
    d[i + 1] = c * d[i + 1];
    if (rotate) {
      work[i] = c;
      work[n + i] = s;
    }
  }
  if (nru >= 1) rotation_apply_sequence('R', 'F', nru, n, work, work + n, u, ldu);
}

// The four sweeps over rows ll..m.  cr, sr, cl, sl receive the right and
// left rotations, applied afterwards to vt and u in one pass each.
struct Sweep {
  int32_t ll, m, ncvt, nru;
  double *d, *e, *vt, *u;
  int32_t ldvt, ldu;
  double *cr, *sr, *cl, *sl;

  double* vt_row() const { return vt + ll; }
  double* u_col() const { return u + static_cast<int64_t>(ll) * ldu; }

  void apply(char direct, const double* rc, const double* rs, const double* lc,
             const double* ls) const {
    const int32_t len = m - ll + 1;
    if (ncvt >= 1) rotation_apply_sequence('L', direct, len, ncvt, rc, rs, vt_row(), ldvt);
    if (nru >= 1) rotation_apply_sequence('R', direct, nru, len, lc, ls, u_col(), ldu);
  }

  void zero_shift_down() const {
    double cs = 1.0, sn = 0.0, oldcs = 1.0, oldsn = 0.0, r;
    for (int32_t i = ll; i < m; ++i) {
      const int32_t k = i - ll;
      svd_rotation_generate(d[i] * cs, e[i], &cs, &sn, &r);
      if (i > ll) e[i - 1] = oldsn * r;
      svd_rotation_generate(oldcs * r, d[i + 1] * sn, &oldcs, &oldsn, &d[i]);
      cr[k] = cs;
      sr[k] = sn;
      cl[k] = oldcs;
      sl[k] = oldsn;
    }
    const double h = d[m] * cs;
    d[m] = h * oldcs;
    e[m - 1] = h * oldsn;
    apply('F', cr, sr, cl, sl);
  }

  void zero_shift_up() const {
    double cs = 1.0, sn = 0.0, oldcs = 1.0, oldsn = 0.0, r;
    for (int32_t i = m; i > ll; --i) {
      const int32_t k = i - ll - 1;
      svd_rotation_generate(d[i] * cs, e[i - 1], &cs, &sn, &r);
      if (i < m) e[i] = oldsn * r;
      svd_rotation_generate(oldcs * r, d[i - 1] * sn, &oldcs, &oldsn, &d[i]);
      cr[k] = cs;
      sr[k] = -sn;
      cl[k] = oldcs;
      sl[k] = -oldsn;
    }
    const double h = d[ll] * cs;
    d[ll] = h * oldcs;
    e[ll] = h * oldsn;
    apply('B', cl, sl, cr, sr);
  }

  void shifted_down(double shift) const {
    double f = (std::fabs(d[ll]) - shift) * (sign_of(d[ll]) + shift / d[ll]);
    double g = e[ll];
    double cosr, sinr, cosl, sinl, r;
    for (int32_t i = ll; i < m; ++i) {
      const int32_t k = i - ll;
      svd_rotation_generate(f, g, &cosr, &sinr, &r);
      if (i > ll) e[i - 1] = r;
      f = cosr * d[i] + sinr * e[i];
      e[i] = cosr * e[i] - sinr * d[i];
      g = sinr * d[i + 1];
      d[i + 1] = cosr * d[i + 1];
      svd_rotation_generate(f, g, &cosl, &sinl, &r);
      d[i] = r;
      f = cosl * e[i] + sinl * d[i + 1];
      d[i + 1] = cosl * d[i + 1] - sinl * e[i];
      if (i < m - 1) {
        g = sinl * e[i + 1];
        e[i + 1] = cosl * e[i + 1];
      }
      cr[k] = cosr;
      sr[k] = sinr;
      cl[k] = cosl;
      sl[k] = sinl;
    }
    e[m - 1] = f;
    apply('F', cr, sr, cl, sl);
  }

  void shifted_up(double shift) const {
    double f = (std::fabs(d[m]) - shift) * (sign_of(d[m]) + shift / d[m]);
    double g = e[m - 1];
    double cosr, sinr, cosl, sinl, r;
    for (int32_t i = m; i > ll; --i) {
      const int32_t k = i - ll - 1;
      svd_rotation_generate(f, g, &cosr, &sinr, &r);
      if (i < m) e[i] = r;
      f = cosr * d[i] + sinr * e[i - 1];
      e[i - 1] = cosr * e[i - 1] - sinr * d[i];
      g = sinr * d[i - 1];
      d[i - 1] = cosr * d[i - 1];
      svd_rotation_generate(f, g, &cosl, &sinl, &r);
      d[i] = r;
      f = cosl * e[i - 1] + sinl * d[i - 1];
      d[i - 1] = cosl * d[i - 1] - sinl * e[i - 1];
      if (i > ll + 1) {
        g = sinl * e[i - 2];
        e[i - 2] = cosl * e[i - 2];
      }
      cr[k] = cosr;
      sr[k] = -sinr;
      cl[k] = cosl;
      sl[k] = -sinl;
    }
    e[ll] = f;
    apply('B', cl, sl, cr, sr);
  }
};

// The QR iteration on the square upper bidiagonal (d, e[0..n-2]).  Returns
// kStatusNoConvergence when the budget is exceeded.
int32_t qr_iteration(int32_t n, int32_t ncvt, int32_t nru, double* d, double* e, double* vt,
                     int32_t ldvt, double* u, int32_t ldu, double* work) {
  const double tol = kBidiagQrTol;
  const double eps = kBidiagQrEps;
  const int64_t maxit = kBidiagQrPassesPerOrderSquared * static_cast<int64_t>(n) * n;

  // Relative threshold from an estimate of the smallest singular value (the
  // last row takes no part), floored by an absolute value.
  double sminoa = std::fabs(d[0]);
  if (sminoa != 0.0 && n > 2) {
    double mu = sminoa;
    for (int32_t i = 1; i <= n - 2; ++i) {
      mu = std::fabs(d[i]) * (mu / (mu + std::fabs(e[i - 1])));
      sminoa = min_of(sminoa, mu);
      if (sminoa == 0.0) break;
    }
  }
  const double floor = static_cast<double>(maxit) / kBidiagQrFloorDivisor;
  const double rel = (tol / std::sqrt(static_cast<double>(n))) * sminoa;
  // Written so that a NaN estimate gives the floor: the split test must stay
  // a real comparison, or an entry set to 0 by a convergence test would never
  // be recognised as a split and the iteration would make no progress.
  const double thresh = rel > floor ? rel : floor;

  Sweep sw{0, 0, ncvt, nru, d, e, vt, u, ldvt, ldu, work, work + n, work + 2 * n, work + 3 * n};
  int32_t m = n - 1;
  int64_t iter = 0;
  int32_t idir = 0;
  int32_t oldll = -1, oldm = n;
  while (m > 0) {
    if (iter > maxit) return kStatusNoConvergence;

    // Find the bottom unreduced block ll..m.
    double smax = std::fabs(d[m]);
    int32_t ll = 0;
    bool split = false;
    int32_t l = m - 1;
    for (; l >= 0; --l) {
      if (std::fabs(e[l]) <= thresh) {
        e[l] = 0.0;
        split = true;
        break;
      }
      smax = max_of(max_of(smax, std::fabs(d[l])), std::fabs(e[l]));
    }
    if (split) {
      if (l == m - 1) {
        --m;
        continue;
      }
      ll = l + 1;
    }

    if (ll == m - 1) {
      // 2 by 2 block by the closed form.
      double sigmn, sigmx, sinr, cosr, sinl, cosl;
      svd_2x2_decompose(d[m - 1], e[m - 1], d[m], &sigmn, &sigmx, &sinr, &cosr, &sinl, &cosl);
      d[m - 1] = sigmx;
      e[m - 1] = 0.0;
      d[m] = sigmn;
      if (ncvt >= 1) blas::drot(ncvt, vt + (m - 1), ldvt, vt + m, ldvt, cosr, sinr);
      if (nru >= 1) {
        blas::drot(nru, u + static_cast<int64_t>(m - 1) * ldu, 1, u + static_cast<int64_t>(m) * ldu,
                   1, cosl, sinl);
      }
      m -= 2;
      continue;
    }

    // Sweep direction, chosen again whenever the block changed at an end.
    if (ll > oldll || m < oldm) idir = std::fabs(d[ll]) >= std::fabs(d[m]) ? 1 : 2;

    // Convergence tests, with the estimate sminl of the smallest singular
    // value of the block.
    double sminl;
    bool converged = false;
    if (idir == 1) {
      if (std::fabs(e[m - 1]) <= tol * std::fabs(d[m])) {
        e[m - 1] = 0.0;
        continue;
      }
      double mu = std::fabs(d[ll]);
      sminl = mu;
      for (int32_t j = ll; j < m; ++j) {
        if (std::fabs(e[j]) <= tol * mu) {
          e[j] = 0.0;
          converged = true;
          break;
        }
        mu = std::fabs(d[j + 1]) * (mu / (mu + std::fabs(e[j])));
        sminl = min_of(sminl, mu);
      }
    } else {
      if (std::fabs(e[ll]) <= tol * std::fabs(d[ll])) {
        e[ll] = 0.0;
        continue;
      }
      double mu = std::fabs(d[m]);
      sminl = mu;
      for (int32_t j = m - 1; j >= ll; --j) {
        if (std::fabs(e[j]) <= tol * mu) {
          e[j] = 0.0;
          converged = true;
          break;
        }
        mu = std::fabs(d[j]) * (mu / (mu + std::fabs(e[j])));
        sminl = min_of(sminl, mu);
      }
    }
    if (converged) continue;
    oldll = ll;
    oldm = m;

    // Shift: zero when it could not improve on relative accuracy, else the
    // smaller singular value of the trailing (idir = 1) or leading 2 by 2.
    double shift = 0.0;
    if (!((tol * n) * (sminl / smax) <= eps)) {
      double sll, r;
      if (idir == 1) {
        sll = std::fabs(d[ll]);
        svd_2x2_values(d[m - 1], e[m - 1], d[m], &shift, &r);
      } else {
        sll = std::fabs(d[m]);
        svd_2x2_values(d[ll], e[ll], d[ll + 1], &shift, &r);
      }
      if (sll > 0.0) {
        const double q = shift / sll;
        if (q * q < eps) shift = 0.0;
      }
    }
    iter += m - ll;

    sw.ll = ll;
    sw.m = m;
    if (shift == 0.0) {
      if (idir == 1) {
        sw.zero_shift_down();
      } else {
        sw.zero_shift_up();
      }
    } else {
      if (idir == 1) {
        sw.shifted_down(shift);
      } else {
        sw.shifted_up(shift);
      }
    }
    if (idir == 1) {
      if (std::fabs(e[m - 1]) <= thresh) e[m - 1] = 0.0;
    } else {
      if (std::fabs(e[ll]) <= thresh) e[ll] = 0.0;
    }
  }
  return kStatusOk;
}

// Makes d non-negative (negating the matching columns of u).
void fix_signs(int32_t n, int32_t nru, double* d, double* u, int32_t ldu) {
  for (int32_t i = 0; i < n; ++i) {
    if (d[i] < 0.0) {
      d[i] = -d[i];
      // u(:, i) := -u(:, i)
      if (nru >= 1) blas::dscal(nru, -1.0, u + static_cast<int64_t>(i) * ldu, 1);
    }
  }
}

// Exchanges values p and q with their rows of vt and columns of u.
void swap_pair(int32_t p, int32_t q, int32_t ncvt, int32_t nru, double* d, double* vt, int32_t ldvt,
               double* u, int32_t ldu) {
  const double t = d[p];
  d[p] = d[q];
  d[q] = t;
  // vt(p, :) <-> vt(q, :)
  if (ncvt >= 1) blas::dswap(ncvt, vt + p, ldvt, vt + q, ldvt);
  // u(:, p) <-> u(:, q)
  if (nru >= 1) {
    blas::dswap(nru, u + static_cast<int64_t>(p) * ldu, 1, u + static_cast<int64_t>(q) * ldu, 1);
  }
}

// Decreasing order: the smallest of d[0..n-1-i] (last one on ties) goes to
// position n-1-i.
void sort_descending(int32_t n, int32_t ncvt, int32_t nru, double* d, double* vt, int32_t ldvt,
                     double* u, int32_t ldu) {
  for (int32_t i = 0; i < n - 1; ++i) {
    const int32_t last = n - 1 - i;
    int32_t isub = 0;
    double smin = d[0];
    for (int32_t j = 1; j <= last; ++j) {
      if (d[j] <= smin) {
        isub = j;
        smin = d[j];
      }
    }
    if (isub != last) swap_pair(isub, last, ncvt, nru, d, vt, ldvt, u, ldu);
  }
}

// Ascending order: the smallest of d[i..n-1] (first one on ties) goes to
// position i.
void sort_ascending(int32_t n, int32_t ncvt, int32_t nru, double* d, double* vt, int32_t ldvt,
                    double* u, int32_t ldu) {
  for (int32_t i = 0; i < n - 1; ++i) {
    int32_t isub = i;
    double smin = d[i];
    for (int32_t j = i + 1; j < n; ++j) {
      if (d[j] < smin) {
        isub = j;
        smin = d[j];
      }
    }
    if (isub != i) swap_pair(isub, i, ncvt, nru, d, vt, ldvt, u, ldu);
  }
}

}  // namespace

int32_t svd_bidiag_qr(int32_t sqre, int32_t n, int32_t ncvt, int32_t nru, double* d, double* e,
                      double* vt, int32_t ldvt, double* u, int32_t ldu, double* work) {
  if (sqre == 1) remove_extra_column(n, ncvt, nru, d, e, vt, ldvt, u, ldu, work);
  if (n >= 2) {
    bool finished = false;
    if (ncvt == 0 && nru == 0) finished = values_only(n, d, e, work);
    if (!finished) {
      const int32_t status = qr_iteration(n, ncvt, nru, d, e, vt, ldvt, u, ldu, work);
      if (status != kStatusOk) return status;
    }
    if (!finished) {
      fix_signs(n, nru, d, u, ldu);
      sort_descending(n, ncvt, nru, d, vt, ldvt, u, ldu);
    }
  } else {
    fix_signs(n, nru, d, u, ldu);
  }
  sort_ascending(n, ncvt, nru, d, vt, ldvt, u, ldu);
  return kStatusOk;
}

}  // namespace rs
