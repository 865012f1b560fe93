// The singular value driver against dgesdd: residual, orthogonality and
// values over the path table (both sides of the QR-first and LQ-first
// boundaries, vectors and row/column matrices, strongly elongated shapes)
// for the three jobs; rank-deficient, zero, Hilbert, graded, clustered and
// extremely scaled matrices; the mended behaviours (power-of-two scaling,
// non-finite input, empty matrices, the LQ-first workspace); values alone
// through the two-stage reduction; and workspace accounting per path.
#include "svd/svd_driver.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <string>
#include <vector>

#include "common/status.h"
#include "svd/svd_bidiag_reduce.h"
#include "svd/svd_tuning.h"
#include "svd_dense_test_support.h"
#include "svd_test_support.h"

namespace svdtest {
namespace {

constexpr uint64_t kMarkBits = 0x7FF8DEADBEEF0042ull;  // a NaN no result carries
const double kMark = std::bit_cast<double>(kMarkBits);

struct DriverRun {
  int status = 0;
  Mat a;  // the driver's A on return
  std::vector<double> s;
  Mat u, vt;
  bool guards_intact = false;
};

// svd_driver(job) on a copy of a0 with padded leading dimensions and
// exactly svd_driver_work(job, m, n) doubles of NaN-filled, guarded
// workspace.
DriverRun run_driver(char job, const Mat& a0) {
  const int m = a0.m, n = a0.n, k = std::min(m, n);
  DriverRun r;
  r.a = Mat(m, n, m + 2);
  for (int j = 0; j < n; ++j)
    for (int i = 0; i < m; ++i) r.a(i, j) = a0(i, j);
  r.u = Mat(m, m, m + 1, kMark);
  r.vt = Mat(n, n, n + 3, kMark);
  GuardedVec s(k, kMark), work(static_cast<size_t>(rs::svd_driver_work(job, m, n)), NAN);
  std::vector<int32_t> iwork(8 * static_cast<size_t>(k) + 8, -9);
  r.status = rs::svd_driver(job, m, n, r.a.data(), r.a.ld, s.data(), r.u.data(), r.u.ld,
                            r.vt.data(), r.vt.ld, work.data(), iwork.data());
  bool tail = true;
  for (size_t i = 8 * static_cast<size_t>(k); i < iwork.size(); ++i) tail = tail && iwork[i] == -9;
  r.guards_intact = s.guards_intact() && work.guards_intact() && tail;
  r.s.assign(s.data(), s.data() + k);
  return r;
}

Mat leading_columns(const Mat& a, int cols) {
  Mat r(a.m, cols);
  for (int j = 0; j < cols; ++j)
    for (int i = 0; i < a.m; ++i) r(i, j) = a(i, j);
  return r;
}

Mat leading_rows(const Mat& a, int rows) {
  Mat r(rows, a.n);
  for (int j = 0; j < a.n; ++j)
    for (int i = 0; i < rows; ++i) r(i, j) = a(i, j);
  return r;
}

void expect_decreasing_nonnegative(const std::vector<double>& s) {
  for (size_t i = 0; i < s.size(); ++i) {
    EXPECT_GE(s[i], 0.0) << i;
    if (i > 0) {
      EXPECT_LE(s[i], s[i - 1]) << i;
    }
  }
}

// Every job on a0: values against dgesdd, residual and orthogonality.
void check_all_jobs(const Mat& a0, double tol = 30.0) {
  const int m = a0.m, n = a0.n, k = std::min(m, n);
  const std::vector<double> ref = oracle_singular_values(a0);

  DriverRun all = run_driver('A', a0);
  ASSERT_EQ(all.status, rs::kStatusOk);
  EXPECT_TRUE(all.guards_intact);
  expect_decreasing_nonnegative(all.s);
  EXPECT_LE(value_error(all.s, ref, m, n), tol);
  EXPECT_LE(svd_residual(a0, all.u, all.s.data(), all.vt), tol);
  EXPECT_LE(column_orthogonality(all.u), tol);
  EXPECT_LE(row_orthogonality(all.vt), tol);

  DriverRun values = run_driver('N', a0);
  ASSERT_EQ(values.status, rs::kStatusOk);
  EXPECT_TRUE(values.guards_intact);
  expect_decreasing_nonnegative(values.s);
  EXPECT_LE(value_error(values.s, ref, m, n), tol);
  // Values only never touches U or VT.
  EXPECT_TRUE(std::isnan(values.u(0, 0)) && std::isnan(values.vt(0, 0)));

  DriverRun over = run_driver('O', a0);
  ASSERT_EQ(over.status, rs::kStatusOk);
  EXPECT_TRUE(over.guards_intact);
  EXPECT_LE(value_error(over.s, ref, m, n), tol);
  if (m >= n) {
    // A holds the first n columns of U; U is not referenced.
    const Mat uk = leading_columns(over.a, k);
    EXPECT_LE(svd_residual(a0, uk, over.s.data(), over.vt), tol);
    EXPECT_LE(column_orthogonality(uk), tol);
    EXPECT_LE(row_orthogonality(over.vt), tol);
    EXPECT_EQ(std::bit_cast<uint64_t>(over.u(0, 0)), kMarkBits);
  } else {
    const Mat vk = leading_rows(over.a, k);
    EXPECT_LE(svd_residual(a0, over.u, over.s.data(), vk), tol);
    EXPECT_LE(column_orthogonality(over.u), tol);
    EXPECT_LE(row_orthogonality(vk), tol);
    EXPECT_EQ(std::bit_cast<uint64_t>(over.vt(0, 0)), kMarkBits);
  }
}

struct Shape {
  int m, n;
};

// The path table: n = 6 with m = 10 (direct) and 11 (QR-first), n = 7 with
// m = 12 (direct) and 13 (QR-first), their mirrors, 1 by 1, a row and a
// column (1 by 2 is LQ-first, 1 by 1 direct), strongly elongated shapes,
// square orders on either side of the divide and conquer's direct order
// and of the reduction's first panel.
const Shape kPaths[] = {{10, 6},  {11, 6},  {12, 7},  {13, 7},   {6, 10},   {6, 11},
                        {7, 12},  {7, 13},  {1, 1},   {1, 2},    {2, 1},    {1, 9},
                        {9, 1},   {3, 1},   {200, 9}, {9, 200},  {24, 24},  {26, 26},
                        {17, 17}, {60, 45}, {45, 60}, {150, 80}, {80, 150}, {120, 120}};

class DriverPaths : public ::testing::TestWithParam<Shape> {};

TEST_P(DriverPaths, RandomMatrixEveryJob) {
  const auto [m, n] = GetParam();
  check_all_jobs(rstest::random_matrix(m, n, 31 * m + n));
}

TEST_P(DriverPaths, RankDeficientMatrix) {
  const auto [m, n] = GetParam();
  const int k = std::min(m, n);
  check_all_jobs(rank_deficient(m, n, std::max(1, k / 3), 17 * m + n));
}

TEST_P(DriverPaths, GradedMatrix) {
  const auto [m, n] = GetParam();
  check_all_jobs(graded(m, n, 0.7, 11 * m + n));
}

INSTANTIATE_TEST_SUITE_P(Paths, DriverPaths, ::testing::ValuesIn(kPaths), [](const auto& info) {
  return std::to_string(info.param.m) + "x" + std::to_string(info.param.n);
});

// Against dgesdd('A'): the same values, and for values separated by a
// relative gap of 1e-3 or more the same singular vectors up to sign
// (|u_j' u_ref_j| and |v_j' v_ref_j| within 1e-8 of 1).
TEST_P(DriverPaths, VectorsMatchLapackUpToSign) {
  const auto [m, n] = GetParam();
  const int k = std::min(m, n);
  const Mat a = rstest::random_matrix(m, n, 53 * m + n);
  DriverRun r = run_driver('A', a);
  ASSERT_EQ(r.status, rs::kStatusOk);
  Mat c = a, u(m, m), vt(n, n);
  std::vector<double> s(static_cast<size_t>(k));
  ASSERT_EQ(
      svdoporacle::gesdd('A', m, n, c.data(), c.ld, s.data(), u.data(), u.ld, vt.data(), vt.ld), 0);
  EXPECT_LE(value_error(r.s, s, m, n), 30.0);
  for (int j = 0; j < k; ++j) {
    const double gap_below = j + 1 < k ? s[j] - s[j + 1] : s[j];
    const double gap_above = j > 0 ? s[j - 1] - s[j] : s[j];
    if (std::min(gap_below, gap_above) < 1e-3 * s[0]) continue;
    double du = 0.0, dv = 0.0;
    for (int i = 0; i < m; ++i) du += r.u(i, j) * u(i, j);
    for (int i = 0; i < n; ++i) dv += r.vt(j, i) * vt(j, i);
    EXPECT_NEAR(std::fabs(du), 1.0, 1e-8) << j;
    EXPECT_NEAR(std::fabs(dv), 1.0, 1e-8) << j;
    EXPECT_GT(du * dv, 0.0) << j;  // the signs pair up
  }
}

// The rule m >= 1.8333333333333333 n in double precision is m >= ceil(11n/6).
TEST(DriverPathRule, ElongationThresholdIsTheCeiling) {
  for (int n = 1; n <= 2000; ++n) {
    const int ceil = (11 * n + 5) / 6;
    EXPECT_TRUE(static_cast<double>(ceil) >= rs::kSvdElongatedRatio * n) << n;
    EXPECT_FALSE(static_cast<double>(ceil - 1) >= rs::kSvdElongatedRatio * n) << n;
  }
}

TEST(DriverMatrices, ZeroMatrixGivesIdentities) {
  for (const Shape sh : {Shape{5, 5}, Shape{12, 4}, Shape{4, 12}, Shape{8, 6}}) {
    const Mat a(sh.m, sh.n);
    DriverRun r = run_driver('A', a);
    ASSERT_EQ(r.status, rs::kStatusOk);
    for (double v : r.s) EXPECT_EQ(v, 0.0);
    EXPECT_LE(column_orthogonality(r.u), 1.0);
    EXPECT_LE(row_orthogonality(r.vt), 1.0);
    EXPECT_LE(svd_residual(a, r.u, r.s.data(), r.vt), 0.0);
  }
}

TEST(DriverMatrices, HilbertMatrices) {
  for (const Shape sh : {Shape{12, 12}, Shape{40, 12}, Shape{12, 40}, Shape{30, 20}}) {
    check_all_jobs(hilbert(sh.m, sh.n));
  }
}

TEST(DriverMatrices, ClusteredValues) {
  for (const Shape sh : {Shape{30, 30}, Shape{60, 25}, Shape{25, 60}}) {
    check_all_jobs(clustered(sh.m, sh.n, 3 + sh.m));
  }
}

// Scaled to 1e-300 and 1e300 (and to the subnormal range): the
// power-of-two scaling keeps every reduction in range, so the results are
// those of the unscaled matrix scaled back.
TEST(DriverMatrices, ExtremeScalings) {
  for (const Shape sh : {Shape{20, 20}, Shape{40, 15}, Shape{15, 40}}) {
    const Mat base = rstest::random_matrix(sh.m, sh.n, 99 + sh.m);
    for (double f : {1e-300, 1e300, 1e-310, 1.5e307}) {
      SCOPED_TRACE(f);
      const Mat a = scaled(base, f);
      DriverRun r = run_driver('A', a);
      ASSERT_EQ(r.status, rs::kStatusOk);
      DriverRun ref = run_driver('A', base);
      for (size_t i = 0; i < r.s.size(); ++i) {
        EXPECT_LE(std::fabs(r.s[i] / f - ref.s[i]), 1e-12 * ref.s[0]) << i;
      }
      EXPECT_LE(column_orthogonality(r.u), 30.0);
      EXPECT_LE(row_orthogonality(r.vt), 30.0);
    }
  }
}

// 1e-300 * [[1, 2], [3, 4]]: without scaling the reductions would take the
// tiny column for zero and return the values of [[1, 2], [0, 4]].
TEST(DriverMends, TinyMatrixIsScaledFirst) {
  Mat a(2, 2);
  a(0, 0) = 1e-300;
  a(0, 1) = 2e-300;
  a(1, 0) = 3e-300;
  a(1, 1) = 4e-300;
  for (char job : {'A', 'N', 'O'}) {
    DriverRun r = run_driver(job, a);
    ASSERT_EQ(r.status, rs::kStatusOk);
    // sqrt(15 +- sqrt(221)) * 1e-300
    EXPECT_NEAR(r.s[0] / 1e-300, std::sqrt(15.0 + std::sqrt(221.0)), 1e-14) << job;
    EXPECT_NEAR(r.s[1] / 1e-300, std::sqrt(15.0 - std::sqrt(221.0)), 1e-14) << job;
  }
}

// The exponent of the scaling is exact: a matrix whose largest entry is a
// power of two keeps the bits of its singular values under any power-of-two
// prescaling.
TEST(DriverMends, ScalingIsExact) {
  const Mat base = rstest::random_matrix(9, 7, 5);
  DriverRun r0 = run_driver('N', base);
  for (double f : {0x1p-1000, 0x1p+900, 0x1p-3, 0x1p+1}) {
    DriverRun r = run_driver('N', scaled(base, f));
    ASSERT_EQ(r.status, rs::kStatusOk);
    for (size_t i = 0; i < r.s.size(); ++i) EXPECT_EQ(r.s[i], r0.s[i] * f) << i;
  }
}

// NaN or infinity anywhere: status 10 before anything is written.
TEST(DriverMends, NonFiniteInputReturnsTenTouchingNothing) {
  for (const Shape sh : {Shape{6, 6}, Shape{20, 5}, Shape{5, 20}, Shape{1, 1}}) {
    for (double bad : {NAN, INFINITY, -INFINITY}) {
      for (char job : {'A', 'N', 'O'}) {
        Mat a = rstest::random_matrix(sh.m, sh.n, 8);
        a(sh.m - 1, sh.n / 2) = bad;
        DriverRun r = run_driver(job, a);
        EXPECT_EQ(r.status, rs::kStatusNoConvergence);
        EXPECT_TRUE(r.guards_intact);
        for (double v : r.s) EXPECT_EQ(std::bit_cast<uint64_t>(v), kMarkBits);
        for (double v : r.u.a) EXPECT_EQ(std::bit_cast<uint64_t>(v), kMarkBits);
        for (double v : r.vt.a) EXPECT_EQ(std::bit_cast<uint64_t>(v), kMarkBits);
      }
    }
  }
}

// min(m, n) = 0: status 0 at once, the non-empty factor the identity,
// nothing else touched (the workspace may be null).
TEST(DriverMends, EmptyMatrixSetsTheIdentity) {
  for (const Shape sh : {Shape{0, 3}, Shape{4, 0}, Shape{0, 0}}) {
    Mat u(std::max(sh.m, 1), std::max(sh.m, 1), 0, kMark);
    Mat vt(std::max(sh.n, 1), std::max(sh.n, 1), 0, kMark);
    double s = kMark, a = kMark;
    EXPECT_EQ(rs::svd_driver('A', sh.m, sh.n, &a, 1, &s, u.data(), u.ld, vt.data(), vt.ld, nullptr,
                             nullptr),
              rs::kStatusOk);
    EXPECT_EQ(std::bit_cast<uint64_t>(s), kMarkBits);
    EXPECT_EQ(std::bit_cast<uint64_t>(a), kMarkBits);
    if (sh.m > 0) {
      EXPECT_EQ(rstest::diff_frobenius(u, identity_matrix(sh.m)), 0.0);
    } else {
      EXPECT_EQ(std::bit_cast<uint64_t>(u(0, 0)), kMarkBits);
    }
    if (sh.n > 0) {
      EXPECT_EQ(rstest::diff_frobenius(vt, identity_matrix(sh.n)), 0.0);
    } else {
      EXPECT_EQ(std::bit_cast<uint64_t>(vt(0, 0)), kMarkBits);
    }
    for (char job : {'N', 'O'}) {
      EXPECT_EQ(
          rs::svd_driver(job, sh.m, sh.n, &a, 1, &s, nullptr, 1, nullptr, 1, nullptr, nullptr),
          rs::kStatusOk);
    }
  }
}

// Hand cases: the 1 by 1 and 3 by 1 matrices.
TEST(DriverHandCases, OneByOneAndColumn) {
  Mat a(1, 1);
  a(0, 0) = -3.0;
  DriverRun r = run_driver('A', a);
  ASSERT_EQ(r.status, rs::kStatusOk);
  EXPECT_EQ(r.s[0], 3.0);
  EXPECT_EQ(r.u(0, 0) * r.vt(0, 0), -1.0);

  Mat c(3, 1);
  c(0, 0) = 2.0;
  c(1, 0) = -1.0;
  c(2, 0) = 2.0;
  r = run_driver('A', c);
  ASSERT_EQ(r.status, rs::kStatusOk);
  EXPECT_NEAR(r.s[0], 3.0, 4 * kEpsilon);
  EXPECT_NEAR(std::fabs(r.vt(0, 0)), 1.0, 0.0);
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(r.u(i, 0) * r.vt(0, 0), c(i, 0) / 3.0, 4 * kEpsilon);
  EXPECT_LE(column_orthogonality(r.u), 4.0);
}

// Values alone of order 512 and more go through the two-stage reduction:
// QR-first (n tested), LQ-first (m), direct tall (n) and direct wide (m
// tested, band width from n).
TEST(DriverValues, TwoStageOrders) {
  for (const Shape sh : {Shape{512, 512}, Shape{1000, 540}, Shape{540, 1000}, Shape{520, 700},
                         Shape{700, 520}, Shape{511, 511}}) {
    SCOPED_TRACE(std::to_string(sh.m) + "x" + std::to_string(sh.n));
    const Mat a = rstest::random_matrix(sh.m, sh.n, 4 + sh.m);
    DriverRun r = run_driver('N', a);
    ASSERT_EQ(r.status, rs::kStatusOk);
    EXPECT_TRUE(r.guards_intact);
    expect_decreasing_nonnegative(r.s);
    EXPECT_LE(value_error(r.s, oracle_singular_values(a), sh.m, sh.n), 20.0);
  }
}

// ---- workspace accounting ------------------------------------------------------

int64_t min64(int64_t a, int64_t b) { return a < b ? a : b; }
int64_t max64(int64_t a, int64_t b) { return a > b ? a : b; }

// The kernels' stated workspace formulas (upper bounds).
int64_t qr_factor_need(int64_t m, int64_t n) {
  const int64_t nb = min64(m, n) >= 1400 ? 96 : 32;
  const int64_t ib = min64(nb, min64(m, n));
  const int64_t split = ib > 4 ? (static_cast<int64_t>(ib * 0.25 + 1.0) / 2) * 4 : 0;
  return ib * ib + max64(ib * (n - ib), split * (ib - split));
}
int64_t qr_generate_need(int64_t n, int64_t k) {
  const int64_t nb = k < 1000 ? 16 : 32;
  const int64_t nx = k < 1000 ? 16 : (k <= 2048 ? (k == 1000 ? 16 : 32) : 64);
  return k <= nx ? n - 1 : nb * n;
}
int64_t lq_factor_need(int64_t m, int64_t n) {
  const int64_t k = min64(m, n);
  const int64_t nb = k <= 512 ? 32 : (k <= 1024 ? 64 : 96);
  return min64(nb, k) * m;
}
int64_t lq_generate_need(int64_t m, int64_t k) {
  const int64_t nb = k <= 400 ? 16 : (k <= 1024 ? 32 : 96);
  return k <= nb ? m - 1 : nb * m;
}
int64_t reduce_need(int64_t m, int64_t n) {
  const int64_t k = min64(m, n);
  const int64_t nb = rs::svd_bidiag_reduce_block_size(static_cast<int32_t>(k));
  return k > nb ? (m + n) * nb : max64(m, n);
}
int64_t dc_need(int64_t k) { return 3 * k * k + 4 * k; }
// qr_apply_q / lq_apply_q: w is the length of C's other side.
int64_t qr_apply_need(int64_t w, int64_t k) {
  const int64_t nb = k < 512 ? 64 : 96;
  return k < nb ? w : nb * (w + nb);
}
int64_t lq_apply_need(int64_t w, int64_t k) {
  const int64_t nb = k <= 320 ? 64 : 96;
  return k < nb ? w : w * nb + nb * nb;
}
// bidiag_apply_qp on an mm by nn C (side 'L' for Q, 'R' for P).
int64_t apply_q_need(int64_t mm, int64_t nn, int64_t k) {
  return mm >= k ? qr_apply_need(nn, k) : qr_apply_need(nn, mm - 1);
}
int64_t apply_p_need(int64_t mm, int64_t nn, int64_t k) {
  return k < nn ? lq_apply_need(mm, k) : lq_apply_need(mm, nn - 1);
}

// Doubles the job 'A' path of an m by n matrix uses, area by area.
int64_t path_need(int64_t m, int64_t n) {
  const int64_t k = min64(m, n);
  if (m >= n) {
    if (static_cast<double>(m) >= rs::kSvdElongatedRatio * static_cast<double>(n)) {
      return max64(max64(k * k + k + qr_factor_need(m, n), k * k + k + qr_generate_need(m, n)),
                   max64(max64(k * k + 3 * k + reduce_need(k, k), k * k + 3 * k + dc_need(k)),
                         k * k + 3 * k + max64(apply_q_need(k, k, k), apply_p_need(k, k, k))));
    }
    return max64(max64(3 * k + reduce_need(m, n), 3 * k + dc_need(k)),
                 3 * k + max64(apply_q_need(m, m, n), apply_p_need(n, n, m)));
  }
  if (static_cast<double>(n) >= rs::kSvdElongatedRatio * static_cast<double>(m)) {
    return max64(max64(k * k + k + lq_factor_need(m, n), k * k + k + lq_generate_need(n, m)),
                 max64(max64(k * k + 3 * k + reduce_need(k, k), k * k + 3 * k + dc_need(k)),
                       k * k + 3 * k + max64(apply_q_need(k, k, k), apply_p_need(k, k, k))));
  }
  return max64(max64(3 * k + reduce_need(m, n), 3 * k + dc_need(k)),
               3 * k + max64(apply_q_need(m, m, n), apply_p_need(n, n, m)));
}

// The driver's formula covers every path's use; the formula without the
// added k falls short on the LQ-first path for m >= 1025 and
// 96n > 3m^2 + 6m (m = 1025, n >= 32897).
TEST(DriverWorkspace, FormulaCoversEveryPath) {
  const Shape shapes[] = {{1, 1},        {2, 1},        {1, 2},        {10, 6},       {11, 6},
                          {6, 11},       {64, 64},      {100, 40},     {40, 100},     {512, 512},
                          {1000, 1000},  {1024, 40000}, {1025, 32897}, {1025, 40000}, {40000, 1025},
                          {2000, 2000},  {5, 100000},   {100000, 5},   {3000, 1200},  {1200, 3000},
                          {1100, 33000}, {4096, 200000}};
  for (const Shape sh : shapes) {
    const int64_t need = path_need(sh.m, sh.n);
    EXPECT_GE(rs::svd_driver_work('A', sh.m, sh.n), need) << sh.m << "x" << sh.n;
    EXPECT_GE(rs::svd_driver_work('N', sh.m, sh.n), need) << sh.m << "x" << sh.n;
  }
  const int64_t m = 1025, n = 32897, k = m;
  const int64_t unmended = k * k + max64(96 * n, k * (3 * k + 7));
  EXPECT_LT(unmended, path_need(m, n));
  EXPECT_EQ(rs::svd_driver_work('A', m, n), k * k + 96 * n + k);
  EXPECT_EQ(rs::svd_driver_work('O', 30, 20), rs::svd_driver_work('A', 30, 20) + 600);
  EXPECT_EQ(rs::svd_driver_work('A', 0, 7), 96 * 7);
}

// Guarded runs with exactly the formula's workspace at the block-size
// edges of the kernels (the LQ generator's 96-row blocks from 1025
// reflectors are exercised with a short n, which needs far less).
TEST(DriverWorkspace, GuardedRunsAtKernelEdges) {
  for (const Shape sh : {Shape{64, 64}, Shape{65, 200}, Shape{200, 65}, Shape{321, 330},
                         Shape{330, 321}, Shape{401, 740}, Shape{740, 401}}) {
    SCOPED_TRACE(std::to_string(sh.m) + "x" + std::to_string(sh.n));
    const Mat a = rstest::random_matrix(sh.m, sh.n, 6 + sh.n);
    DriverRun r = run_driver('A', a);
    ASSERT_EQ(r.status, rs::kStatusOk);
    EXPECT_TRUE(r.guards_intact);
    EXPECT_LE(svd_residual(a, r.u, r.s.data(), r.vt), 30.0);
  }
}

}  // namespace
}  // namespace svdtest
