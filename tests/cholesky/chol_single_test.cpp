// Single-precision recursive Cholesky against spotrf and its pivot rules;
// chol_product_lower against the matrix its factor came from.
#include "cholesky/chol_single.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "inverse_test_util.h"

namespace {

using invtest::Mat;

// Column-major storage with entry (i, j) at i + j * ld. With ld above n, each column ends in ld -
// n padding rows that can hold guards.
struct FloatMat {
  int32_t n, ld;
  std::vector<float> a;
  FloatMat(int32_t order, int32_t lead, float fill)
      : n(order), ld(lead), a(static_cast<size_t>(lead) * order, fill) {}
  float& operator()(int32_t i, int32_t j) {
    return a[static_cast<size_t>(i) + static_cast<size_t>(j) * ld];
  }
};

// Exactly representable as a float, so an untouched entry compares equal without a tolerance.
constexpr float kFloatGuard = -12345.5f;

TEST(InvSingleKernel, MatchesSpotrf) {
  for (const int32_t n : {1, 2, 50, 96, 97, 200, 301}) {
    SCOPED_TRACE(n);
    const Mat a = rstest::random_spd(n, 900 + n);
    FloatMat ours(n, n + 2, kFloatGuard);
    FloatMat ref(n, n, 0.0f);
    for (int32_t j = 0; j < n; ++j)
      for (int32_t i = 0; i < n; ++i) {
        ref(i, j) = static_cast<float>(a(i, j));
        // Only the lower triangle is filled. The strictly upper part and the two padding rows keep
        // the guard, so a stray write shows up below.
        if (i >= j) ours(i, j) = ref(i, j);
      }
    ASSERT_EQ(rs::chol_factor_lower_recursive_single(n, ours.a.data(), ours.ld, 1e-6f, nullptr, 1),
              0);
    ASSERT_EQ(invoracle::spotrf('L', n, ref.a.data(), n), 0);
    double diff = 0.0, norm = 0.0;
    for (int32_t j = 0; j < n; ++j)
      for (int32_t i = 0; i < ours.ld; ++i) {
        // Padding rows and the strictly upper triangle are checked for the guard and kept out of
        // the norms.
        if (i >= n || i < j) {
          EXPECT_EQ(ours(i, j), kFloatGuard) << i << "," << j;
          continue;
        }
        diff += std::pow(static_cast<double>(ours(i, j)) - ref(i, j), 2);
        norm += std::pow(static_cast<double>(ref(i, j)), 2);
      }
    // Relative Frobenius difference, with a bound that grows with the order: n = 200 allows 20 *
    // 200 * 1.2e-7 = 4.8e-4.
    EXPECT_LT(std::sqrt(diff / norm), 20.0 * n * 1.2e-7);
  }
}

TEST(InvSingleKernel, PivotRules) {
  // Column 1 updates to exactly 0: the marker 2^32 outside strict mode with
  // zeros below it, 5 in strict mode.
  const float base[9] = {4, 2, 6, 2, 1, 3, 6, 3, 14};
  // Column 0 becomes 2, 1, 3. The second pivot is then 1 - 1 * 1 = 0 and the entry below it 3 - 3
  // * 1 = 0.
  std::vector<float> a(base, base + 9);
  EXPECT_EQ(rs::chol_factor_lower_recursive_single(3, a.data(), 3, 1e-6f, nullptr, 0), 0);
  EXPECT_EQ(a[4], 4294967296.0f);
  EXPECT_EQ(a[5], 0.0f);
  EXPECT_EQ(a[0], 2.0f);
  EXPECT_EQ(a[8], std::sqrt(5.0f));  // 14 - 9: variable 2 without variable 1
  // The factorisation works in place, so the strict run needs the original values again.
  a.assign(base, base + 9);
  EXPECT_EQ(rs::chol_factor_lower_recursive_single(3, a.data(), 3, 1e-6f, nullptr, 1), 5);

  // |d| = 1e9 gives 8, also before any sign test; a negative pivot above the
  // tolerance gives 5 in both modes.
  float big[1] = {-1e9f};
  EXPECT_EQ(rs::chol_factor_lower_recursive_single(1, big, 1, 1e-6f, nullptr, 0), 8);
  float neg[1] = {-0.5f};
  EXPECT_EQ(rs::chol_factor_lower_recursive_single(1, neg, 1, 1e-6f, nullptr, 0), 5);

  // A tolerance vector entry in the trailing half of a split block.
  const int32_t n = 120;
  const Mat s = rstest::random_spd(n, 5);
  std::vector<float> f(static_cast<size_t>(n) * n);
  for (size_t k = 0; k < f.size(); ++k) f[k] = static_cast<float>(s.a[k]);
  std::vector<float> tv(n, 1e-6f);
  // Far above the pivots of this matrix, so column 100 falls under its tolerance and becomes the
  // marker.
  tv[100] = 1e30f;
  EXPECT_EQ(rs::chol_factor_lower_recursive_single(n, f.data(), n, 1e-6f, tv.data(), 0), 0);
  for (int32_t i = 0; i < n; ++i) {
    // i * (n + 1) is the diagonal index, 12100 for i = 100. Checking every column also catches a
    // tolerance vector read with the wrong offset, which would mark another one.
    EXPECT_EQ(f[static_cast<size_t>(i) * (n + 1)] == 4294967296.0f, i == 100) << i;
  }

  float untouched[2] = {7.0f, 8.0f};
  EXPECT_EQ(rs::chol_factor_lower_recursive_single(0, untouched, 1, 1e-6f, nullptr, 1), 0);
  EXPECT_EQ(untouched[0], 7.0f);
}

TEST(InvProductLower, RebuildsTheMatrixFromItsFactor) {
  for (const int32_t n : {1, 2, 95, 96, 97, 193, 250}) {
    SCOPED_TRACE(n);
    const Mat a = rstest::random_spd(n, 40 + n);
    Mat f = a;
    ASSERT_EQ(invoracle::dpotrf('L', n, f.data(), f.ld), 0);
    // The product overwrites the factor in place, so the other triangle is guarded to show that it
    // stays unwritten.
    Mat g = invtest::guarded_triangle(f, true);
    rs::chol_product_lower(n, g.data(), g.ld);
    EXPECT_EQ(invtest::guard_damage(g, true), 0);
    EXPECT_LT(invtest::triangle_difference(invtest::triangle_of(g, true, false), a, true), 2.0);
  }
  // A negative diagonal is squared like any other value, giving 9.
  double one = -3.0;
  rs::chol_product_lower(1, &one, 1);
  EXPECT_EQ(one, 9.0);
  // L = [2 0; 1 3]: L L' = [4 2; 2 10].
  double two[4] = {2.0, 1.0, -1.0, 3.0};
  // The last entry is 1 * 1 + 3 * 3 = 10 and needs the old 1 at (1, 0), which itself becomes 1 * 2
  // = 2. The order of the in-place updates therefore matters.
  rs::chol_product_lower(2, two, 2);
  EXPECT_EQ(two[0], 4.0);
  EXPECT_EQ(two[1], 2.0);
  EXPECT_EQ(two[2], -1.0);
  EXPECT_EQ(two[3], 10.0);
  Mat empty(2, 2, 2, invtest::guard_value());
  rs::chol_product_lower(0, empty.data(), 2);
  // Order 0 must leave all four entries alone, although the leading dimension is 2.
  for (double x : empty.a) EXPECT_TRUE(invtest::is_guard(x));
}

}  // namespace
