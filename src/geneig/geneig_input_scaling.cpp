// Input screening and exact power-of-two scaling.
#include "geneig/geneig_input_scaling.h"

#include <cmath>

#include "common/constants.h"
#include "common/dense_view.h"

namespace rs {

namespace {

// 2^e for -1022 <= e <= 1023, from its bit pattern.
inline double power_of_two(int32_t e) { return from_bits(static_cast<uint64_t>(1023 + e) << 52); }

}  // namespace

bool geneig_scale_exponent(int32_t n, const double* a_data, int32_t lda, int32_t* exponent) {
  const ConstDenseMatrix a{a_data, lda};
  double amax = 0.0;
  for (int32_t j = 0; j < n; ++j) {
    for (int32_t i = 0; i < n; ++i) {
      const double x = std::fabs(a(i, j));
      // Fails for a NaN (no comparison holds) and for an infinity.
      if (!(x <= from_bits(0x7FEFFFFFFFFFFFFFull))) return false;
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

double geneig_times_power_of_two(double x, int32_t e) {
  if (e >= -1022 && e <= 1023) return x * power_of_two(e);
  const int32_t e1 = e / 2;
  return (x * power_of_two(e1)) * power_of_two(e - e1);
}

void geneig_scale_matrix(int32_t n, double* a_data, int32_t lda, int32_t e) {
  if (e == 0) return;
  const DenseMatrix a{a_data, lda};
  for (int32_t j = 0; j < n; ++j)
    for (int32_t i = 0; i < n; ++i) a(i, j) = geneig_times_power_of_two(a(i, j), e);
}

void geneig_scale_values(int32_t n, double* wr, double* wi, int32_t e) {
  if (e == 0) return;
  for (int32_t k = 0; k < n; ++k) {
    wr[k] = geneig_times_power_of_two(wr[k], e);
    wi[k] = geneig_times_power_of_two(wi[k], e);
  }
}

}  // namespace rs
