// Euclidean norm accumulated in extended precision (see vector_norm.h).
#include "kernels/vector_norm.h"

#include <cmath>
#include <limits>

namespace rs {

// The squares of every finite double, and their sums over any int32_t
// count, lie inside the range of the x86-64 extended format (exponents to
// 16383): no scaling is needed, and the 64-bit significand keeps the sum
// accurate far below the double's rounding.
static_assert(std::numeric_limits<long double>::max_exponent >= 4096 &&
                  std::numeric_limits<long double>::min_exponent <= -4096 &&
                  std::numeric_limits<long double>::digits >= 64,
              "norm2 needs the extended format's range and precision");

namespace {

// Sum of squares, four partial sums in a fixed order (the same for every
// increment, so that a strided vector gives the bits of its contiguous copy).
template <int64_t kInc>
long double sum_squares(int32_t n, const double* x, int64_t inc) {
  const int64_t step = kInc != 0 ? kInc : inc;
  long double s0 = 0.0L, s1 = 0.0L, s2 = 0.0L, s3 = 0.0L;
  int32_t i = 0;
  for (; i + 3 < n; i += 4) {
    const double* p = x + i * step;
    const long double v0 = p[0], v1 = p[step], v2 = p[2 * step], v3 = p[3 * step];
    s0 += v0 * v0;
    s1 += v1 * v1;
    s2 += v2 * v2;
    s3 += v3 * v3;
  }
  for (; i < n; ++i) {
    const long double v = x[i * step];
    s0 += v * v;
  }
  return (s0 + s1) + (s2 + s3);
}

}  // namespace

double norm2(int32_t n, const double* x, int32_t incx) {
  if (n <= 0 || incx <= 0) return 0.0;
  if (n == 1) return std::fabs(x[0]);
  const long double ssq = incx == 1 ? sum_squares<1>(n, x, 1) : sum_squares<0>(n, x, incx);
  return static_cast<double>(std::sqrt(ssq));
}

}  // namespace rs
