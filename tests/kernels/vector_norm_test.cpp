// The Euclidean norm against the BLAS dnrm2 over lengths, increments and
// scales (to rounding), exact small cases, and the special values.
#include "kernels/vector_norm.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "common/blas.h"

namespace {

constexpr double kEps = std::numeric_limits<double>::epsilon();
const double kInf = std::numeric_limits<double>::infinity();
const double kNaN = std::numeric_limits<double>::quiet_NaN();

TEST(VectorNorm, MatchesBlasOverLengthsIncrementsAndScales) {
  std::mt19937_64 gen(17);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  // Scales: ordinary, squares that overflow, squares that underflow,
  // subnormal entries.
  for (double scale : {1.0, 1e300, 1e-300, 1e-310, 0x1p-1070})
    for (int32_t n : {2, 3, 4, 5, 7, 64, 333, 1000})
      for (int32_t inc : {1, 2, 5}) {
        // The gaps between strided entries stay NaN, so a stride mistake that reads one makes the
        // norm NaN and fails the comparison. With n = 3 and inc = 2 there are six slots, and only
        // 0, 2 and 4 get a value.
        std::vector<double> x(static_cast<size_t>(n) * inc, kNaN);
        for (int32_t i = 0; i < n; ++i) x[static_cast<size_t>(i) * inc] = scale * u(gen);
        const double ours = rs::norm2(n, x.data(), inc);
        const double ref = rs::blas::dnrm2(n, x.data(), inc);
        // Subnormal entries carry fewer digits: compare there against the
        // entries' own resolution.
        const double tol =
            scale < 1e-300 ? 8.0 * std::sqrt(n) * 0x1p-1074 + 4 * kEps * ref : 4.0 * kEps * ref;
        // The test for the subnormal tolerance is strict, so 1e-300 itself is still held to the
        // relative bound. Below it the bound grows with the root of n: for n = 4 it allows 16
        // steps of 0x1p-1074, the smallest subnormal, plus the relative part.
        EXPECT_NEAR(ours, ref, tol) << "scale " << scale << " n " << n << " inc " << inc;
      }
}

TEST(VectorNorm, StridedEqualsContiguousBitForBit) {
  std::mt19937_64 gen(3);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  for (int32_t n : {2, 9, 100}) {
    std::vector<double> x(n), y(static_cast<size_t>(n) * 3, kNaN);
    for (int32_t i = 0; i < n; ++i) y[static_cast<size_t>(i) * 3] = x[i] = u(gen);
    EXPECT_EQ(rs::norm2(n, x.data(), 1), rs::norm2(n, y.data(), 3)) << n;
  }
}

TEST(VectorNorm, ExactAndSpecialValues) {
  const double v34[2] = {3.0, -4.0};
  EXPECT_EQ(rs::norm2(2, v34, 1), 5.0);
  const double big[2] = {3e300, 4e300};
  // Squaring 3e300 gives 9e600, far beyond the largest double, so a plain sum of squares would
  // return infinity here.
  EXPECT_EQ(rs::norm2(2, big, 1), 5e300);
  const double tiny[2] = {3e-320, 4e-320};  // subnormal
  EXPECT_NEAR(rs::norm2(2, tiny, 1), 5e-320, 0x1p-1074);
  const double one[1] = {-2.5};
  EXPECT_EQ(rs::norm2(1, one, 1), 2.5);
  const double zeros[3] = {0.0, -0.0, 0.0};
  EXPECT_EQ(rs::norm2(3, zeros, 1), 0.0);
  EXPECT_EQ(rs::norm2(0, v34, 1), 0.0);
  // A zero or negative increment gives 0, whatever the entries hold.
  EXPECT_EQ(rs::norm2(2, v34, 0), 0.0);
  EXPECT_EQ(rs::norm2(2, v34, -1), 0.0);
  const double with_inf[3] = {1.0, -kInf, 2.0};
  EXPECT_EQ(rs::norm2(3, with_inf, 1), kInf);
  const double with_nan[3] = {1.0, kNaN, 2.0};
  EXPECT_TRUE(std::isnan(rs::norm2(3, with_nan, 1)));
  // A NaN wins over an infinity in the same vector.
  const double inf_nan[2] = {kInf, kNaN};
  EXPECT_TRUE(std::isnan(rs::norm2(2, inf_nan, 1)));
}

}  // namespace
