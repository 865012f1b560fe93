// Root-free QL/QR for the eigenvalues of a symmetric tridiagonal matrix.
#include "symeig/tridiag_values.h"

#include <cmath>

#include "common/status.h"
#include "kernels/rotations.h"
#include "kernels/value_sort.h"
#include "symeig/sym2x2.h"
#include "symeig/symeig_tuning.h"
#include "symeig/tridiag_blocks.h"

namespace rs {

namespace {

// The p of the next rotation of a root-free sweep: gamma^2 / c, from the
// squared cosine c of this one.  Once c is tiny, gamma^2 and c may have
// fallen into the subnormal range and lost their precision while their
// quotient stays of the order of the block's norm squared: a quotient of
// two such numbers would be off by up to a few percent (on a block with a
// huge coupling beside entries 1e-160 times smaller, the large eigenvalues
// came out wrong by parts in 1e4).  Below kRootFreeCosineFloor the limit
// that an exactly zero c takes, oldc * bb, is used instead; it is what
// the quotient tends to as c goes to 0 and differs from it by less than
// 8 sqrt(c) times the norm squared.
inline double next_p(double gamma, double c, double oldc, double bb) {
  return c >= kRootFreeCosineFloor ? (gamma * gamma) / c : oldc * bb;
}

// One root-free QL sweep on rows l..m (e holds squares), shifted by the
// eigenvalue of the leading 2 by 2 block nearer d(l).
void ql_sweep(double* d, double* e, int32_t l, int32_t m) {
  double p = d[l];
  const double rte = std::sqrt(e[l]);
  const double t = (d[l + 1] - p) / (2.0 * rte);
  double r = scalar_hypot(t, 1.0);
  const double sigma = t >= 0.0 ? p - rte / (t + r) : p - rte / (t - r);
  double c = 1.0, s = 0.0;
  double gamma = d[m] - sigma;
  p = gamma * gamma;
  for (int32_t i = m - 1; i >= l; --i) {
    const double bb = e[i];
    r = p + bb;
    if (i < m - 1) e[i + 1] = s * r;
    const double oldc = c;
    c = p / r;
    s = bb / r;
    const double oldgamma = gamma;
    const double u = d[i] + oldgamma;
    gamma = c * (u - sigma) - oldgamma;
    d[i + 1] = u - gamma;
    p = next_p(gamma, c, oldc, bb);
  }
  e[l] = s * p;
  d[l] = sigma + gamma;
}

// The mirror image: one root-free QR sweep on rows m..l (m < l), shifted by
// the eigenvalue of the trailing 2 by 2 block nearer d(l).
void qr_sweep(double* d, double* e, int32_t l, int32_t m) {
  double p = d[l];
  const double rte = std::sqrt(e[l - 1]);
  const double t = (d[l - 1] - p) / (2.0 * rte);
  double r = scalar_hypot(t, 1.0);
  const double sigma = t >= 0.0 ? p - rte / (t + r) : p - rte / (t - r);
  double c = 1.0, s = 0.0;
  double gamma = d[m] - sigma;
  p = gamma * gamma;
  for (int32_t i = m; i <= l - 1; ++i) {
    const double bb = e[i];
    r = p + bb;
    if (i > m) e[i - 1] = s * r;
    const double oldc = c;
    c = p / r;
    s = bb / r;
    const double oldgamma = gamma;
    const double u = d[i + 1] + oldgamma;
    gamma = c * (u - sigma) - oldgamma;
    d[i] = u - gamma;
    p = next_p(gamma, c, oldc, bb);
  }
  e[l - 1] = s * p;
  d[l] = sigma + gamma;
}

// Iterates the block rows lo..hi (e squared) by QL from lo until every
// eigenvalue has converged or the budget is spent.
void iterate_ql(double* d, double* e, int32_t l, int32_t lend, int32_t& jtot, int32_t nmaxit) {
  while (l <= lend) {
    int32_t m = l;
    for (; m < lend; ++m) {
      if (std::fabs(e[m]) <= std::fabs(d[m] * d[m + 1]) * kHalfUnitRoundoffSquared) {
        e[m] = 0.0;
        break;
      }
    }
    if (m == l) {  // d(l) has converged
      ++l;
      continue;
    }
    if (m == l + 1) {
      double rt1, rt2;
      symeig_2x2_values(d[l], std::sqrt(e[l]), d[l + 1], &rt1, &rt2);
      d[l] = rt1;
      d[l + 1] = rt2;
      e[l] = 0.0;
      l += 2;
      continue;
    }
    if (jtot == nmaxit) return;
    ++jtot;
    ql_sweep(d, e, l, m);
  }
}

// QR form: works from the bottom row l up to the top row lend.
void iterate_qr(double* d, double* e, int32_t l, int32_t lend, int32_t& jtot, int32_t nmaxit) {
  while (l >= lend) {
    int32_t m = l;
    for (; m > lend; --m) {
      if (std::fabs(e[m - 1]) <= std::fabs(d[m] * d[m - 1]) * kHalfUnitRoundoffSquared) {
        e[m - 1] = 0.0;
        break;
      }
    }
    if (m == l) {
      --l;
      continue;
    }
    if (m == l - 1) {
      double rt1, rt2;
      symeig_2x2_values(d[l], std::sqrt(e[l - 1]), d[l - 1], &rt1, &rt2);
      d[l] = rt1;
      d[l - 1] = rt2;
      e[l - 1] = 0.0;
      l -= 2;
      continue;
    }
    if (jtot == nmaxit) return;
    ++jtot;
    qr_sweep(d, e, l, m);
  }
}

}  // namespace

int32_t symeig_tridiag_values(int32_t n, double* d, double* e) {
  if (n <= 1) return kStatusOk;
  const int32_t nmaxit = kTridiagSweepsPerRow * n;
  int32_t jtot = 0;
  int32_t l1 = 0;
  while (l1 < n) {
    // Split off the next unreduced block l..lend.
    const int32_t m = tridiag_block_end(n, d, e, l1);
    const int32_t lsv = l1;
    const int32_t lendsv = m;
    l1 = m + 1;
    if (lendsv == lsv) continue;

    // One-norm of the block, before squaring.
    const double anorm = tridiag_block_norm(d, e, lsv, lendsv);
    // Scale into the safe range and square the off-diagonal.  The upper
    // bound keeps (2*anorm)^2, the largest square a sweep forms, finite.
    const double bound = tridiag_scale_target(anorm, kRootFreeScaleMax);
    if (bound != 0.0) {
      const double sc = bound / anorm;
      tridiag_scale_diagonal(d, lsv, lendsv, sc);
      for (int32_t i = lsv; i < lendsv; ++i) {
        const double t = sc * e[i];
        e[i] = t * t;
      }
    } else {
      for (int32_t i = lsv; i < lendsv; ++i) e[i] *= e[i];
    }

    // QR from the bottom when the top entry is the larger one, else QL.
    if (std::fabs(d[lsv]) > std::fabs(d[lendsv])) {
      iterate_qr(d, e, lendsv, lsv, jtot, nmaxit);
    } else {
      iterate_ql(d, e, lsv, lendsv, jtot, nmaxit);
    }

    if (bound != 0.0) tridiag_scale_diagonal(d, lsv, lendsv, anorm / bound);

    if (jtot >= nmaxit) {
      const int32_t count = tridiag_count_nonzero(n, e);
      // With every off-diagonal zero the remaining rows are already
      // eigenvalues: the result is complete and is sorted below.
      if (count != 0) return count;
      break;
    }
  }
  value_sort(n, d, SortDirection::kAscending);
  return kStatusOk;
}

}  // namespace rs
