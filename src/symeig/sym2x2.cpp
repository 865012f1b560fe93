// Closed-form eigenvalues and eigenvector of a symmetric 2 by 2 matrix.
#include "symeig/sym2x2.h"

#include <cmath>

#include "symeig/symeig_tuning.h"

namespace rs {

namespace {

struct TwoByTwo {
  double rt1, rt2;
  double rt;      // sqrt((a - c)^2 + 4b^2) = rt1 - rt2 in magnitude
  bool negative;  // rt1 was taken on the negative side (a + c < 0)
};

// rt is formed by dividing by the larger of |a - c| and |2b| before
// squaring, and rt2 from det/rt1, so that neither cancels nor overflows.
TwoByTwo eigenvalues(double a, double b, double c) {
  TwoByTwo r{};
  const double sm = a + c;
  const double adf = std::fabs(a - c);
  const double ab = std::fabs(b + b);
  double acmx, acmn;
  if (std::fabs(a) > std::fabs(c)) {
    acmx = a;
    acmn = c;
  } else {
    acmx = c;
    acmn = a;
  }
  if (adf > ab) {
    const double q = ab / adf;
    r.rt = adf * std::sqrt(q * q + 1.0);
  } else if (adf < ab) {
    const double q = adf / ab;
    r.rt = ab * std::sqrt(q * q + 1.0);
  } else {
    r.rt = kSqrt2 * ab;  // equal terms, both zero included
  }
  if (sm < 0.0) {
    r.rt1 = 0.5 * (sm - r.rt);
    r.rt2 = (acmx / r.rt1) * acmn - (b / r.rt1) * b;
    r.negative = true;
  } else if (sm > 0.0) {
    r.rt1 = 0.5 * (sm + r.rt);
    r.rt2 = (acmx / r.rt1) * acmn - (b / r.rt1) * b;
    r.negative = false;
  } else {
    r.rt1 = 0.5 * r.rt;
    r.rt2 = -0.5 * r.rt;
    r.negative = false;
  }
  return r;
}

}  // namespace

void symeig_2x2_values(double a, double b, double c, double* rt1, double* rt2) {
  const TwoByTwo r = eigenvalues(a, b, c);
  *rt1 = r.rt1;
  *rt2 = r.rt2;
}

void symeig_2x2_vectors(double a, double b, double c, double* rt1, double* rt2, double* cs1,
                        double* sn1) {
  const TwoByTwo r = eigenvalues(a, b, c);
  *rt1 = r.rt1;
  *rt2 = r.rt2;
  const double df = a - c;
  const double tb = b + b;
  const double ab = std::fabs(tb);
  // (a - lambda)*x + b*y = 0 gives the vector (-2b, df - rt) for
  // lambda = (a + c + rt)/2 and (-2b, df + rt) for (a + c - rt)/2.  The one
  // whose second entry adds rt with the sign of df has no cancellation:
  // cs = df + rt (df >= 0, the smaller eigenvalue) or df - rt (df < 0, the
  // larger one).
  const bool positive_side = df >= 0.0;
  const double cs = positive_side ? df + r.rt : df - r.rt;
  double c1, s1;
  if (std::fabs(cs) > ab) {
    const double ct = -tb / cs;
    s1 = 1.0 / std::sqrt(1.0 + ct * ct);
    c1 = ct * s1;
  } else if (ab == 0.0) {
    c1 = 1.0;
    s1 = 0.0;
  } else {
    const double tn = -cs / tb;
    c1 = 1.0 / std::sqrt(1.0 + tn * tn);
    s1 = tn * c1;
  }
  // (c1, s1) is proportional to (-2b, cs).  It belongs to rt1 when rt1 is
  // the smaller eigenvalue (a + c < 0) and df >= 0, or the larger one and
  // df < 0; otherwise rt1's vector is the orthogonal (-s1, c1).
  if (r.negative != positive_side) {
    const double t = c1;
    c1 = -s1;
    s1 = t;
  }
  *cs1 = c1;
  *sn1 = s1;
}

}  // namespace rs
