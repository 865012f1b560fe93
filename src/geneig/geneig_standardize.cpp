// Standardisation of a 2 by 2 block: the rotation that makes it upper
// triangular or brings it to the standard form of a complex pair.
#include "geneig/geneig_standardize.h"

#include <algorithm>
#include <cmath>

#include "geneig/geneig_tuning.h"
#include "kernels/rotations.h"

namespace rs {

namespace {

// +1 for x >= 0 (-0 included), -1 otherwise.
inline double sign_of(double x) { return x >= 0.0 ? 1.0 : -1.0; }

}  // namespace

// Reduces a real 2 by 2 block by one plane rotation and reads its eigenvalues off the result.
// Blocks already in form, or needing only an exchange, are settled first; the rest branch on the
// scaled discriminant. Work is done on local copies, and the outputs are stored only at the end.
void geneig_standardize_2x2(double* pa, double* pb, double* pc, double* pd, double* rt1r,
                            double* rt1i, double* rt2r, double* rt2i, double* pcs, double* psn) {
  double a = *pa, b = *pb, c = *pc, d = *pd;
  double cs = 1.0, sn = 0.0;
  if (c == 0.0) {
    cs = 1.0;
    sn = 0.0;
  } else if (b == 0.0) {
    // Exchange rows and columns.
    cs = 0.0;
    sn = 1.0;
    std::swap(a, d);
    // The quarter turn moves c above the diagonal with its sign flipped, so b must be taken before
    // c is cleared.
    b = -c;
    c = 0.0;
  } else if (a - d == 0.0 && sign_of(b) != sign_of(c)) {
    cs = 1.0;
    sn = 0.0;
  } else {
    const double temp = a - d;
    double p = 0.5 * temp;
    const double bcmax = std::max(std::fabs(b), std::fabs(c));
    // Carries both signs, so bcmax * bcmis equals b * c.
    const double bcmis = std::min(std::fabs(b), std::fabs(c)) * sign_of(b) * sign_of(c);
    const double scale = std::max(std::fabs(p), bcmax);
    // Equals (p*p + b*c) / scale; dividing first keeps the squares from overflowing. scale is
    // positive, as b and c are non-zero here.
    double z = (p / scale) * p + (bcmax / scale) * bcmis;
    if (z >= kGeneigRealPairThreshold) {
      // Real eigenvalues.
      z = p + sign_of(p) * std::sqrt(scale) * std::sqrt(z);
      // For [4 1; 2 3], p = 0.5 and z = 0.5 + 1.5 = 2, giving a = 5 and d = 3 - 1 = 2.
      a = d + z;
      d = d - (bcmax / z) * bcmis;
      const double tau = scalar_hypot(c, z);
      cs = z / tau;
      sn = c / tau;
      b = b - c;
      c = 0.0;
    } else {
      // Complex or nearly equal real eigenvalues: make the diagonal equal.
      const double sigma = b + c;
      // Non-zero, since sigma = temp = 0 was caught by the equal-diagonal branch above.
      const double tau = scalar_hypot(sigma, temp);
      cs = std::sqrt(0.5 * (1.0 + std::fabs(sigma) / tau));
      sn = -(p / (tau * cs)) * sign_of(sigma);
      const double aa = a * cs + b * sn;
      const double bb = -a * sn + b * cs;
      const double cc = c * cs + d * sn;
      const double dd = -c * sn + d * cs;
      a = aa * cs + cc * sn;
      b = bb * cs + dd * sn;
      c = -aa * sn + cc * cs;
      d = -bb * sn + dd * cs;
      // Averaging removes the rounding difference left between the two diagonal entries.
      const double mid = 0.5 * (a + d);
      a = mid;
      d = mid;
      if (c != 0.0) {
        if (b != 0.0) {
          if (sign_of(b) == sign_of(c)) {
            // Real eigenvalues after all: reduce to upper triangular form.
            const double sab = std::sqrt(std::fabs(b));
            const double sac = std::sqrt(std::fabs(c));
            p = std::copysign(std::fabs(sab * sac), c);
            const double t = 1.0 / std::sqrt(std::fabs(b + c));
            a = mid + p;
            d = mid - p;
            b = b - c;
            c = 0.0;
            // b and c share a sign, so cs1 and sn1 have squares summing to 1.
            const double cs1 = sab * t;
            const double sn1 = sac * t;
            // Composes both rotations; r holds the new cosine because sn still needs the old one.
            const double r = cs * cs1 - sn * sn1;
            sn = cs * sn1 + sn * cs1;
            cs = r;
          }
        } else {
          // With equal diagonal entries a further quarter turn only moves c across.
          b = -c;
          c = 0.0;
          const double r = cs;
          cs = -sn;
          sn = r;
        }
      }
    }
  }
  *rt1r = a;
  *rt2r = d;
  if (c == 0.0) {
    *rt1i = 0.0;
    *rt2i = 0.0;
  } else {
    *rt1i = std::sqrt(std::fabs(b)) * std::sqrt(std::fabs(c));
    *rt2i = -*rt1i;
  }
  *pa = a;
  *pb = b;
  *pc = c;
  *pd = d;
  *pcs = cs;
  *psn = sn;
}

}  // namespace rs
