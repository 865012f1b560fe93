// dqds driver: initial rearrangement and splitting, the block loop over
// svd_dqds_step, the restore after a failed block and the final sort.
#include "svd/svd_dqds.h"

#include <cmath>

#include "common/status.h"
#include "kernels/value_sort.h"
#include "svd/svd_dqds_step.h"
#include "svd/svd_tuning.h"

namespace rs {

namespace {

inline int64_t row(int32_t i) { return 4 * static_cast<int64_t>(i); }
inline double max_of(double a, double b) { return b > a ? b : a; }
inline double min_of(double a, double b) { return b < a ? b : a; }

// One initial dqd pass pair from array p into array 1 - p: a backward pass
// that marks negligible e's with -0, then a forward dqd pass with splitting.
void initial_pass(int32_t n, double* z, int32_t p) {
  const int32_t op = 1 - p;
  const double tol2 = kDqdsTol2;
  double d = z[row(n - 1) + p];
  for (int32_t i = n - 2; i >= 0; --i) {
    double& e = z[row(i) + p + 2];
    const double q = z[row(i) + p];
    if (e <= tol2 * d) {
      e = -0.0;
      d = q;
    } else {
      d = q * (d / (d + e));
    }
  }
  d = z[p];
  for (int32_t i = 0; i <= n - 2; ++i) {
    const int64_t r = row(i);
    double& e = z[r + p + 2];
    const double qn = z[r + 4 + p];
    z[r + op] = d + e;
    if (e <= tol2 * d) {
      e = -0.0;
      z[r + op] = d;
      z[r + op + 2] = 0.0;
      d = qn;
    } else if (kDqdsSafeMin * qn < z[r + op] && kDqdsSafeMin * z[r + op] < qn) {
      const double t = qn / z[r + op];
      z[r + op + 2] = e * t;
      d = d * t;
    } else {
      z[r + op + 2] = qn * (e / z[r + op]);
      d = qn * (d / z[r + op]);
    }
  }
  z[row(n - 1) + op] = d;
}

// Adds the shift sigma back to the block lo..hi held in the ping array.
void unshift_block(double* z, int32_t lo, int32_t hi, double sigma) {
  double t = z[row(lo)];
  z[row(lo)] = z[row(lo)] + sigma;
  for (int32_t k = lo + 1; k <= hi; ++k) {
    const double te = z[row(k - 1) + 2];
    z[row(k - 1) + 2] = te * (t / z[row(k - 1)]);
    t = z[row(k)];
    z[row(k)] = ((sigma + te) + t) - z[row(k - 1) + 2];
  }
}

}  // namespace

void svd_dqds_restore(int32_t n, int32_t lo, int32_t hi, int32_t pp, double sigma, double* z) {
  // The failing block's current values may sit in the pong array (an odd
  // number of steps since its last split check); the restore works on ping.
  if (pp == 1) {
    for (int32_t k = lo; k <= hi; ++k) {
      z[row(k)] = z[row(k) + 1];
      if (k < hi) z[row(k) + 2] = z[row(k) + 3];
    }
  }
  unshift_block(z, lo, hi, sigma);
  // The blocks above, bottom up, each with the shift recorded in the split
  // marker below its last row.  A block ends where the driver's block search
  // ends it, at any e <= 0: the rows above a zero e of the initial
  // splitting (or a split at shift 0) carry no shift, and must not receive
  // the shift of the block below them.
  int32_t hi1 = lo - 1;
  while (hi1 >= 0) {
    int32_t lo1 = hi1;
    while (lo1 >= 1 && z[row(lo1) - 2] > 0.0) --lo1;
    unshift_block(z, lo1, hi1, -z[row(hi1) + 2]);
    hi1 = lo1 - 1;
  }
  // Split markers mean "decoupled": clear them so that the compacted e's are
  // all >= 0, then compact.
  for (int32_t k = 0; k < n; ++k) {
    const double q = z[row(k)];
    double e = k < hi ? z[row(k) + 2] : 0.0;
    if (e <= 0.0) e = 0.0;
    z[2 * static_cast<int64_t>(k)] = q;
    z[2 * static_cast<int64_t>(k) + 1] = e;
  }
}

int32_t svd_dqds(int32_t n, double* z, bool* restored) {
  if (restored != nullptr) *restored = false;
  if (n <= 0) return kStatusOk;
  const double tol2 = kDqdsTol2;

  // 1. Rows (q, 0, e, 0), from the last row down so that nothing is
  // overwritten before it is read.
  z[2 * static_cast<int64_t>(n) - 1] = 0.0;
  for (int32_t i = n - 1; i >= 0; --i) {
    const double q = z[2 * static_cast<int64_t>(i)];
    const double e = z[2 * static_cast<int64_t>(i) + 1];
    z[row(i) + 3] = 0.0;
    z[row(i) + 2] = e;
    z[row(i) + 1] = 0.0;
    z[row(i)] = q;
  }

  // 2. Reverse when the last q clearly exceeds the first.
  if (kDqdsReverseBias * z[0] < z[row(n - 1)]) {
    for (int32_t i = 0; i < n / 2; ++i) {
      double t = z[row(i)];
      z[row(i)] = z[row(n - 1 - i)];
      z[row(n - 1 - i)] = t;
      t = z[row(i) + 2];
      z[row(i) + 2] = z[row(n - 2 - i) + 2];
      z[row(n - 2 - i) + 2] = t;
    }
  }

  // 3. Two dqd passes with splitting, ping to pong and back.
  initial_pass(n, z, 0);
  initial_pass(n, z, 1);

  // 4. Blocks from the bottom up.
  int32_t lo = 0, hi = n - 1, pp = 0, nfail = 0, ttype = 0;
  double dmin = 0, sigma = 0, desig = 0, qmax = 0, dmin1 = 0, dmin2 = 0, dn = 0, dn1 = 0, dn2 = 0,
         g = 0, tau = 0;
  for (int32_t pass = 0; pass <= n; ++pass) {
    if (hi < 0) {
      // 6. Finished: the q's to the front, sorted decreasingly.
      for (int32_t k = 1; k < n; ++k) z[k] = z[row(k)];
      value_sort(n, z, SortDirection::kDescending);
      return kStatusOk;
    }
    desig = 0.0;
    sigma = hi == n - 1 ? 0.0 : -z[row(hi) + 2];
    if (sigma < 0.0) return kStatusNoConvergence;

    // Find the block above hi.
    double emax = 0.0;
    double qmin = z[row(hi)];
    qmax = qmin;
    lo = 0;
    for (int32_t r = hi; r >= 1; --r) {
      const double eu = z[row(r) - 2];
      if (eu <= 0.0) {
        lo = r;
        break;
      }
      if (qmin >= 4.0 * emax) {
        qmin = min_of(qmin, z[row(r)]);
        emax = max_of(emax, eu);
      }
      qmax = max_of(qmax, z[row(r) - 4] + eu);
    }

    // Flip the block when its smallest dqd value lies in its top third.
    pp = 0;
    if (hi - lo > 1) {
      double dee = z[row(lo)];
      double deemin = dee;
      int32_t kmin = lo;
      for (int32_t j = lo + 1; j <= hi; ++j) {
        dee = z[row(j)] * (dee / (dee + z[row(j) - 2]));
        if (dee <= deemin) {
          deemin = dee;
          kmin = j;
        }
      }
      if (2 * (kmin - lo) < hi - kmin && deemin <= 0.5 * z[row(hi)]) {
        svd_dqds_reverse_block(z, lo, hi);
        pp = 2;
      }
    }

    // dmin = -max(0, qmin - 2 sqrt(qmin) sqrt(emax)).
    const double sq = std::sqrt(qmin);
    const double gap = qmin - std::sqrt(emax) * (sq + sq);
    dmin = -(gap > 0.0 ? gap : 0.0);

    const int64_t budget = kDqdsStepsPerRow * static_cast<int64_t>(hi - lo + 1);
    for (int64_t it = 0; it < budget && lo <= hi; ++it) {
      svd_dqds_step(lo, &hi, z, &pp, &dmin, &sigma, &desig, &qmax, &nfail, &ttype, &dmin1, &dmin2,
                    &dn, &dn1, &dn2, &g, &tau);
      pp = 1 - pp;
      if (pp == 0 && hi - lo >= 3) {
        // Split where an e has become negligible.
        if (z[row(hi) + 3] <= tol2 * qmax || z[row(hi) + 2] <= tol2 * sigma) {
          int32_t splt = lo - 1;
          qmax = z[row(lo)];
          double emin = z[row(lo) + 2];
          double oldemn = z[row(lo) + 3];
          for (int32_t r = lo; r <= hi - 3; ++r) {
            const int64_t r4 = row(r);
            if (z[r4 + 3] <= tol2 * z[r4] || z[r4 + 2] <= tol2 * sigma) {
              z[r4 + 2] = -sigma;
              splt = r;
              qmax = 0.0;
              emin = z[r4 + 6];
              oldemn = z[r4 + 7];
            } else {
              qmax = max_of(qmax, z[r4 + 4]);
              emin = min_of(emin, z[r4 + 2]);
              oldemn = min_of(oldemn, z[r4 + 3]);
            }
          }
          z[row(hi) + 2] = emin;
          z[row(hi) + 3] = oldemn;
          lo = splt + 1;
        }
      }
    }
    if (lo <= hi) {
      // The block ran out of steps: hand back a restored qd array.
      svd_dqds_restore(n, lo, hi, pp, sigma, z);
      if (restored != nullptr) *restored = true;
      return kStatusNoConvergence;
    }
  }
  if (hi < 0) {
    for (int32_t k = 1; k < n; ++k) z[k] = z[row(k)];
    value_sort(n, z, SortDirection::kDescending);
    return kStatusOk;
  }
  return kStatusNoConvergence;
}

}  // namespace rs
