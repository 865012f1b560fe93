// Plane rotations: the overflow-safe hypotenuse, rotation generation and the
// application of rotation sequences to rows or columns.
#include "kernels/rotations.h"

#include <cmath>

#include "common/letters.h"

namespace rs {

double scalar_hypot(double x, double y) {
  const double ax = std::fabs(x);
  const double ay = std::fabs(y);
  // Written with one comparison so that a NaN in either argument reaches
  // the result instead of being dropped by a max/min.
  const double w = ax >= ay ? ax : ay;
  const double z = ax >= ay ? ay : ax;
  if (z == 0.0) return w;
  const double q = z / w;
  return w * std::sqrt(q * q + 1.0);
}

void rotation_generate(double* a, double* b, double* c, double* s) {
  const double aa = std::fabs(*a);
  const double ab = std::fabs(*b);
  double t = aa + ab;
  if (t == 0.0) {
    *c = 1.0;
    *s = 0.0;
    return;
  }
  // Dividing by |a| + |b| before squaring keeps the squares in range.  When
  // the sum itself overflows (both entries near the largest double) the
  // larger magnitude serves instead, so that c and s stay finite.
  if (std::isinf(t) && std::isfinite(aa) && std::isfinite(ab)) t = aa > ab ? aa : ab;
  const double at = *a / t;
  const double bt = *b / t;
  const double r = t * std::sqrt(at * at + bt * bt);
  *c = *a / r;
  *s = *b / r;
  *b = 0.0;
  *a = r;
}

namespace {

// One rotation on the pair (x, y): x := c*x + s*y, y := c*y - s*x.
inline void rotate(double c, double s, double& x, double& y) {
  const double xv = x;
  const double yv = y;
  x = c * xv + s * yv;
  y = c * yv - s * xv;
}

// The rotations act on "lines": rows for side 'L' (line k starts at a + k,
// successive positions lda apart) and columns otherwise (line k starts at
// a + k*lda, positions contiguous).  kStep is the distance between
// positions when it is known at compile time (1), else 0 and step is used.
template <int kStep>
struct Lines {
  double* a;
  int64_t line_stride;
  int64_t step;
  double* line(int32_t k) const { return a + static_cast<int64_t>(k) * line_stride; }
  int64_t pos(int32_t j) const { return kStep != 0 ? j : static_cast<int64_t>(j) * step; }
};

// Rotation p on lines (p, p+1), then rotation q on lines (q, q+1), in one
// sweep over the positions; |p - q| = 1 and rotation q sees the values just
// produced by rotation p.
template <int kStep>
void apply_pair(const Lines<kStep>& ln, int32_t npos, int32_t p, int32_t q, const double* c,
                const double* s) {
  const double cp = c[p], sp = s[p], cq = c[q], sq = s[q];
  const int32_t top = q < p ? q : p;  // first of the three lines touched
  double* x0 = ln.line(top);
  double* x1 = ln.line(top + 1);
  double* x2 = ln.line(top + 2);
  if (q == p + 1) {
    for (int32_t j = 0; j < npos; ++j) {
      const int64_t o = ln.pos(j);
      rotate(cp, sp, x0[o], x1[o]);
      rotate(cq, sq, x1[o], x2[o]);
    }
  } else {
    for (int32_t j = 0; j < npos; ++j) {
      const int64_t o = ln.pos(j);
      rotate(cp, sp, x1[o], x2[o]);
      rotate(cq, sq, x0[o], x1[o]);
    }
  }
}

template <int kStep>
void apply_single(const Lines<kStep>& ln, int32_t npos, int32_t p, const double* c,
                  const double* s) {
  const double cp = c[p], sp = s[p];
  if (cp == 0.0 && sp == 0.0) return;
  double* x0 = ln.line(p);
  double* x1 = ln.line(p + 1);
  for (int32_t j = 0; j < npos; ++j) {
    const int64_t o = ln.pos(j);
    rotate(cp, sp, x0[o], x1[o]);
  }
}

template <int kStep>
void apply_all(const Lines<kStep>& ln, char direct, int32_t count, int32_t npos, const double* c,
               const double* s) {
  if (direct == kForward) {
    int32_t p = 0;
    for (; p + 1 < count; p += 2) apply_pair(ln, npos, p, p + 1, c, s);
    if (p < count) apply_single(ln, npos, p, c, s);
  } else {
    int32_t p = count - 1;
    for (; p >= 1; p -= 2) apply_pair(ln, npos, p, p - 1, c, s);
    if (p == 0) apply_single(ln, npos, 0, c, s);
  }
}

}  // namespace

void rotation_apply_sequence(char side, char direct, int32_t m, int32_t n, const double* c,
                             const double* s, double* a, int32_t lda) {
  if (m <= 0 || n <= 0) return;
  if (side == kLeft) {
    // m-1 rotations on row pairs, each swept over the n columns.
    apply_all(Lines<0>{a, 1, lda}, direct, m - 1, n, c, s);
  } else {
    // n-1 rotations on column pairs, each swept down the m rows.
    apply_all(Lines<1>{a, lda, 1}, direct, n - 1, m, c, s);
  }
}

}  // namespace rs
