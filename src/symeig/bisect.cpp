// Bisection for selected eigenvalues of a symmetric tridiagonal matrix:
// Sturm counts, the interval kernel and the selection routine.
#include "symeig/bisect.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>

#include "common/letters.h"
#include "common/status.h"
#include "runtime/math_policy.h"
#include "symeig/symeig_tuning.h"

namespace rs {

namespace {

// Sturm count of the job-1 kind: a pivot smaller than pivmin in magnitude
// becomes -pivmin, and a pivot counts when it is not positive.
int32_t sturm_count_floored(int32_t n, const double* d, const double* e2, double pivmin, double x) {
  int32_t count = 0;
  double t = d[0] - x;
  if (std::fabs(t) < pivmin) t = -pivmin;
  if (t <= 0.0) ++count;
  for (int32_t j = 1; j < n; ++j) {
    t = (d[j] - x) - e2[j - 1] / t;
    if (std::fabs(t) < pivmin) t = -pivmin;
    if (t <= 0.0) ++count;
  }
  return count;
}

// Sturm count of the bisection jobs: a pivot counts when it is at most
// pivmin and is then capped at -pivmin; a NaN pivot does not count.
int32_t sturm_count_capped(int32_t n, const double* d, const double* e2, double pivmin, double x) {
  int32_t count = 0;
  double t = d[0] - x;
  if (t <= pivmin) {
    ++count;
    t = std::min(t, -pivmin);
  }
  for (int32_t j = 1; j < n; ++j) {
    t = (d[j] - x) - e2[j - 1] / t;
    if (t <= pivmin) {
      ++count;
      t = std::min(t, -pivmin);
    }
  }
  return count;
}

// Pass limit log2(width/pivmin) + 2, truncated.  For finite data the value
// lies between 2 and about 2000; one that is not a finite number (from
// infinite or NaN entries) gives no passes, so that the caller reports
// non-convergence instead of converting a NaN to an integer.
int32_t bisection_pass_limit(double width, double pivmin) {
  const double v = (math_log(width + pivmin) - math_log(pivmin)) / kBisectLn2 + 2.0;
  if (!(v >= 0.0 && v <= kBisectPassCeiling)) return 0;
  return static_cast<int32_t>(v);
}

void swap_intervals(double* ab, int32_t* nab, int32_t* nval, int32_t i, int32_t j) {
  std::swap(ab[2 * i], ab[2 * j]);
  std::swap(ab[2 * i + 1], ab[2 * j + 1]);
  std::swap(nab[2 * i], nab[2 * j]);
  std::swap(nab[2 * i + 1], nab[2 * j + 1]);
  if (nval != nullptr) std::swap(nval[i], nval[j]);
}

}  // namespace

void symeig_bisect_intervals(int32_t ijob, int32_t nitmax, int32_t n, int32_t mmax, int32_t minp,
                             double /*abstol*/, double /*reltol*/, double pivmin, const double* d,
                             const double* e2, int32_t* nval, double* ab, double* c, int32_t* mout,
                             int32_t* nab, int32_t* info) {
  if (ijob == 1) {
    *info = 0;
    int32_t total = 0;
    for (int32_t j = 0; j < minp; ++j) {
      nab[2 * j] = sturm_count_floored(n, d, e2, pivmin, ab[2 * j]);
      nab[2 * j + 1] = sturm_count_floored(n, d, e2, pivmin, ab[2 * j + 1]);
      total += nab[2 * j + 1] - nab[2 * j];
    }
    *mout = minp < 1 ? 0 : total;
    return;
  }
  if (ijob != 2 && ijob != 3) return;
  const bool split_job = ijob == 2;
  int32_t* const targets = split_job ? nullptr : nval;

  if (split_job) {
    for (int32_t j = 0; j < minp; ++j) c[j] = 0.5 * (ab[2 * j] + ab[2 * j + 1]);
  }

  // Intervals kf..kl-1 are still being refined; those before kf converged.
  int32_t kf = 0;
  int32_t kl = minp;
  for (int32_t pass = 0; pass < nitmax; ++pass) {
    int32_t klnew = kl;
    for (int32_t j = kf; j < kl; ++j) {
      const double x = c[j];
      int32_t k = sturm_count_capped(n, d, e2, pivmin, x);
      if (split_job) {
        k = std::min(nab[2 * j + 1], std::max(nab[2 * j], k));
        if (k == nab[2 * j + 1]) {
          ab[2 * j + 1] = x;
        } else if (k == nab[2 * j]) {
          ab[2 * j] = x;
        } else if (klnew < mmax) {
          // Eigenvalues on both sides of x: the upper part becomes a new
          // interval.
          ab[2 * klnew] = x;
          ab[2 * klnew + 1] = ab[2 * j + 1];
          nab[2 * klnew] = k;
          nab[2 * klnew + 1] = nab[2 * j + 1];
          ab[2 * j + 1] = x;
          nab[2 * j + 1] = k;
          ++klnew;
        } else {
          *info = mmax + 1;
          return;
        }
      } else {
        if (k <= nval[j]) {
          ab[2 * j] = x;
          nab[2 * j] = k;
        }
        if (k >= nval[j]) {
          ab[2 * j + 1] = x;
          nab[2 * j + 1] = k;
        }
      }
    }
    kl = klnew;

    for (int32_t j = kf; j < kl; ++j) {
      const double lo = ab[2 * j];
      const double hi = ab[2 * j + 1];
      const double tol =
          std::max({kSafeTiny, pivmin, kMachineEpsilon * std::max(std::fabs(lo), std::fabs(hi))});
      if (std::fabs(hi - lo) < tol || nab[2 * j] >= nab[2 * j + 1]) {
        if (j > kf) swap_intervals(ab, nab, targets, j, kf);
        ++kf;
      }
    }
    if (kf >= kl) break;
    for (int32_t j = kf; j < kl; ++j) c[j] = 0.5 * (ab[2 * j] + ab[2 * j + 1]);
  }
  *info = kl - kf;
  *mout = kl;
}

int32_t symeig_bisect_values(char range, char order, int32_t n, double vl, double vu, int32_t il,
                             int32_t iu, const double* d, const double* e, int32_t* m,
                             int32_t* nsplit, double* w, int32_t* iblock, int32_t* isplit,
                             double* work, int32_t* iwork) {
  if (n < 1) {
    *m = 0;
    *nsplit = 0;
    return kStatusOk;
  }
  if (n == 1) {
    *nsplit = 1;
    isplit[0] = 1;
    if (range == kRangeValues && (vl >= d[0] || d[0] > vu)) {
      *m = 0;
    } else {
      *m = 1;
      w[0] = d[0];
      iblock[0] = 0;
    }
    return kStatusOk;
  }

  // Splits, the squared sub-diagonal (0 at a split) and pivmin.
  int32_t blocks = 0;
  double pivmin = 1.0;
  for (int32_t j = 0; j + 1 < n; ++j) {
    const double t = e[j] * e[j];
    if (kSafeTiny + kBisectSplitFactor * std::fabs(d[j + 1] * d[j]) > t) {
      isplit[blocks++] = j + 1;
      work[j] = 0.0;
    } else {
      work[j] = t;
      pivmin = std::max(pivmin, t);
    }
  }
  isplit[blocks++] = n;
  *nsplit = blocks;
  pivmin *= kSafeTiny;

  const bool by_index = range == kRangeIndices;
  const bool all = static_cast<int64_t>(iu) - il + 1 == n;
  double* const ab = work + n;

  // The bracket (wl, wu] of the wanted eigenvalues; for an index range also
  // the inner ends wlu and wul of the two boundary intervals.
  double wl = vl, wu = vu, wlu = 0.0, wul = 0.0;
  if (by_index) {
    // Gershgorin bounds, a split counting as a zero off-diagonal.
    double gu = d[0], gl = d[0], r = 0.0;
    for (int32_t j = 0; j + 1 < n; ++j) {
      const double s = std::sqrt(work[j]);
      gu = std::max(gu, d[j] + r + s);
      gl = std::min(gl, d[j] - r - s);
      r = s;
    }
    gu = std::max(gu, d[n - 1] + r);
    gl = std::min(gl, d[n - 1] - r);
    const double tnorm = std::max(std::fabs(gl), std::fabs(gu));
    const double f = static_cast<double>(n) * kUnitRoundoff * tnorm;
    gl = gl - kBisectWidening * (2.0 * pivmin + f);
    gu = gu + kBisectWidening * (pivmin + f);
    const int32_t itmax = bisection_pass_limit(tnorm, pivmin);

    // Two intervals (gl, gu], one for the point where the count reaches
    // il - 1, one for iu; the bisection points start at the two ends.
    ab[0] = gl;
    ab[1] = gu;
    ab[2] = gl;
    ab[3] = gu;
    iwork[0] = -1;
    iwork[1] = n + 1;
    iwork[2] = -1;
    iwork[3] = n + 1;
    iwork[4] = il - 1;
    iwork[5] = iu;
    double* const c = work + n + 4;
    c[0] = gl;
    c[1] = gu;
    int32_t mout = 0, info = 0;
    symeig_bisect_intervals(3, itmax, n, 2, 2, kSafeTiny, kMachineEpsilon, pivmin, d, work,
                            iwork + 4, ab, c, &mout, iwork, &info);
    int32_t nwl = 0, nwu = 0;
    if (iwork[5] == iu) {
      wl = ab[0];
      wlu = ab[1];
      nwl = iwork[0];
      wu = ab[3];
      wul = ab[2];
      nwu = iwork[3];
    } else {
      wl = ab[2];
      wlu = ab[3];
      nwl = iwork[2];
      wu = ab[1];
      wul = ab[0];
      nwu = iwork[1];
    }
    if (nwl < 0 || nwl > n || nwu < 1 || nwu > n) return kStatusBisectRange;
  }

  // Block by block: count the eigenvalues at or below wl and wu, and
  // bisect the block's part of the bracket.
  int32_t found = 0;
  int32_t nwl = 0, nwu = 0;
  for (int32_t b = 0; b < blocks; ++b) {
    const int32_t s = b == 0 ? 0 : isplit[b - 1];
    const int32_t t = isplit[b];
    const int32_t k = t - s;
    if (k == 1) {
      const double x = d[s] - pivmin;
      bool store = all;
      if (all) {
        ++nwl;
        ++nwu;
      } else {
        if (wl >= x) ++nwl;
        if (wu >= x) ++nwu;
        store = wl < x && wu >= x;
      }
      if (store) {
        w[found] = d[s];
        iblock[found] = b;
        ++found;
      }
      continue;
    }

    // Gershgorin bounds of the block, widened.
    double gu = d[s], gl = d[s], r = 0.0;
    for (int32_t j = s; j + 1 < t; ++j) {
      const double q = std::fabs(e[j]);
      gu = std::max(gu, d[j] + r + q);
      gl = std::min(gl, d[j] - r - q);
      r = q;
    }
    gu = std::max(gu, d[t - 1] + r);
    gl = std::min(gl, d[t - 1] - r);
    const double f = kBisectWidening * (pivmin + static_cast<double>(k) * kUnitRoundoff *
                                                     std::max(std::fabs(gl), std::fabs(gu)));
    gl = gl - f;
    gu = gu + f;
    if (!all) {
      if (wl > gu) {
        nwl += k;
        nwu += k;
        continue;
      }
      gl = std::max(gl, wl);
      gu = std::min(gu, wu);
      if (gl >= gu) continue;
    }

    *m = found;
    ab[0] = gl;
    ab[1] = gu;
    int32_t im = 0, iout = 0, info = 0;
    symeig_bisect_intervals(1, 0, k, k, 1, kSafeTiny, kMachineEpsilon, pivmin, d + s, work + s,
                            nullptr, ab, nullptr, &im, iwork, &info);
    nwl += iwork[0];
    nwu += iwork[1];
    const int32_t off = found - iwork[0];
    const int32_t itmax = bisection_pass_limit(gu - gl, pivmin);
    symeig_bisect_intervals(2, itmax, k, k, 1, kSafeTiny, kMachineEpsilon, pivmin, d + s, work + s,
                            nullptr, ab, work + n + 2 * k, &iout, iwork, &info);
    if (info > 0) return kStatusBisectNoConvergence;
    // Every eigenvalue of a converged interval takes its midpoint.
    for (int32_t j = 0; j < iout; ++j) {
      const double v = 0.5 * (ab[2 * j] + ab[2 * j + 1]);
      for (int32_t p = off + iwork[2 * j]; p < off + iwork[2 * j + 1]; ++p) {
        w[p] = v;
        iblock[p] = b;
      }
    }
    found += im;
  }

  if (!by_index) {
    *m = found;
  } else {
    // Drop the eigenvalues of the bracket that lie outside il..iu: idl of
    // them in the lower boundary interval, idu in the upper one.  An
    // eigenvalue of a 1 by 1 block is placed where the counts above placed
    // it, at d(s) - pivmin: its stored value d(s) can lie beyond the inner
    // end of a boundary interval that holds it (for d(s) = 0 the count
    // jumps at -pivmin and the lower interval may end below 0), and would
    // then never be dropped.
    int32_t idl = il - 1 - nwl;
    int32_t idu = nwu - iu;
    if (idl <= 0 && idu <= 0) {
      *m = found;
    } else if (found <= 0) {
      *m = 0;
      return kStatusBisectRange;
    } else {
      int32_t kept = 0;
      for (int32_t p = 0; p < found; ++p) {
        const int32_t b = iblock[p];
        const int32_t size = isplit[b] - (b == 0 ? 0 : isplit[b - 1]);
        const double at = size == 1 ? w[p] - pivmin : w[p];
        if (idl > 0 && at <= wlu) {
          --idl;
        } else if (idu > 0 && at >= wul) {
          --idu;
        } else {
          w[kept] = w[p];
          iblock[kept] = iblock[p];
          ++kept;
        }
      }
      *m = kept;
      if (idl > 0 || idu > 0) return kStatusBisectRange;
    }
  }

  if (order == kOrderEntire && blocks > 1) {
    // Selection sort, ascending, carrying the block numbers; the first of
    // several equal minima is taken.
    const int32_t count = *m;
    for (int32_t i = 0; i + 1 < count; ++i) {
      int32_t best = i;
      for (int32_t j = i + 1; j < count; ++j) {
        if (w[j] < w[best]) best = j;
      }
      if (best != i) {
        std::swap(w[i], w[best]);
        std::swap(iblock[i], iblock[best]);
      }
    }
  }
  return kStatusOk;
}

}  // namespace rs
