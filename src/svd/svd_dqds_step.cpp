// One dqds step: deflation of converged rows, reversal, shift choice, the
// shifted (or unshifted) qd transform with its retries, and the shift sum.
#include "svd/svd_dqds_step.h"

#include <cmath>

#include "svd/svd_tuning.h"

namespace rs {

namespace {

inline bool is_nan(double x) { return x != x; }

// min that lets a NaN in b through, so that a NaN anywhere in a transform
// (which always reaches its last d) shows up in its dmin.
inline double min_nan(double a, double b) { return (b < a || is_nan(b)) ? b : a; }
inline double max_of(double a, double b) { return b > a ? b : a; }
inline double min_of(double a, double b) { return b < a ? b : a; }

// Accumulates the ratio chain of the rows above position p (cases 4 and 5):
// returns false when a ratio exceeds 1 (the shift is then kept as it is).
bool chain_ratios(const double* z, int64_t p, int64_t stop, double* a2, double* b2) {
  for (; p >= stop; p -= 4) {
    if (*b2 == 0.0) break;
    const double b1 = *b2;
    if (z[p] > z[p - 2]) return false;
    *b2 = *b2 * (z[p] / z[p - 2]);
    *a2 = *a2 + *b2;
    if (*a2 > min_of(kDqdsShiftCap, 100.0 * max_of(*b2, b1))) break;
  }
  return true;
}

// Shift from the deflation of one or two rows (cases 7, 8 and 10): the
// Rayleigh-quotient bound a2 with gap test.
double gap_shift(double dmin_k, double sum, double gap_base, int32_t* ttype, int32_t fail_type) {
  const double r = std::sqrt(kDqdsShiftNormFactor * sum);
  const double a2 = dmin_k / (1.0 + kDqdsShiftNormFactor * sum);
  const double gap2 = gap_base - a2;
  const double s = dmin_k * kDqdsThird;
  if (gap2 > 0.0 && gap2 > r * a2) {
    return max_of(s, a2 * (1.0 - (r / gap2) * kDqdsShiftGapFactor * r * a2));
  }
  *ttype = fail_type;
  return max_of(s, (1.0 - kDqdsShiftGapFactor * r) * a2);
}

// The shift choice.  Writes *ttype always; where a case gives up early it
// leaves *tau as it was.
void choose_shift(int32_t lo, int32_t hi, int32_t hi_in, const double* z, int32_t pp, double dmin,
                  double dmin1, double dmin2, double dn, double dn1, double dn2, double* tau,
                  int32_t* ttype, double* g) {
  if (dmin <= 0.0) {
    *tau = -dmin;
    *ttype = -1;
    return;
  }
  const int64_t nn = 4 * static_cast<int64_t>(hi) + pp;
  const int64_t stop = 4 * static_cast<int64_t>(lo) + pp + 2;
  const int32_t deflated = hi_in - hi;
  if (deflated == 0) {
    if (dmin == dn || dmin == dn1) {
      const double b1 = std::sqrt(z[nn]) * std::sqrt(z[nn - 2]);
      const double b2 = std::sqrt(z[nn - 4]) * std::sqrt(z[nn - 6]);
      double a2 = z[nn - 2] + z[nn - 4];
      if (dmin == dn && dmin1 == dn1) {
        // Cases 2 and 3.
        const double gap2 = (dmin2 - 0.25 * dmin2) - a2;
        const double gap1 =
            (gap2 > 0.0 && gap2 > b2) ? (a2 - dn) - (b2 / gap2) * b2 : ((a2 - dn) - b1) - b2;
        if (gap1 > 0.0 && gap1 > b1) {
          *tau = max_of(dn - b1 * (b1 / gap1), 0.5 * dmin);
          *ttype = -2;
        } else {
          double s = dn > b1 ? dn - b1 : 0.0;
          if (a2 > b1 + b2) s = min_of(s, (a2 - b1) - b2);
          *tau = max_of(s, dmin * kDqdsThird);
          *ttype = -3;
        }
        return;
      }
      // Case 4.
      *ttype = -4;
      double gam, b2c;
      int64_t p;
      if (dmin == dn) {
        gam = dn;
        a2 = 0.0;
        if (z[nn - 2] > z[nn - 4]) return;
        b2c = z[nn - 2] / z[nn - 4];
        p = nn - 6;
      } else {
        gam = dn1;
        const int64_t p0 = nn - 2 * pp;
        if (z[p0 - 1] > z[p0 + 1]) return;
        a2 = z[p0 - 1] / z[p0 + 1];
        if (z[nn - 6] > z[nn - 8]) return;
        b2c = z[nn - 6] / z[nn - 8];
        p = nn - 10;
      }
      a2 = a2 + b2c;
      if (!chain_ratios(z, p, stop, &a2, &b2c)) return;
      a2 = kDqdsShiftNormFactor * a2;
      *tau = a2 < kDqdsShiftCap ? gam * (1.0 - std::sqrt(a2)) / (1.0 + a2) : 0.25 * dmin;
      return;
    }
    if (dmin == dn2) {
      // Case 5.
      *ttype = -5;
      const int64_t p0 = nn - 2 * pp;
      const double b1 = z[p0 + 1];
      double b2 = z[p0 - 3];
      const double gam = dn2;
      if (z[p0 - 5] > b2 || z[p0 - 1] > b1) return;
      double a2 = (z[p0 - 5] / b2) * (1.0 + z[p0 - 1] / b1);
      if (hi - lo > 2) {
        b2 = z[nn - 10] / z[nn - 12];
        a2 = a2 + b2;
        if (!chain_ratios(z, nn - 14, stop, &a2, &b2)) return;
        a2 = kDqdsShiftNormFactor * a2;
      }
      *tau = a2 < kDqdsShiftCap ? gam * (1.0 - std::sqrt(a2)) / (1.0 + a2) : 0.25 * dmin;
      return;
    }
    // Case 6: damped shift, the damping growing over repeated use.
    if (*ttype == -6) {
      *g = (1.0 - *g) * kDqdsThird + *g;
    } else if (*ttype == -18) {
      *g = kDqdsTwelfth;
    } else {
      *g = 0.25;
    }
    *tau = *g * dmin;
    *ttype = -6;
    return;
  }
  if (deflated == 1) {
    if (dmin1 == dn1 && dmin2 == dn2) {
      // Cases 7 and 8.
      *ttype = -7;
      if (z[nn - 2] > z[nn - 4]) return;
      double b1 = z[nn - 2] / z[nn - 4];
      double sum = b1;
      if (b1 != 0.0) {
        for (int64_t p = nn - 6; p >= stop; p -= 4) {
          const double a = b1;
          if (z[p] > z[p - 2]) return;
          b1 = b1 * (z[p] / z[p - 2]);
          sum = sum + b1;
          if (100.0 * max_of(b1, a) < sum) break;
        }
      }
      *tau = gap_shift(dmin1, sum, 0.5 * dmin2, ttype, -8);
      return;
    }
    // Case 9.
    *tau = dmin1 == dn1 ? 0.5 * dmin1 : 0.25 * dmin1;
    *ttype = -9;
    return;
  }
  if (deflated == 2) {
    if (dmin2 == dn2 && 2.0 * z[nn - 2] < z[nn - 4]) {
      // Case 10.
      *ttype = -10;
      if (z[nn - 2] > z[nn - 4]) return;
      const double b = z[nn - 2] / z[nn - 4];
      const double base = (z[nn - 4] + z[nn - 6]) - std::sqrt(z[nn - 8]) * std::sqrt(z[nn - 6]);
      *tau = gap_shift(dmin2, b, base, ttype, -10);
      return;
    }
    // Case 11.
    *tau = 0.25 * dmin2;
    *ttype = -11;
    return;
  }
  // Case 12.
  *tau = 0.0;
  *ttype = -12;
}

struct TransformResult {
  double dmin, dmin1, dmin2, dn, dn1, dn2;
};

// The rows lo..hi-3 of the shifted transform from array P into array 1 - P
// (P fixed at compile time so that the offsets are constants).  A NaN
// reaching d stays in d through to dn, so the plain minimum suffices here.
template <int P>
double shifted_rows(double* z, int32_t lo, int32_t hi, double tau, double dthresh, double d,
                    double* dmin, double* emin) {
  constexpr int O = 1 - P;
  double dm = *dmin, em = *emin;
  double* r = z + 4 * static_cast<int64_t>(lo);
  double* const end = z + 4 * static_cast<int64_t>(hi - 2);
  if (tau != 0.0) {
    for (; r < end; r += 4) {
      const double qq = d + r[P + 2];
      r[O] = qq;
      const double t = r[4 + P] / qq;
      const double ee = t * r[P + 2];
      r[O + 2] = ee;
      em = min_of(em, ee);
      d = d * t - tau;
      dm = min_of(dm, d);
    }
  } else {
    for (; r < end; r += 4) {
      const double qq = d + r[P + 2];
      r[O] = qq;
      const double t = r[4 + P] / qq;
      const double ee = t * r[P + 2];
      r[O + 2] = ee;
      em = min_of(em, ee);
      d = d * t;
      if (d < dthresh) d = 0.0;
      dm = min_of(dm, d);
    }
  }
  *dmin = dm;
  *emin = em;
  return d;
}

// Shifted qd transform of rows lo..hi from array pp into array 1 - pp.
// tau may be set to 0 when it is negligible against sigma.
TransformResult shifted_transform(double* z, int32_t lo, int32_t hi, int32_t pp, double sigma,
                                  double* tau) {
  const double dthresh = (sigma + *tau) * kDqdsEps;
  if (*tau < 0.5 * dthresh) *tau = 0.0;
  const double sh = *tau;
  const int32_t op = 1 - pp;
  const int64_t base = 4 * static_cast<int64_t>(lo);
  double emin = z[base + pp + 4];
  double d = z[base + pp] - sh;
  double dmin = d;
  d = pp == 0 ? shifted_rows<0>(z, lo, hi, sh, dthresh, d, &dmin, &emin)
              : shifted_rows<1>(z, lo, hi, sh, dthresh, d, &dmin, &emin);
  TransformResult res;
  // The last two rows, unrolled and without the flush to 0; their minima
  // let a NaN through so that it shows in dmin.
  res.dn2 = d;
  res.dmin2 = dmin;
  int64_t r = 4 * static_cast<int64_t>(hi - 2);
  double qq = res.dn2 + z[r + pp + 2];
  z[r + op] = qq;
  z[r + op + 2] = (z[r + pp + 2] / qq) * z[r + 4 + pp];
  res.dn1 = (res.dn2 / qq) * z[r + 4 + pp] - sh;
  dmin = min_nan(dmin, res.dn1);
  res.dmin1 = dmin;
  r += 4;
  qq = res.dn1 + z[r + pp + 2];
  z[r + op] = qq;
  z[r + op + 2] = (z[r + pp + 2] / qq) * z[r + 4 + pp];
  res.dn = (res.dn1 / qq) * z[r + 4 + pp] - sh;
  dmin = min_nan(dmin, res.dn);
  res.dmin = dmin;
  r += 4;
  z[r + op] = res.dn;
  z[r + op + 2] = emin;
  return res;
}

// One row of the unshifted transform: from d and row r's (q, e) and the next
// q, writes qq and ee and returns the next d.  A zero qq restarts d from the
// next q (the caller resets dmin and emin).
inline double unshifted_row(double* z, int64_t r, int32_t pp, int32_t op, double d, bool* zero) {
  const double qq = d + z[r + pp + 2];
  z[r + op] = qq;
  const double qn = z[r + 4 + pp];
  *zero = false;
  if (qq == 0.0) {
    z[r + op + 2] = 0.0;
    *zero = true;
    return qn;
  }
  if (kDqdsSafeMin * qn < qq && kDqdsSafeMin * qq < qn) {
    const double t = qn / qq;
    z[r + op + 2] = z[r + pp + 2] * t;
    return d * t;
  }
  z[r + op + 2] = (z[r + pp + 2] / qq) * qn;
  return (d / qq) * qn;
}

// Unshifted qd transform of rows lo..hi from array pp into array 1 - pp,
// guarded against underflow.
TransformResult unshifted_transform(double* z, int32_t lo, int32_t hi, int32_t pp) {
  const int32_t op = 1 - pp;
  const int64_t base = 4 * static_cast<int64_t>(lo);
  double emin = z[base + pp + 4];
  double d = z[base + pp];
  double dmin = d;
  bool zero;
  for (int32_t j = lo; j <= hi - 3; ++j) {
    const int64_t r = 4 * static_cast<int64_t>(j);
    d = unshifted_row(z, r, pp, op, d, &zero);
    if (zero) {
      dmin = d;
      emin = 0.0;
    }
    dmin = min_of(dmin, d);
    emin = min_of(emin, z[r + op + 2]);
  }
  TransformResult res;
  res.dn2 = d;
  res.dmin2 = dmin;
  int64_t r = 4 * static_cast<int64_t>(hi - 2);
  res.dn1 = unshifted_row(z, r, pp, op, res.dn2, &zero);
  if (zero) {
    dmin = res.dn1;
    emin = 0.0;
  }
  dmin = min_nan(dmin, res.dn1);
  res.dmin1 = dmin;
  r += 4;
  res.dn = unshifted_row(z, r, pp, op, res.dn1, &zero);
  if (zero) {
    dmin = res.dn;
    emin = 0.0;
  }
  dmin = min_nan(dmin, res.dn);
  res.dmin = dmin;
  r += 4;
  z[r + op] = res.dn;
  z[r + op + 2] = emin;
  return res;
}

}  // namespace

void svd_dqds_reverse_block(double* z, int32_t lo, int32_t hi) {
  const int32_t half = (hi - lo + 1) / 2;
  for (int32_t i = lo; i < lo + half; ++i) {
    const int64_t a = 4 * static_cast<int64_t>(i);
    const int64_t b = 4 * static_cast<int64_t>(lo + hi - i);
    const int64_t c = 4 * static_cast<int64_t>(lo + hi - i - 1);
    double t = z[a];
    z[a] = z[b];
    z[b] = t;
    t = z[a + 1];
    z[a + 1] = z[b + 1];
    z[b + 1] = t;
    t = z[a + 2];
    z[a + 2] = z[c + 2];
    z[c + 2] = t;
    t = z[a + 3];
    z[a + 3] = z[c + 3];
    z[c + 3] = t;
  }
}

void svd_dqds_step(int32_t lo, int32_t* hi, double* z, int32_t* pp, double* dmin, double* sigma,
                   double* desig, double* qmax, int32_t* nfail, int32_t* ttype, double* dmin1,
                   double* dmin2, double* dn, double* dn1, double* dn2, double* g, double* tau) {
  const int32_t hi_in = *hi;
  const double tol2 = kDqdsTol2;

  // 1. Deflation of converged rows at the bottom of the block.
  for (;;) {
    if (*hi < lo) return;
    // A just-flipped block (pp = 2) holds its values in the ping array.
    const int32_t p = *pp == 2 ? 0 : *pp;
    const int64_t h4 = 4 * static_cast<int64_t>(*hi);
    const int64_t nn = h4 + p;
    bool two = false;
    if (*hi == lo) {
      z[h4] = z[nn] + *sigma;
      --*hi;
      continue;
    }
    if (*hi == lo + 1) {
      two = true;
    } else if (z[nn - 2] <= tol2 * (*sigma + z[nn]) || z[nn - 2 * p - 1] <= tol2 * z[nn - 4]) {
      z[h4] = z[nn] + *sigma;
      --*hi;
      continue;
    } else if (z[nn - 6] <= tol2 * *sigma || z[nn - 2 * p - 5] <= tol2 * z[nn - 8]) {
      two = true;
    }
    if (!two) break;
    // The last two rows by the 2 by 2 eigenvalue formula.
    if (z[nn] > z[nn - 4]) {
      const double t = z[nn];
      z[nn] = z[nn - 4];
      z[nn - 4] = t;
    }
    const double a = z[nn];
    const double b = z[nn - 4];
    const double c = z[nn - 2];
    const double t = ((b - a) + c) * 0.5;
    if (c > tol2 * a && t != 0.0) {
      double s = (c / t) * a;
      if (s <= t) {
        s = (c * a) / (t * (1.0 + std::sqrt(s / t + 1.0)));
      } else {
        s = (c / (t + std::sqrt(t) * std::sqrt(s + t))) * a;
      }
      const double big = (c + b) + s;
      z[nn] = a * (b / big);
      z[nn - 4] = big;
    }
    z[h4 - 4] = z[nn - 4] + *sigma;
    z[h4] = z[nn] + *sigma;
    *hi -= 2;
  }

  // 2. A block flipped by the caller continues from the ping array.
  if (*pp == 2) *pp = 0;
  const int32_t p = *pp;
  const int32_t h = *hi;
  const int64_t h4 = 4 * static_cast<int64_t>(h);
  const int64_t l4 = 4 * static_cast<int64_t>(lo);

  // 3. Reversal when the last q outweighs the first.
  if ((*dmin <= 0.0 || h < hi_in) && z[h4 + p] > kDqdsReverseBias * z[l4 + p]) {
    svd_dqds_reverse_block(z, lo, h);
    if (h - lo <= 4) {
      z[h4 + p + 2] = z[l4 + p + 2];
      z[h4 - p + 3] = z[l4 - p + 3];
    }
    *dmin2 = min_of(*dmin2, z[h4 + p + 2]);
    z[h4 + p + 2] = min_of(min_of(z[h4 + p + 2], z[l4 + p + 2]), z[l4 + p + 6]);
    z[h4 - p + 3] = min_of(min_of(z[h4 - p + 3], z[l4 - p + 3]), z[l4 - p + 7]);
    *qmax = max_of(max_of(*qmax, z[l4 + p]), z[l4 + p + 4]);
    *dmin = -0.0;
  }

  // 4. Shift choice.
  choose_shift(lo, h, hi_in, z, p, *dmin, *dmin1, *dmin2, *dn, *dn1, *dn2, tau, ttype, g);

  // 5./6. Transform, retried with smaller shifts while it fails.
  for (;;) {
    TransformResult res = shifted_transform(z, lo, h, p, *sigma, tau);
    bool unshifted = false;
    if (res.dmin >= 0.0 && res.dmin1 >= 0.0) {
      // Success.
    } else if (res.dmin < 0.0 && res.dmin1 > 0.0 && z[h4 - p - 1] < kDqdsTol * (*sigma + res.dn1) &&
               std::fabs(res.dn) < kDqdsTol * *sigma) {
      // Convergence hidden by a negative dn.
      z[h4 - p + 1] = 0.0;
      res.dmin = 0.0;
    } else if (res.dmin >= 0.0) {
      // dmin1 negative or NaN: risk of underflow.
      unshifted = true;
    } else if (*tau == 0.0) {
      // Failed (or NaN) without a shift: repeating it would give the same
      // result, so the unshifted, underflow-guarded transform ends the step.
      ++*nfail;
      unshifted = true;
    } else {
      ++*nfail;
      if (is_nan(res.dmin) || *ttype < kDqdsZeroShiftBelowType) {
        *tau = 0.0;
      } else if (res.dmin1 > 0.0) {
        // Late failure: an excellent shift is at hand.
        *tau = (res.dmin + *tau) * kDqdsLateFailureFactor;
        *ttype -= 11;
      } else {
        // Early failure.
        *tau = 0.25 * *tau;
        *ttype -= 12;
      }
      continue;
    }
    if (unshifted) {
      res = unshifted_transform(z, lo, h, p);
      *tau = 0.0;
    }
    *dmin = res.dmin;
    *dmin1 = res.dmin1;
    *dmin2 = res.dmin2;
    *dn = res.dn;
    *dn1 = res.dn1;
    *dn2 = res.dn2;
    break;
  }

  // 7. Accumulate the shift.
  if (*tau < *sigma) {
    *desig = *desig + *tau;
    const double t = *sigma + *desig;
    *desig = (*sigma - t) + *desig;
    *sigma = t;
  } else {
    *sigma = *tau + *sigma;
  }
}

}  // namespace rs
