// Closed-form 2 by 2 singular value decompositions.
#include "svd/svd_2x2.h"

#include <cmath>

#include "svd/svd_tuning.h"

namespace rs {

namespace {

// +1 for x >= 0 (-0 included) and for NaN, -1 otherwise.
inline double sign_of(double x) { return x < 0.0 ? -1.0 : 1.0; }

// |x| carrying the sign of y in the sense of sign_of.
inline double with_sign(double x, double y) { return sign_of(y) * std::fabs(x); }

}  // namespace

void svd_2x2_values(double f, double g, double h, double* ssmin, double* ssmax) {
  const double fa = std::fabs(f);
  const double ga = std::fabs(g);
  const double ha = std::fabs(h);
  const double fhmn = fa < ha ? fa : ha;
  const double fhmx = fa < ha ? ha : fa;
  if (fhmn == 0.0) {
    *ssmin = 0.0;
    if (fhmx == 0.0) {
      *ssmax = ga;
    } else {
      const double big = fhmx > ga ? fhmx : ga;
      const double small = fhmx > ga ? ga : fhmx;
      const double q = small / big;
      *ssmax = big * std::sqrt(1.0 + q * q);
    }
    return;
  }
  if (ga < fhmx) {
    const double as = 1.0 + fhmn / fhmx;
    const double at = (fhmx - fhmn) / fhmx;
    const double q = ga / fhmx;
    const double au = q * q;
    const double c = 2.0 / (std::sqrt(as * as + au) + std::sqrt(at * at + au));
    *ssmin = fhmn * c;
    *ssmax = fhmx / c;
    return;
  }
  const double au = fhmx / ga;
  if (au == 0.0) {
    // fhmx/ga underflowed: the values are ga and fhmn*fhmx/ga.
    *ssmin = (fhmn * fhmx) / ga;
    *ssmax = ga;
    return;
  }
  const double as = 1.0 + fhmn / fhmx;
  const double at = (fhmx - fhmn) / fhmx;
  const double p = as * au;
  const double q = at * au;
  const double c = 1.0 / (std::sqrt(1.0 + p * p) + std::sqrt(1.0 + q * q));
  const double t = (fhmn * c) * au;
  *ssmin = t + t;
  *ssmax = ga / (c + c);
}

void svd_2x2_decompose(double f, double g, double h, double* ssmin, double* ssmax, double* snr,
                       double* csr, double* snl, double* csl) {
  double ft = f, fa = std::fabs(f), ht = h, ha = std::fabs(h);
  // pmax names the entry of largest magnitude: 1 for f, 2 for g, 3 for h.
  int pmax = 1;
  const bool swap = ha > fa;
  if (swap) {
    pmax = 3;
    double t = ft;
    ft = ht;
    ht = t;
    t = fa;
    fa = ha;
    ha = t;
  }
  const double gt = g;
  const double ga = std::fabs(g);
  double clt, crt, slt, srt, smin, smax;
  if (ga == 0.0) {
    // Already diagonal.
    smin = ha;
    smax = fa;
    clt = 1.0;
    crt = 1.0;
    slt = 0.0;
    srt = 0.0;
  } else {
    bool general = true;
    if (ga > fa) {
      pmax = 2;
      if (fa / ga < kBidiagQrEps) {
        // g dominates so strongly that the values are ga and fa*ha/ga.
        general = false;
        smax = ga;
        smin = ha > 1.0 ? fa / (ga / ha) : (fa / ga) * ha;
        clt = 1.0;
        slt = ht / gt;
        srt = 1.0;
        crt = ft / gt;
      }
    }
    if (general) {
      const double dd = fa - ha;
      // l = (fa - ha)/fa lies in [0, 1]; exactly 1 when ha is negligible.
      const double l = dd == fa ? 1.0 : dd / fa;
      const double mq = gt / ft;
      double t = 2.0 - l;
      const double mm = mq * mq;
      const double s = std::sqrt(t * t + mm);
      const double r = l == 0.0 ? std::fabs(mq) : std::sqrt(l * l + mm);
      const double a = 0.5 * (s + r);
      smin = ha / a;
      smax = fa * a;
      if (mm == 0.0) {
        // mq is tiny: the general formula would lose t.
        if (l == 0.0) {
          t = 2.0 * sign_of(ft) * sign_of(gt);
        } else {
          t = gt / with_sign(dd, ft) + mq / t;
        }
      } else {
        t = (mq / (s + t) + mq / (r + l)) * (1.0 + a);
      }
      const double lt = std::sqrt(t * t + 4.0);
      crt = 2.0 / lt;
      srt = t / lt;
      clt = (crt + srt * mq) / a;
      slt = (ht / ft) * srt / a;
    }
  }
  if (swap) {
    *csl = srt;
    *snl = crt;
    *csr = slt;
    *snr = clt;
  } else {
    *csl = clt;
    *snl = slt;
    *csr = crt;
    *snr = srt;
  }
  // Signs chosen so that the rotations reproduce the input exactly.
  double tsign;
  if (pmax == 1) {
    tsign = sign_of(*csr) * sign_of(*csl) * sign_of(f);
  } else if (pmax == 2) {
    tsign = sign_of(*snr) * sign_of(*csl) * sign_of(g);
  } else {
    tsign = sign_of(*snr) * sign_of(*snl) * sign_of(h);
  }
  *ssmax = with_sign(smax, tsign);
  *ssmin = with_sign(smin, tsign * sign_of(f) * sign_of(h));
}

}  // namespace rs
