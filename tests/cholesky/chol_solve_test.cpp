// Blocked solve with a packed block-row upper factor, and the
// log-determinant with its mask, clearing and overflow rules.
#include "cholesky/chol_solve.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "common/constants.h"
#include "inverse_test_util.h"

namespace {

using invtest::Mat;

// U (full storage, upper triangle) packed into block rows of nb: block row
// i is a panel of h_i rows and n - i*nb columns with leading dimension h_i.
std::vector<double> pack_upper(const Mat& u, int32_t nb) {
  const int32_t n = u.n;
  if (nb < 1 || nb > n) nb = n;
  std::vector<double> p;
  for (int32_t r0 = 0; r0 < n; r0 += nb) {
    const int32_t h = std::min(nb, n - r0);
    for (int32_t c = r0; c < n; ++c)
      for (int32_t i = 0; i < h; ++i) p.push_back(r0 + i <= c ? u(r0 + i, c) : 0.0);
  }
  return p;
}

TEST(InvCholSolve, SolvesAgainstThePackedFactor) {
  struct Case {
    int32_t n, nb;
  };
  const Case cases[] = {{1, 1},    {5, 0},   {5, -3},   {10, 3},  {50, 50},
                        {50, 200}, {97, 96}, {100, 32}, {203, 64}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "n=" << c.n << " nb=" << c.nb);
    const Mat a = rstest::random_spd(c.n, 70 + c.n);
    Mat u = a;
    ASSERT_EQ(invoracle::dpotrf('U', c.n, u.data(), u.ld), 0);
    const std::vector<double> packed = pack_upper(u, c.nb);
    const Mat b = rstest::random_matrix(c.n, 1, 3);
    std::vector<double> x(b.a);
    rs::chol_solve_blocked(c.n, c.nb, packed.data(), x.data());
    // ||A x - b|| / (n ||A|| ||x|| eps)
    double res = 0.0, xn = 0.0;
    for (int32_t i = 0; i < c.n; ++i) {
      double s = -b(i, 0);
      for (int32_t j = 0; j < c.n; ++j) s += a(i, j) * x[j];
      res = std::max(res, std::fabs(s));
      xn = std::max(xn, std::fabs(x[i]));
    }
    EXPECT_LT(res / (c.n * invtest::one_norm(a) * xn * rstest::kEps), 1.0);
  }
  // Empty: no BLAS call, whatever nb (0 included).
  double guard[2] = {1.5, 2.5};
  rs::chol_solve_blocked(0, 0, guard, guard);
  rs::chol_solve_blocked(0, 4, guard, guard);
  rs::chol_solve_blocked(-2, 0, guard, guard);
  EXPECT_EQ(guard[0], 1.5);
  EXPECT_EQ(guard[1], 2.5);
}

TEST(InvLogDeterminant, SumOfLogsCountAndMask) {
  const int32_t n = 130;
  const Mat a = rstest::random_spd(n, 8);
  Mat l = a;
  ASSERT_EQ(invoracle::dpotrf('L', n, l.data(), l.ld), 0);
  double expect = 0.0;
  for (int32_t i = 0; i < n; ++i) expect += std::log(l(i, i));
  expect *= 2.0;

  int32_t count = -1;
  double log_det = 0.0;
  std::vector<uint8_t> mask(n + 1, 'x');
  EXPECT_EQ(rs::chol_log_determinant(n, 0, 0, l.ld, 0, l.data(), &count, mask.data(), &log_det), 0);
  EXPECT_EQ(count, n);
  EXPECT_NEAR(log_det, expect, 1e-12 * std::fabs(expect));
  for (int32_t i = 0; i < n; ++i) EXPECT_EQ(mask[i], '1');
  EXPECT_EQ(mask[n], 'x');  // no terminator

  // The same factor packed with nb = 32, and with nb < 1 (one panel).
  Mat u = a;
  ASSERT_EQ(invoracle::dpotrf('U', n, u.data(), u.ld), 0);
  for (const int32_t nb : {32, 0, -1, 500}) {
    std::vector<double> p = pack_upper(u, nb);
    double ld2 = 0.0;
    EXPECT_EQ(rs::chol_log_determinant(n, 1, nb, 7, 0, p.data(), &count, nullptr, &ld2), 0);
    EXPECT_EQ(count, n);
    EXPECT_NEAR(ld2, expect, 1e-12 * std::fabs(expect)) << nb;
  }
}

TEST(InvLogDeterminant, MarkersAreSkippedMarkedAndCleared) {
  const double marker = rs::kSingularMarker;
  // Full lower storage, lda 5, pivots 2, marker, 4, marker.
  const int32_t n = 4, lda = 5;
  std::vector<double> base(static_cast<size_t>(lda) * n, 0.5);
  base[0] = 2.0;
  base[1 + 1 * lda] = marker;
  base[2 + 2 * lda] = 4.0;
  base[3 + 3 * lda] = marker;
  std::vector<double> a = base;
  int32_t count = 0;
  double log_det = 0.0;
  uint8_t mask[4];
  EXPECT_EQ(rs::chol_log_determinant(n, 0, 0, lda, 0, a.data(), &count, mask, &log_det), 0);
  EXPECT_EQ(count, 2);
  EXPECT_DOUBLE_EQ(log_det, 2.0 * (std::log(2.0) + std::log(4.0)));
  EXPECT_EQ(std::string(reinterpret_cast<char*>(mask), 4), "1010");
  EXPECT_EQ(a, base);  // zero_singular 0 changes nothing

  EXPECT_EQ(rs::chol_log_determinant(n, 0, 0, lda, 1, a.data(), nullptr, nullptr, nullptr), 0);
  for (int32_t j = 0; j < n; ++j)
    for (int32_t i = 0; i < lda; ++i) {
      const bool cleared = (j == 1 || j == 3) && i >= j && i < n;
      EXPECT_EQ(a[i + j * lda], cleared ? 0.0 : base[i + j * lda]) << i << "," << j;
    }

  // Packed storage, n = 5, nb = 2: pivot 3 (panel 1, local row 1) is a
  // marker; clearing takes its panel row from the diagonal to the end.
  Mat u(5, 5);
  for (int32_t j = 0; j < 5; ++j)
    for (int32_t i = 0; i <= j; ++i) u(i, j) = i == j ? 1.0 + i : 0.25;
  u(3, 3) = marker;
  std::vector<double> p = pack_upper(u, 2);
  uint8_t mask5[5];
  EXPECT_EQ(rs::chol_log_determinant(5, 1, 2, 0, 1, p.data(), &count, mask5, &log_det), 0);
  EXPECT_EQ(count, 4);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(mask5), 5), "11101");
  std::vector<double> expect_u = pack_upper(u, 2);
  // panel 1 starts at 2*5 = 10, 2 rows, columns 2..4; row 1 from column 3.
  expect_u[10 + 1 + 1 * 2] = 0.0;
  expect_u[10 + 1 + 2 * 2] = 0.0;
  EXPECT_EQ(p, expect_u);
}

TEST(InvLogDeterminant, OverflowOnlyWithLogDet) {
  double a[4] = {2.0, 0.0, 0.0, HUGE_VAL};
  int32_t count = -7;
  double log_det = -7.0;
  uint8_t mask[2] = {'x', 'x'};
  EXPECT_EQ(rs::chol_log_determinant(2, 0, 0, 2, 0, a, &count, mask, &log_det), 8);
  EXPECT_EQ(count, -7);
  EXPECT_EQ(log_det, -7.0);
  EXPECT_EQ(mask[0], '1');
  EXPECT_EQ(mask[1], 'x');
  EXPECT_EQ(rs::chol_log_determinant(2, 0, 0, 2, 0, a, &count, mask, nullptr), 0);
  EXPECT_EQ(count, 2);
  EXPECT_EQ(mask[1], '1');
}

TEST(InvLogDeterminant, EmptyFactorAndZeroBlockSize) {
  int32_t count = -1;
  double log_det = -1.0;
  double dummy = 3.0;
  EXPECT_EQ(rs::chol_log_determinant(0, 1, 0, 0, 1, &dummy, &count, nullptr, &log_det), 0);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(log_det, 0.0);
  EXPECT_EQ(rs::chol_log_determinant(0, 1, 5, 0, 1, &dummy, &count, nullptr, &log_det), 0);
  EXPECT_EQ(rs::chol_log_determinant(-3, 0, 0, 0, 1, &dummy, &count, nullptr, &log_det), 0);
  EXPECT_EQ(dummy, 3.0);
  // nb = 0 on a packed factor of order 3 reads one panel with ld 3.
  double p[9] = {1.0, 0.0, 0.0, 0.5, 2.0, 0.0, 0.5, 0.5, 4.0};
  EXPECT_EQ(rs::chol_log_determinant(3, 1, 0, 0, 0, p, &count, nullptr, &log_det), 0);
  EXPECT_EQ(count, 3);
  EXPECT_DOUBLE_EQ(log_det, 2.0 * std::log(8.0));
}

}  // namespace
