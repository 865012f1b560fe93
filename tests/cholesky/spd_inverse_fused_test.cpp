// Fused SPD inverse: against dpotri, exact small cases, and its statuses
// (a failed factorisation is reported in both modes).
#include "cholesky/spd_inverse_fused.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "common/constants.h"
#include "inverse_test_util.h"

namespace {

using invtest::Mat;

constexpr double kTol = rs::kPivotTolerance;

TEST(InvFused, MatchesDpotri) {
  for (const int32_t n : {1, 2, 50, 96, 97, 250}) {
    SCOPED_TRACE(n);
    const Mat a = rstest::random_spd(n, 500 + n);
    Mat g = invtest::guarded_triangle(a, true);
    ASSERT_EQ(rs::spd_inverse_fused(n, g.data(), g.ld, kTol, 1), 0);
    EXPECT_EQ(invtest::guard_damage(g, true), 0);
    const Mat x = invtest::triangle_of(g, true, true);
    EXPECT_LT(invtest::inverse_residual(a, x), 2.0);
    Mat ref = a;
    ASSERT_EQ(invoracle::dpotrf('L', n, ref.data(), ref.ld), 0);
    ASSERT_EQ(invoracle::dpotri('L', n, ref.data(), ref.ld), 0);
    EXPECT_LT(invtest::triangle_difference(x, ref, true), 20.0);
  }
}

TEST(InvFused, SmallCasesAndStatuses) {
  double one = 4.0;
  EXPECT_EQ(rs::spd_inverse_fused(1, &one, 1, kTol, 1), 0);
  EXPECT_EQ(one, 0.25);

  double untouched[1] = {-3.0};
  EXPECT_EQ(rs::spd_inverse_fused(0, untouched, 1, kTol, 1), 0);
  EXPECT_EQ(rs::spd_inverse_fused(-1, untouched, 1, kTol, 0), 0);
  EXPECT_EQ(untouched[0], -3.0);

  // Not positive definite: 5 in strict mode, and 5 outside it as well (the
  // negative pivot is beyond the tolerance, nothing is inverted).
  for (const int32_t strict : {1, 0}) {
    double a[4] = {1.0, 2.0, 2.0, 1.0};
    EXPECT_EQ(rs::spd_inverse_fused(2, a, 2, kTol, strict), 5) << strict;
    EXPECT_EQ(a[0], 1.0);  // the factor of the leading pivot, not inverted
    EXPECT_EQ(a[1], 2.0);
  }

  // An updated pivot of 1e38 or more: 8 in both modes.
  for (const int32_t strict : {1, 0}) {
    double a[4] = {1.0, 0.0, 0.0, 2e38};
    EXPECT_EQ(rs::spd_inverse_fused(2, a, 2, kTol, strict), 8) << strict;
  }
}

// Outside strict mode a variable that copies another gets the marker and
// drops out: its row and column become negligible, and the rest is the
// inverse of the matrix without it.
TEST(InvFused, DuplicatedVariableDropsOutOutsideStrictMode) {
  const int32_t n = 6, dup = 4, src = 1;
  Mat a = rstest::random_spd(n, 12);
  for (int32_t i = 0; i < n; ++i) a(i, dup) = a(dup, i) = a(i, src);
  a(dup, dup) = a(src, src);
  Mat strict_copy = a;
  EXPECT_EQ(rs::spd_inverse_fused(n, strict_copy.data(), n, kTol, 1), 5);

  Mat g = a;
  ASSERT_EQ(rs::spd_inverse_fused(n, g.data(), n, kTol, 0), 0);
  Mat reduced(n - 1, n - 1);
  for (int32_t j = 0, jj = 0; j < n; ++j) {
    if (j == dup) continue;
    for (int32_t i = 0, ii = 0; i < n; ++i) {
      if (i == dup) continue;
      reduced(ii++, jj) = a(i, j);
    }
    ++jj;
  }
  ASSERT_EQ(invoracle::dpotrf('L', n - 1, reduced.data(), reduced.ld), 0);
  ASSERT_EQ(invoracle::dpotri('L', n - 1, reduced.data(), reduced.ld), 0);
  for (int32_t j = 0; j < n; ++j)
    for (int32_t i = j; i < n; ++i) {
      if (i == dup || j == dup) {
        EXPECT_LT(std::fabs(g(i, j)), 1e-70) << i << "," << j;
      } else {
        const double r = reduced(i - (i > dup), j - (j > dup));
        EXPECT_NEAR(g(i, j), r, 1e-12 * std::fabs(r) + 1e-14) << i << "," << j;
      }
    }
  EXPECT_NEAR(g(dup, dup), 7.46e-155, 0.01e-155);
}

}  // namespace
