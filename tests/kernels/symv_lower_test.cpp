// The lower-triangle symmetric product against the BLAS dsymv: sizes on
// both sides of the four-column blocks and the four-row vectors, results to
// rounding, the strict upper triangle never read, nothing written outside y,
// alpha = 0; the AVX2 body directly and the dispatch.
#include "kernels/symv_lower.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "common/blas.h"
#include "common/cpu_features.h"
#include "support/guarded.h"

namespace {

using rstest::GuardedMat;
using rstest::GuardedVec;

constexpr double kEps = std::numeric_limits<double>::epsilon();

using SymvFn = void (*)(int32_t, double, const double*, int32_t, const double*, double*);

// A with its lower triangle random and its strict upper triangle NaN (read
// it and the result is NaN), x random; y compared with the BLAS entry by
// entry against alpha * |A| |x|, the scale of that entry's rounding error.
void check(SymvFn f, int32_t n, double alpha, uint64_t seed) {
  SCOPED_TRACE(testing::Message() << "n " << n << " alpha " << alpha);
  std::mt19937_64 gen(seed);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  GuardedMat a(n, n, 2, std::numeric_limits<double>::quiet_NaN());
  for (int32_t j = 0; j < n; ++j)
    for (int32_t i = j; i < n; ++i) a(i, j) = u(gen);
  std::vector<double> x(static_cast<size_t>(n));
  for (double& v : x) v = u(gen);
  GuardedVec y(static_cast<size_t>(n), 7.0);  // y is not read: its old contents do not matter
  std::vector<double> ref(static_cast<size_t>(n), 0.0);
  f(n, alpha, a.data(), a.ld, x.data(), y.data());
  rs::blas::dsymv('L', n, alpha, a.data(), a.ld, x.data(), 1, 0.0, ref.data(), 1);
  EXPECT_TRUE(y.guards_intact());
  EXPECT_TRUE(a.guards_intact());
  for (int32_t i = 0; i < n; ++i) {
    double scale = 0.0;
    for (int32_t l = 0; l < n; ++l) {
      scale += std::fabs(l <= i ? a(i, l) : a(l, i)) * std::fabs(x[l]);
    }
    scale *= std::fabs(alpha);
    ASSERT_LE(std::fabs(y[i] - ref[i]), 2.0 * n * kEps * scale) << "row " << i;
    if (alpha == 0.0) {
      EXPECT_EQ(y[i], 0.0);
    }
  }
}

const int32_t kSizes[] = {0, 1, 2, 3, 4, 5, 7, 8, 9, 11, 12, 13, 16, 17, 31, 64, 97, 130};
const double kAlphas[] = {1.0, -0.75, 0.0};

TEST(SymvLower, Avx2BodyMatchesBlas) {
  if (!rs::cpu_has_avx2_fma()) GTEST_SKIP() << "processor without AVX2 and FMA";
  uint64_t seed = 1;
  for (int32_t n : kSizes)
    for (double alpha : kAlphas) check(rs::symv_lower_avx2, n, alpha, seed++);
}

TEST(SymvLower, DispatchMatchesBlas) {
  uint64_t seed = 100;
  for (int32_t n : kSizes)
    for (double alpha : kAlphas) check(rs::symv_lower, n, alpha, seed++);
}

// A NaN or infinity in the lower triangle reaches every entry that reads it,
// as in the BLAS.
TEST(SymvLower, NonFiniteEntriesPropagate) {
  const int32_t n = 10;
  std::vector<double> a(static_cast<size_t>(n) * n, 0.0), x(static_cast<size_t>(n), 1.0),
      y(static_cast<size_t>(n));
  for (int32_t i = 0; i < n; ++i) a[i + static_cast<size_t>(i) * n] = 1.0;
  a[7 + static_cast<size_t>(2) * n] = std::numeric_limits<double>::quiet_NaN();  // A(7, 2)
  rs::symv_lower(n, 1.0, a.data(), n, x.data(), y.data());
  for (int32_t i = 0; i < n; ++i) {
    if (i == 2 || i == 7) {
      EXPECT_TRUE(std::isnan(y[i])) << i;
    } else {
      EXPECT_EQ(y[i], 1.0) << i;
    }
  }
}

}  // namespace
