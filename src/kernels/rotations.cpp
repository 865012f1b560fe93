// Plane rotations: the overflow-safe hypotenuse, rotation generation and the
// application of rotation sequences to rows or columns.
#include "kernels/rotations.h"

#include <cmath>

#include "common/constants.h"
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

namespace {

// Below 2^-1021 for |a| + |b|, r = sqrt(a^2 + b^2) may be subnormal, and c
// and s divided by such an r would carry its rounding (a relative error of
// up to 1 for the smallest subnormals).  Such a pair is scaled up by 2^600
// first, exactly: its largest entry then lies below 2^-421, its smallest
// non-zero one above 2^-474.
constexpr double kGenerateTinySum = from_bits(0x0020000000000000ull);    // 2^-1021
constexpr double kGenerateUpScale = from_bits(0x6570000000000000ull);    // 2^600
constexpr double kGenerateDownScale = from_bits(0x1A70000000000000ull);  // 2^-600

}  // namespace

void rotation_generate(double* a, double* b, double* c, double* s) {
  double x = *a;
  double y = *b;
  double t = std::fabs(x) + std::fabs(y);
  if (t == 0.0) {
    *c = 1.0;
    *s = 0.0;
    return;
  }
  const bool tiny = t < kGenerateTinySum;
  if (tiny) {
    x *= kGenerateUpScale;
    y *= kGenerateUpScale;
    t *= kGenerateUpScale;
  }
  // Dividing by |a| + |b| before squaring keeps the squares in range.  When
  // the sum itself overflows (both entries near the largest double) the
  // larger magnitude serves instead, so that c and s stay finite.
  const double ax = std::fabs(x);
  const double ay = std::fabs(y);
  if (std::isinf(t) && std::isfinite(ax) && std::isfinite(ay)) t = ax > ay ? ax : ay;
  const double xt = x / t;
  const double yt = y / t;
  const double h = std::sqrt(xt * xt + yt * yt);
  const double r = t * h;
  if (std::isinf(r)) {
    // sqrt(a^2 + b^2) lies above the largest double: r is infinite, and c
    // and s come from the scaled pair.
    *c = xt / h;
    *s = yt / h;
  } else {
    *c = x / r;
    *s = y / r;
  }
  *b = 0.0;
  // Scaling back rounds r once, to the subnormal grid.
  *a = tiny ? r * kGenerateDownScale : r;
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
