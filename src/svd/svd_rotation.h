// The plane-rotation generator of the singular value solvers.
//
// Differs from kernels/rotations.h's rotation_generate: it takes (f, g) by
// value, returns r separately, does no overflow rescaling beyond the single
// division by |f| + |g|, and puts the sign of f into r (not into c) when
// |f| > |g|.  The bidiagonal QR, the band reduction and the divide and
// conquer all need exactly this rule, so that their rotations agree.
#pragma once

#include <cmath>

namespace rs {

// (c, s, r) with c*f + s*g = r and -s*f + c*g = 0, c^2 + s^2 = 1:
//   g = 0: c = 1, s = 0, r = f;   f = 0 (g != 0): c = 0, s = 1, r = g;
//   otherwise t = |f| + |g|, r = t*sqrt((f/t)^2 + (g/t)^2), c = f/r, s = g/r,
//   and c, s, r all negated when |f| > |g| and c < 0 (so c > 0 then).
// No workspace.  Flops: 10 and one square root.
inline void svd_rotation_generate(double f, double g, double* c, double* s, double* r) {
  if (g == 0.0) {
    *c = 1.0;
    *s = 0.0;
    *r = f;
    return;
  }
  if (f == 0.0) {
    *c = 0.0;
    *s = 1.0;
    *r = g;
    return;
  }
  const double af = std::fabs(f);
  const double ag = std::fabs(g);
  const double t = af + ag;
  const double ft = f / t;
  const double gt = g / t;
  double rr = t * std::sqrt(ft * ft + gt * gt);
  double cc = f / rr;
  double ss = g / rr;
  if (af > ag && cc < 0.0) {
    cc = -cc;
    ss = -ss;
    rr = -rr;
  }
  *c = cc;
  *s = ss;
  *r = rr;
}

}  // namespace rs
