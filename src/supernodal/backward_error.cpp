// Normwise backward error of a solution of a sparse system.
#include "supernodal/backward_error.h"

#include <cmath>

namespace rs {
namespace {

// Running maximum that keeps a NaN once it has seen one.
inline double max_keep_nan(double m, double v) { return (v > m || std::isnan(v)) ? v : m; }

}  // namespace

double csr_backward_error(int32_t n, const int32_t* rowptr, const int32_t* colidx,
                          const double* values, const double* x, int32_t incx, const double* b) {
  double big_b = 0.0;
  double big_x = 0.0;
  double big_s = 0.0;
  double big_r = 0.0;
  const int64_t stride = incx;
  for (int32_t i = 0; i < n; ++i) {
    double residual = -b[i];
    double row_sum = 0.0;
    for (int32_t k = rowptr[i]; k < rowptr[i + 1]; ++k) {
      residual += values[k] * x[stride * colidx[k]];
      row_sum += std::fabs(values[k]);
    }
    big_r = max_keep_nan(big_r, std::fabs(residual));
    big_s = max_keep_nan(big_s, row_sum);
    big_b = max_keep_nan(big_b, std::fabs(b[i]));
    big_x = max_keep_nan(big_x, std::fabs(x[i]));
  }
  if (big_b == 0.0) return 0.0;
  return big_r / (big_b + big_s * big_x);
}

}  // namespace rs
