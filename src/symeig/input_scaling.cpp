// Scaling of the symmetric input matrix into a driver's safe range.
#include "symeig/input_scaling.h"

#include <cmath>

#include "common/blas.h"
#include "symeig/symeig_tuning.h"

namespace rs {

double symeig_lower_max_abs(int32_t n, DenseMatrix a) {
  double anrm = 0.0;
  for (int32_t j = 0; j < n; ++j) {
    const double* col = a.at(0, j);
    for (int32_t i = j; i < n; ++i) {
      const double v = std::fabs(col[i]);
      // A NaN compares false with everything, so without this early return the test below would
      // skip it and lose it.
      if (std::isnan(v)) return v;
      if (v > anrm) anrm = v;
    }
  }
  return anrm;
}

bool symeig_scale_factor(double anrm, double upper, double* sigma) {
  // Zero is excluded because the quotient would divide by it; a NaN fails this test and the next.
  if (anrm > 0.0 && anrm < kUnitRoundoff) {
    *sigma = kUnitRoundoff / anrm;
    return true;
  }
  if (anrm > upper) {
    *sigma = upper / anrm;
    return true;
  }
  return false;
}

void symeig_scale_lower(int32_t n, double sigma, DenseMatrix a) {
  // For n = 3 the scaled lengths are 3, 2 and 1, each starting on the diagonal.
  for (int32_t j = 0; j < n; ++j) blas::dscal(n - j, sigma, a.at(j, j), 1);
}

}  // namespace rs
