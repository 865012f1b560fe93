// Input screening and exact power-of-two scaling.
#include "geneig/geneig_input_scaling.h"

#include <cmath>

#include "common/constants.h"
#include "common/dense_view.h"
#include "kernels/dense_helpers.h"

namespace rs {

bool geneig_scale_exponent(int32_t n, const double* a_data, int32_t lda, int32_t* exponent) {
  const ConstDenseMatrix a{a_data, lda};
  double amax = 0.0;
  for (int32_t j = 0; j < n; ++j) {
    for (int32_t i = 0; i < n; ++i) {
      const double x = std::fabs(a(i, j));
      // Fails for a NaN (no comparison holds) and for an infinity.
      if (!(x <= kLargestDouble)) return false;
      if (x > amax) amax = x;
    }
  }
  *exponent = 0;
  if (amax > 0.0) {
    int k = 0;
    std::frexp(amax, &k);  // amax = f * 2^k, f in [1/2, 1)
    // An even exponent, so that square roots scale exactly as well.
    *exponent = (k % 2 == 0) ? -k : -k - 1;
  }
  return true;
}

void geneig_scale_values(int32_t n, double* wr, double* wi, int32_t e) {
  matrix_scale_power_of_two(n, 1, wr, n, e);
  matrix_scale_power_of_two(n, 1, wi, n, e);
}

}  // namespace rs
