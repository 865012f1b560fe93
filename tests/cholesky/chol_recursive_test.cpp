// Recursive Cholesky kernels: against LAPACK across the kCholRecursiveBase
// column split, pivot statuses around their thresholds, strict and
// non-strict modes, failures in either half, and the tolerance vector.
#include "cholesky/chol_recursive.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "chol_test_support.h"
#include "cholesky/cholesky_tuning.h"
#include "common/constants.h"
#include "common/status.h"

namespace {

using rstest::Mat;

constexpr double kTol = rs::kPivotTolerance;

int32_t factor(bool lower, Mat& a, double tol = kTol, const double* tv = nullptr,
               int32_t strict = 1) {
  return lower ? rs::chol_factor_lower_recursive(a.n, a.data(), a.ld, tol, tv, strict)
               : rs::chol_factor_upper_recursive(a.n, a.data(), a.ld, tol, tv, strict);
}

Mat with_ld(const Mat& a, int32_t ld) {
  Mat r(a.m, a.n, ld);
  for (int32_t j = 0; j < a.n; ++j)
    for (int32_t i = 0; i < a.m; ++i) r(i, j) = a(i, j);
  return r;
}

// ---- against LAPACK ----------------------------------------------------

struct OracleCase {
  int32_t n;
  bool lower;
};

class KernelOracle : public ::testing::TestWithParam<OracleCase> {};

TEST_P(KernelOracle, MatchesDpotrfAndKeepsGuards) {
  const auto [n, lower] = GetParam();
  const Mat a = n <= 500 ? rstest::random_spd(n, 1000 + n) : rstest::dominant_spd(n, 1000 + n);
  Mat work = with_ld(a, n + 3);
  rstest::guard_other_triangle(work, lower);
  ASSERT_EQ(factor(lower, work), rs::kStatusOk);
  EXPECT_EQ(rstest::broken_guard_zone(work, lower), 0);

  Mat ref = a;
  ASSERT_EQ(invoracle::dpotrf(lower ? 'L' : 'U', n, ref.data(), ref.ld), 0);
  EXPECT_LT(rstest::triangle_rel_diff(work, ref, lower), 1e-13);
  if (n > 500) return;                 // the comparison above suffices; the residual costs n^3
  const Mat tight = with_ld(work, n);  // without the padding
  if (lower) {
    EXPECT_LT(rstest::lower_residual(a, tight), 2.0);
  } else {
    // U'U = (U')(U')': the transposed factor is a lower one.
    Mat lt(n, n);
    for (int32_t j = 0; j < n; ++j)
      for (int32_t i = j; i < n; ++i) lt(i, j) = tight(j, i);
    EXPECT_LT(rstest::lower_residual(a, lt), 2.0);
  }
}

std::vector<OracleCase> oracle_cases() {
  std::vector<OracleCase> c;
  // Around the base size and twice it (one split into two base blocks), and
  // up to the one-thread block size of the blocked driver.
  constexpr int32_t base = rs::kCholRecursiveBase;
  constexpr int32_t one_thread_block = rs::kCholBlockSizes[0][0][0].size[0];
  for (int32_t n : {1, 2, base - 1, base, base + 1, 2 * base - 1, 2 * base, 2 * base + 1, 500,
                    one_thread_block}) {
    c.push_back({n, true});
    c.push_back({n, false});
  }
  return c;
}

INSTANTIATE_TEST_SUITE_P(Sizes, KernelOracle, ::testing::ValuesIn(oracle_cases()),
                         [](const auto& info) {
                           return std::string(info.param.lower ? "lower_" : "upper_") +
                                  std::to_string(info.param.n);
                         });

TEST(Kernel, EmptyTouchesNothing) {
  for (bool lower : {true, false}) {
    Mat a(2, 2, 2, rstest::kGuard);
    const Mat before = a;
    EXPECT_EQ(rs::chol_factor_lower_recursive(0, a.data(), 1, kTol, nullptr, 1), 0);
    EXPECT_EQ(rs::chol_factor_upper_recursive(-3, a.data(), 1, kTol, nullptr, 1), 0);
    EXPECT_EQ(rstest::broken_guards(before, a), 0);
    (void)lower;
  }
}

// ---- statuses around the thresholds -------------------------------------

// 3 by 3 case whose second pivot is exactly d: diag(4, d, 9) with a
// coupling between variables 1 and 2 small enough to keep the third pivot
// positive after the smallest regular second pivot.  Returned transposed for the
// upper kernel.
constexpr double kCoupling = 1e-5;

Mat pivot_case(double d, bool lower) {
  Mat a(3, 3, 4, 0.0);
  a(0, 0) = 4;
  a(1, 1) = d;
  a(2, 2) = 9;
  a(2, 1) = a(1, 2) = kCoupling;
  rstest::guard_other_triangle(a, lower);
  return a;
}

enum class Outcome { kFactored, kMarker, kNotPositive, kOverflow };

struct PivotCase {
  const char* name;
  double d;
  Outcome strict;
  Outcome lax;
};

const double kNaN = std::numeric_limits<double>::quiet_NaN();

const PivotCase kPivotCases[] = {
    {"at_tolerance", kTol, Outcome::kNotPositive, Outcome::kMarker},
    {"just_above_tolerance", std::nextafter(kTol, 1.0), Outcome::kFactored, Outcome::kFactored},
    {"zero", 0.0, Outcome::kNotPositive, Outcome::kMarker},
    {"slightly_negative", -0.5 * kTol, Outcome::kNotPositive, Outcome::kMarker},
    {"minus_tolerance", -kTol, Outcome::kNotPositive, Outcome::kMarker},
    {"below_minus_tolerance", -std::nextafter(kTol, 1.0), Outcome::kNotPositive,
     Outcome::kNotPositive},
    {"nan", kNaN, Outcome::kNotPositive, Outcome::kMarker},
    {"overflow", rs::kPivotOverflow, Outcome::kOverflow, Outcome::kOverflow},
    {"negative_overflow", -rs::kPivotOverflow, Outcome::kOverflow, Outcome::kOverflow},
    {"just_below_overflow", std::nextafter(rs::kPivotOverflow, 0.0), Outcome::kFactored,
     Outcome::kFactored},
};

class PivotStatus : public ::testing::TestWithParam<std::tuple<PivotCase, bool, bool>> {};

TEST_P(PivotStatus, FollowsThePivotRules) {
  const auto [pc, lower, strict] = GetParam();
  Mat a = pivot_case(pc.d, lower);
  const Mat before = a;
  const int32_t status = factor(lower, a, kTol, nullptr, strict ? 1 : 0);
  const Outcome want = strict ? pc.strict : pc.lax;
  auto at = [&](int32_t i, int32_t j) { return lower ? a(i, j) : a(j, i); };
  EXPECT_EQ(rstest::broken_guards(before, a), 0);
  EXPECT_EQ(at(0, 0), 2.0);
  switch (want) {
    case Outcome::kFactored:
      ASSERT_EQ(status, rs::kStatusOk);
      EXPECT_EQ(at(1, 1), std::sqrt(pc.d));
      EXPECT_EQ(at(2, 1), kCoupling * (1.0 / std::sqrt(pc.d)));
      break;
    case Outcome::kMarker:
      ASSERT_EQ(status, rs::kStatusOk);
      EXPECT_TRUE(rs::is_singular_marker(at(1, 1)));
      EXPECT_EQ(rs::to_bits(at(2, 1)), 0u);  // +0.0 exactly
      EXPECT_EQ(at(2, 2), 3.0);              // the removed variable contributes nothing
      break;
    case Outcome::kNotPositive:
    case Outcome::kOverflow:
      ASSERT_EQ(status,
                want == Outcome::kOverflow ? rs::kStatusPivotOverflow : rs::kStatusNotPositive);
      // The failing diagonal value is left as it was, the later ones too.
      EXPECT_EQ(rs::to_bits(at(1, 1)), rs::to_bits(pc.d));
      EXPECT_EQ(at(2, 1), kCoupling);
      EXPECT_EQ(at(2, 2), 9.0);
      break;
  }
}

INSTANTIATE_TEST_SUITE_P(Thresholds, PivotStatus,
                         ::testing::Combine(::testing::ValuesIn(kPivotCases), ::testing::Bool(),
                                            ::testing::Bool()),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param).name) +
                                  (std::get<1>(info.param) ? "_lower" : "_upper") +
                                  (std::get<2>(info.param) ? "_strict" : "_lax");
                         });

TEST(Kernel, MarkerIsTheExactBitPattern) {
  Mat a = pivot_case(0.0, true);
  ASSERT_EQ(factor(true, a, kTol, nullptr, 0), 0);
  EXPECT_EQ(rs::to_bits(a(1, 1)), 0x4FEFFFFFFFFFFFFFull);
}

// ---- failures in the leading and the trailing half ---------------------

struct HalfCase {
  const char* name;
  int32_t column;  // of n = 200, split 100 + 100
  double value;
  int32_t strict;
  int32_t status;
};

const HalfCase kHalfCases[] = {
    {"leading_negative_strict", 10, -1000.0, 1, rs::kStatusNotPositive},
    {"leading_negative_lax", 10, -1000.0, 0, rs::kStatusNotPositive},
    {"leading_overflow", 60, 1e39, 1, rs::kStatusPivotOverflow},
    {"trailing_negative", 150, -1000.0, 1, rs::kStatusNotPositive},
    {"trailing_overflow", 120, -1e39, 0, rs::kStatusPivotOverflow},
};

class HalfFailure : public ::testing::TestWithParam<std::tuple<HalfCase, bool>> {};

TEST_P(HalfFailure, StopsAtOnceAndLeavesTheRest) {
  const auto [hc, lower] = GetParam();
  const int32_t n = 200, k = 100;
  Mat a = rstest::random_spd(n, 77);
  a(hc.column, hc.column) = hc.value;
  Mat work = with_ld(a, n + 1);
  rstest::guard_other_triangle(work, lower);
  const Mat before = work;
  EXPECT_EQ(factor(lower, work, kTol, nullptr, hc.strict), hc.status);
  EXPECT_EQ(rstest::broken_guards(before, work), 0);
  auto at = [&](const Mat& m, int32_t i, int32_t j) { return lower ? m(i, j) : m(j, i); };
  if (hc.column < k) {
    // Nothing of A21 or A22 was touched.
    for (int32_t j = 0; j < n; ++j)
      for (int32_t i = std::max(j, k); i < n; ++i)
        ASSERT_EQ(rs::to_bits(at(work, i, j)), rs::to_bits(at(before, i, j))) << i << "," << j;
  } else {
    // The leading half is final: it equals the factor of A11 alone.
    Mat a11(k, k);
    for (int32_t j = 0; j < k; ++j)
      for (int32_t i = 0; i < k; ++i) a11(i, j) = a(i, j);
    ASSERT_EQ(invoracle::dpotrf(lower ? 'L' : 'U', k, a11.data(), a11.ld), 0);
    Mat got(k, k);
    for (int32_t j = 0; j < k; ++j)
      for (int32_t i = 0; i < k; ++i) got(i, j) = work(i, j);
    EXPECT_LT(rstest::triangle_rel_diff(got, a11, lower), 1e-13);
  }
}

INSTANTIATE_TEST_SUITE_P(Halves, HalfFailure,
                         ::testing::Combine(::testing::ValuesIn(kHalfCases), ::testing::Bool()),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param).name) +
                                  (std::get<1>(info.param) ? "_lower" : "_upper");
                         });

// ---- tolerance vector ------------------------------------------------------

// Column 150 of a 200 by 200 block (in the trailing half, where the kernel
// reads the vector from entry 100 on) gets a huge tolerance: outside strict
// mode it becomes the marker, its column zero, and the rest is the factor of
// the matrix without variable 150; in strict mode the status is 5.
TEST(Kernel, ToleranceVectorEntryBelongsToItsColumn) {
  const int32_t n = 200, c = 150;
  for (bool lower : {true, false}) {
    const Mat a = rstest::random_spd(n, 5);
    std::vector<double> tv(n, kTol);
    tv[c] = 1e300;
    Mat strict = a;
    EXPECT_EQ(factor(lower, strict, 0.0, tv.data(), 1), rs::kStatusNotPositive);

    Mat work = a;
    ASSERT_EQ(factor(lower, work, 1e300, tv.data(), 0), rs::kStatusOk);
    auto at = [&](int32_t i, int32_t j) { return lower ? work(i, j) : work(j, i); };
    for (int32_t j = 0; j < n; ++j) EXPECT_EQ(rs::is_singular_marker(at(j, j)), j == c) << j;
    for (int32_t i = c + 1; i < n; ++i) EXPECT_EQ(at(i, c), 0.0);

    Mat reduced(n - 1, n - 1);
    for (int32_t j = 0, jr = 0; j < n; ++j) {
      if (j == c) continue;
      for (int32_t i = 0, ir = 0; i < n; ++i) {
        if (i == c) continue;
        reduced(ir++, jr) = a(i, j);
      }
      ++jr;
    }
    ASSERT_EQ(invoracle::dpotrf(lower ? 'L' : 'U', n - 1, reduced.data(), reduced.ld), 0);
    Mat got(n - 1, n - 1);
    for (int32_t j = 0, jr = 0; j < n; ++j) {
      if (j == c) continue;
      for (int32_t i = 0, ir = 0; i < n; ++i) {
        if (i == c) continue;
        got(ir++, jr) = work(i, j);
      }
      ++jr;
    }
    EXPECT_LT(rstest::triangle_rel_diff(got, reduced, lower), 1e-13);
  }
}

}  // namespace
