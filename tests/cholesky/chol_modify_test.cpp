// Cholesky factor modification: append and removals against a fresh
// factorisation of the modified matrix, the exact cases, and the statuses
// (NaN pivots fail, invalid counts and indices are rejected).
#include "cholesky/chol_modify.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "common/constants.h"
#include "inverse_test_util.h"

namespace {

using invtest::Mat;

constexpr double kTol = rs::kPivotTolerance;

// Gap-free lower factor of the leading order-m part of a (ld m), with room
// for `room` doubles; the strictly upper part holds the guard.
std::vector<double> gap_free_factor(const Mat& a, int32_t room) {
  const int32_t m = a.n;
  Mat f = a;
  EXPECT_EQ(invoracle::dpotrf('L', m, f.data(), f.ld), 0);
  std::vector<double> l(static_cast<size_t>(room), invtest::guard_value());
  for (int32_t j = 0; j < m; ++j)
    for (int32_t i = j; i < m; ++i) l[i + static_cast<size_t>(j) * m] = f(i, j);
  return l;
}

// Max relative difference of the lower triangles of a gap-free factor of
// order m and the oracle factor of b.
double factor_difference(const std::vector<double>& l, const Mat& b) {
  const int32_t m = b.n;
  Mat f = b;
  EXPECT_EQ(invoracle::dpotrf('L', m, f.data(), f.ld), 0);
  double worst = 0.0;
  for (int32_t j = 0; j < m; ++j)
    for (int32_t i = j; i < m; ++i)
      worst = std::max(worst, std::fabs(l[i + static_cast<size_t>(j) * m] - f(i, j)) /
                                  (std::fabs(f(j, j)) * rstest::kEps * m));
  return worst;
}

Mat leading(const Mat& a, int32_t m) {
  Mat r(m, m);
  for (int32_t j = 0; j < m; ++j)
    for (int32_t i = 0; i < m; ++i) r(i, j) = a(i, j);
  return r;
}

Mat without(const Mat& a, const std::vector<int32_t>& idx) {
  std::vector<int32_t> keep;
  for (int32_t i = 0; i < a.n; ++i)
    if (std::find(idx.begin(), idx.end(), i) == idx.end()) keep.push_back(i);
  const int32_t m = static_cast<int32_t>(keep.size());
  Mat r(m, m);
  for (int32_t j = 0; j < m; ++j)
    for (int32_t i = 0; i < m; ++i) r(i, j) = a(keep[i], keep[j]);
  return r;
}

TEST(InvCholAppend, MatchesFreshFactorisation) {
  for (const int32_t n : {0, 1, 2, 7, 40, 120}) {
    SCOPED_TRACE(n);
    const Mat a = rstest::random_spd(n + 1, 60 + n);
    std::vector<double> l = gap_free_factor(leading(a, n), (n + 1) * (n + 1));
    std::vector<double> v(n + 1);
    for (int32_t i = 0; i <= n; ++i) v[i] = a(i, n);
    ASSERT_EQ(rs::chol_append_variable(n, l.data(), v.data(), kTol), 0);
    EXPECT_LT(factor_difference(l, a), 4.0);
    // v holds w = inv(L) a(0:n, n) and w'w.
    double ww = 0.0;
    for (int32_t i = 0; i < n; ++i) {
      EXPECT_EQ(v[i], l[n + static_cast<size_t>(i) * (n + 1)]);
      ww += v[i] * v[i];
    }
    EXPECT_NEAR(v[n], ww, 1e-12 * ww);
  }
}

TEST(InvCholAppend, ExactCasesAndStatuses) {
  // L = (2), v = (2, 5): w = 1, new factor [2 0; 1 2] with (0, 1) unwritten.
  double l[4] = {2.0, -9.0, -9.0, -9.0};
  double v[2] = {2.0, 5.0};
  EXPECT_EQ(rs::chol_append_variable(1, l, v, kTol), 0);
  EXPECT_EQ(l[0], 2.0);
  EXPECT_EQ(l[1], 1.0);
  EXPECT_EQ(l[2], -9.0);
  EXPECT_EQ(l[3], 2.0);
  EXPECT_EQ(v[0], 1.0);
  EXPECT_EQ(v[1], 1.0);

  // Empty factor: sqrt(v(0)), v(0) := 0; 5 at or below the tolerance.
  double e[1] = {-1.0};
  double ev[1] = {9.0};
  EXPECT_EQ(rs::chol_append_variable(0, e, ev, kTol), 0);
  EXPECT_EQ(e[0], 3.0);
  EXPECT_EQ(ev[0], 0.0);
  ev[0] = kTol;
  EXPECT_EQ(rs::chol_append_variable(0, e, ev, kTol), 5);
  EXPECT_EQ(e[0], kTol);  // the diagonal entry of A, not a pivot
  ev[0] = std::nextafter(kTol, 1.0);
  EXPECT_EQ(rs::chol_append_variable(0, e, ev, kTol), 0);

  // A NaN pivot fails.
  ev[0] = std::numeric_limits<double>::quiet_NaN();
  EXPECT_EQ(rs::chol_append_variable(0, e, ev, kTol), 5);
  double ln[4] = {2.0, 0.0, 0.0, 0.0};
  double vn[2] = {std::numeric_limits<double>::quiet_NaN(), 5.0};
  EXPECT_EQ(rs::chol_append_variable(1, ln, vn, kTol), 5);

  // A copy of an existing variable: d is 0 up to rounding.
  const Mat a = rstest::random_spd(5, 2);
  std::vector<double> lc = gap_free_factor(a, 36);
  std::vector<double> vc(6);
  for (int32_t i = 0; i < 5; ++i) vc[i] = a(i, 2);
  vc[5] = a(2, 2);
  EXPECT_EQ(rs::chol_append_variable(5, lc.data(), vc.data(), kTol), 5);

  double untouched[1] = {4.0};
  EXPECT_EQ(rs::chol_append_variable(-1, untouched, untouched, kTol), 9);
  EXPECT_EQ(untouched[0], 4.0);
}

TEST(InvCholRemove, MatchesFreshFactorisation) {
  const int32_t n = 7;
  const Mat a = rstest::random_spd(n, 31);
  const std::vector<std::vector<int32_t>> sets = {
      {0}, {6}, {3}, {1, 2, 3}, {0, 1}, {5, 6}, {0, 2, 4, 6}, {1, 5}, {0, 1, 2, 3, 4, 5}};
  for (const auto& set : sets) {
    SCOPED_TRACE(::testing::Message() << "first=" << set[0] << " r=" << set.size());
    std::vector<double> l = gap_free_factor(a, n * n);
    ASSERT_EQ(
        rs::chol_remove_variables(n, static_cast<int32_t>(set.size()), set.data(), l.data(), kTol),
        0);
    EXPECT_LT(factor_difference(l, without(a, set)), 8.0);
  }
  for (int32_t k = 0; k < n; ++k) {
    SCOPED_TRACE(k);
    std::vector<double> l = gap_free_factor(a, n * n);
    ASSERT_EQ(rs::chol_remove_variable(n, k, l.data(), kTol), 0);
    EXPECT_LT(factor_difference(l, without(a, {k})), 8.0);
  }
  // A larger factor and a scattered set.
  const Mat b = rstest::random_spd(60, 77);
  const std::vector<int32_t> set = {3, 4, 17, 30, 31, 32, 58};
  std::vector<double> l = gap_free_factor(b, 3600);
  ASSERT_EQ(rs::chol_remove_variables(60, 7, set.data(), l.data(), kTol), 0);
  EXPECT_LT(factor_difference(l, without(b, set)), 16.0);
}

TEST(InvCholRemove, ExactCaseAndStatuses) {
  // A = [4 2; 2 5], L = [2 0; 1 2]: removing 0 leaves sqrt(5).
  double l[4] = {2.0, 1.0, -9.0, 2.0};
  EXPECT_EQ(rs::chol_remove_variable(2, 0, l, kTol), 0);
  EXPECT_EQ(l[0], std::sqrt(5.0));
  // Removing the last variable only compacts.
  double m[4] = {2.0, 1.0, -9.0, 2.0};
  EXPECT_EQ(rs::chol_remove_variable(2, 1, m, kTol), 0);
  EXPECT_EQ(m[0], 2.0);
  // A factor of order 1 becomes empty; so does removing every index.
  double one[1] = {3.0};
  EXPECT_EQ(rs::chol_remove_variable(1, 0, one, kTol), 0);
  const int32_t all[2] = {0, 1};
  double two[4] = {2.0, 1.0, -9.0, 2.0};
  EXPECT_EQ(rs::chol_remove_variables(2, 2, all, two, kTol), 0);
  EXPECT_EQ(rs::chol_remove_variables(2, 0, all, two, kTol), 0);
  EXPECT_EQ(two[0], 2.0);

  // A new pivot at or below the tolerance, and a NaN pivot, fail.
  double t[4] = {2.0, 1.0, -9.0, 2.0};
  EXPECT_EQ(rs::chol_remove_variable(2, 0, t, std::sqrt(5.0)), 5);
  const int32_t first[1] = {0};
  double t2[4] = {2.0, 1.0, -9.0, 2.0};
  EXPECT_EQ(rs::chol_remove_variables(2, 1, first, t2, std::sqrt(5.0)), 5);
  const double nan = std::numeric_limits<double>::quiet_NaN();
  double tn[4] = {2.0, nan, -9.0, 2.0};
  EXPECT_EQ(rs::chol_remove_variable(2, 0, tn, kTol), 5);
  double tn2[4] = {2.0, nan, -9.0, 2.0};
  EXPECT_EQ(rs::chol_remove_variables(2, 1, first, tn2, kTol), 5);
}

TEST(InvCholRemove, InvalidArgumentsAreRejectedUntouched) {
  const Mat a = rstest::random_spd(5, 4);
  const std::vector<double> base = gap_free_factor(a, 25);
  std::vector<double> l = base;
  EXPECT_EQ(rs::chol_remove_variable(5, -1, l.data(), kTol), 9);
  EXPECT_EQ(rs::chol_remove_variable(5, 5, l.data(), kTol), 9);
  EXPECT_EQ(rs::chol_remove_variable(0, 0, l.data(), kTol), 9);
  const int32_t ok[2] = {1, 3};
  const int32_t out_of_range[2] = {1, 5};
  const int32_t negative[2] = {-1, 3};
  const int32_t unsorted[2] = {3, 1};
  const int32_t repeated[2] = {2, 2};
  EXPECT_EQ(rs::chol_remove_variables(5, -1, ok, l.data(), kTol), 9);
  EXPECT_EQ(rs::chol_remove_variables(5, 6, ok, l.data(), kTol), 9);
  EXPECT_EQ(rs::chol_remove_variables(5, 2, out_of_range, l.data(), kTol), 9);
  EXPECT_EQ(rs::chol_remove_variables(5, 2, negative, l.data(), kTol), 9);
  EXPECT_EQ(rs::chol_remove_variables(5, 2, unsorted, l.data(), kTol), 9);
  EXPECT_EQ(rs::chol_remove_variables(5, 2, repeated, l.data(), kTol), 9);
  for (size_t k = 0; k < base.size(); ++k) {
    EXPECT_EQ(std::memcmp(&l[k], &base[k], sizeof(double)), 0) << k;
  }
}

}  // namespace
