// The singular value decomposition operation through the solver's slot:
// s decreasing and non-negative, U and V row-major with the singular
// vectors as columns, the host's A never written, the shapes of the path
// table, the mended input cases (non-finite, empty, tiny), refused sizes and
// every allocation failure releasing what was made.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <vector>

#include "reference_host.h"
#include "rynsolve.h"
#include "support/guarded.h"
#include "support/lapack_svd_op_oracle.h"
#include "support/matrices.h"
#include "support/test_host.h"

namespace {

using rshost::Service;
using rstest::all_marked;
using rstest::kMarkBits;
using rstest::marked;
using rstest::random_rowmajor;

constexpr double kEps = 2.220446049250313e-16;

struct Result {
  int32_t status = 0;
  std::vector<double> u, v, s;
};

class OpSvd : public ::testing::Test {
 protected:
  void SetUp() override { blocks0_ = host().live_blocks(); }
  Result call(const std::vector<double>& a, int32_t m, int32_t n) {
    Result r;
    r.u = marked(static_cast<size_t>(m) * m);
    r.v = marked(static_cast<size_t>(n) * n);
    r.s = marked(static_cast<size_t>(std::min(m, n)));
    SvdRequest req{m, n, r.u.data(), r.v.data(), r.s.data()};
    r.status = fixture_.solver()->op_svd(fixture_.solver(), a.data(), &req);
    return r;
  }
  rshost::ReferenceHost& host() { return fixture_.host(); }
  int64_t blocks_made() { return host().live_blocks() - blocks0_; }
  rstest::SolverFixture fixture_;
  int64_t blocks0_ = 0;
};

// u diag(s) v' = A (row-major), u'u = I, v'v = I, s decreasing >= 0 and
// equal to dgesdd's values.
void check_svd(const std::vector<double>& a, int32_t m, int32_t n, const Result& r,
               double tol = 30.0) {
  ASSERT_EQ(r.status, 0);
  const int32_t k = std::min(m, n);
  double anorm = 0.0;
  for (double x : a) anorm += x * x;
  anorm = std::sqrt(anorm);
  double res = 0.0;
  for (int32_t i = 0; i < m; ++i)
    for (int32_t j = 0; j < n; ++j) {
      double t = 0.0;
      for (int32_t l = 0; l < k; ++l)
        t += r.u[static_cast<size_t>(i) * m + l] * r.s[l] * r.v[static_cast<size_t>(j) * n + l];
      const double d = a[static_cast<size_t>(i) * n + j] - t;
      res += d * d;
    }
  EXPECT_LE(std::sqrt(res) / ((anorm > 0 ? anorm : 1.0) * std::max(m, n) * kEps), tol);
  auto orth = [](const std::vector<double>& q, int32_t p) {
    double e = 0.0;
    for (int32_t x = 0; x < p; ++x)
      for (int32_t y = 0; y < p; ++y) {
        double t = 0.0;
        for (int32_t l = 0; l < p; ++l)
          t += q[static_cast<size_t>(l) * p + x] * q[static_cast<size_t>(l) * p + y];
        t -= x == y ? 1.0 : 0.0;
        e += t * t;
      }
    return std::sqrt(e) / (p * kEps);
  };
  EXPECT_LE(orth(r.u, m), tol);
  EXPECT_LE(orth(r.v, n), tol);
  // Oracle values on the column-major copy.
  std::vector<double> c(static_cast<size_t>(m) * n), s(static_cast<size_t>(k));
  for (int32_t i = 0; i < m; ++i)
    for (int32_t j = 0; j < n; ++j)
      c[i + static_cast<size_t>(j) * m] = a[static_cast<size_t>(i) * n + j];
  ASSERT_EQ(svdoporacle::gesdd('N', m, n, c.data(), m, s.data(), nullptr, 1, nullptr, 1), 0);
  for (int32_t l = 0; l < k; ++l) {
    EXPECT_GE(r.s[l], 0.0);
    if (l > 0) {
      EXPECT_LE(r.s[l], r.s[l - 1]);
    }
    EXPECT_LE(std::fabs(r.s[l] - s[l]), tol * std::max(m, n) * kEps * s[0]) << l;
  }
}

struct Shape {
  int32_t m, n;
};

TEST_F(OpSvd, ShapesOfThePathTable) {
  for (const Shape sh :
       {Shape{10, 6}, Shape{11, 6}, Shape{12, 7}, Shape{13, 7}, Shape{6, 10}, Shape{6, 11},
        Shape{7, 12}, Shape{7, 13}, Shape{1, 1}, Shape{1, 7}, Shape{7, 1}, Shape{90, 8},
        Shape{8, 90}, Shape{40, 40}, Shape{3, 2}, Shape{2, 3}}) {
    SCOPED_TRACE(std::to_string(sh.m) + "x" + std::to_string(sh.n));
    const std::vector<double> a = random_rowmajor(sh.m, sh.n, 7 * sh.m + sh.n);
    const std::vector<double> a0 = a;
    const Result r = call(a, sh.m, sh.n);
    check_svd(a, sh.m, sh.n, r);
    EXPECT_EQ(std::memcmp(a.data(), a0.data(), a.size() * sizeof(double)), 0);  // A only read
    EXPECT_EQ(blocks_made(), 0);
  }
}

// A = [[3, 0], [0, 4]]: s = (4, 3), u and v the swap up to signs.
TEST_F(OpSvd, DiagonalTwoByTwo) {
  const std::vector<double> a = {3, 0, 0, 4};
  const Result r = call(a, 2, 2);
  check_svd(a, 2, 2, r);
  EXPECT_DOUBLE_EQ(r.s[0], 4.0);
  EXPECT_DOUBLE_EQ(r.s[1], 3.0);
  EXPECT_DOUBLE_EQ(std::fabs(r.u[1]), 1.0);  // u(0, 1): left vector of 3 is e_0
  EXPECT_DOUBLE_EQ(std::fabs(r.u[2]), 1.0);  // u(1, 0): left vector of 4 is e_1
  EXPECT_DOUBLE_EQ(std::fabs(r.v[1]), 1.0);
  EXPECT_DOUBLE_EQ(std::fabs(r.v[2]), 1.0);
}

TEST_F(OpSvd, HardMatrices) {
  const int32_t m = 14, n = 9;
  std::vector<double> hilbert(static_cast<size_t>(m) * n), zero(hilbert.size(), 0.0);
  for (int32_t i = 0; i < m; ++i)
    for (int32_t j = 0; j < n; ++j) hilbert[static_cast<size_t>(i) * n + j] = 1.0 / (i + j + 1);
  check_svd(hilbert, m, n, call(hilbert, m, n));
  const Result z = call(zero, m, n);
  check_svd(zero, m, n, z);
  for (double s : z.s) EXPECT_EQ(s, 0.0);
  // Rank 2.
  std::vector<double> low(static_cast<size_t>(m) * n);
  for (int32_t i = 0; i < m; ++i)
    for (int32_t j = 0; j < n; ++j)
      low[static_cast<size_t>(i) * n + j] = (i + 1.0) * (j - 2.0) + std::cos(i) * j;
  check_svd(low, m, n, call(low, m, n));
}

// Entries of 1e-300 and 1e300: the scaled results of the unscaled matrix.
TEST_F(OpSvd, ExtremeScalings) {
  const std::vector<double> base = random_rowmajor(12, 8, 3);
  const Result r0 = call(base, 12, 8);
  for (double f : {1e-300, 1e300}) {
    const std::vector<double> a = random_rowmajor(12, 8, 3, f);
    const Result r = call(a, 12, 8);
    ASSERT_EQ(r.status, 0);
    for (size_t l = 0; l < r.s.size(); ++l) EXPECT_NEAR(r.s[l] / f, r0.s[l], 1e-13) << f;
  }
  // 1e-300 [[1, 2], [3, 4]]: sqrt(15 +- sqrt(221)) 1e-300.
  const std::vector<double> tiny = {1e-300, 2e-300, 3e-300, 4e-300};
  const Result t = call(tiny, 2, 2);
  ASSERT_EQ(t.status, 0);
  EXPECT_NEAR(t.s[0] / 1e-300, std::sqrt(15.0 + std::sqrt(221.0)), 1e-14);
  EXPECT_NEAR(t.s[1] / 1e-300, std::sqrt(15.0 - std::sqrt(221.0)), 1e-14);
}

// NaN or infinity: status 10 with s, u and v as they were; nothing leaks.
TEST_F(OpSvd, NonFiniteInputReturnsTen) {
  for (double bad : {NAN, INFINITY, -INFINITY}) {
    std::vector<double> a = random_rowmajor(5, 4, 1);
    a[7] = bad;
    const Result r = call(a, 5, 4);
    EXPECT_EQ(r.status, 10);
    EXPECT_TRUE(all_marked(r.u));
    EXPECT_TRUE(all_marked(r.v));
    EXPECT_TRUE(all_marked(r.s));
    EXPECT_EQ(blocks_made(), 0);
  }
}

// An empty matrix: 0 at once, the non-empty factor the identity, nothing
// made.
TEST_F(OpSvd, EmptyMatrixGivesTheIdentity) {
  const std::vector<double> a(1, 1.0);
  const int64_t allocs = host().calls(Service::kAllocate);
  Result r = call(a, 0, 3);
  EXPECT_EQ(r.status, 0);
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) EXPECT_EQ(r.v[static_cast<size_t>(i) * 3 + j], i == j ? 1.0 : 0.0);
  r = call(a, 4, 0);
  EXPECT_EQ(r.status, 0);
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) EXPECT_EQ(r.u[static_cast<size_t>(i) * 4 + j], i == j ? 1.0 : 0.0);
  EXPECT_EQ(call(a, 0, 0).status, 0);
  EXPECT_EQ(host().calls(Service::kAllocate), allocs);
}

TEST_F(OpSvd, RejectedSizesTouchNothing) {
  const std::vector<double> a(6, 1.0);
  std::vector<double> u = marked(9), v = marked(9), s = marked(3);
  const int64_t allocs = host().calls(Service::kAllocate);
  for (const Shape sh : {Shape{-1, 2}, Shape{2, -1}, Shape{-3, -3}, Shape{0, -1}}) {
    SvdRequest req{sh.m, sh.n, u.data(), v.data(), s.data()};
    EXPECT_EQ(fixture_.solver()->op_svd(fixture_.solver(), a.data(), &req), -1);
  }
  EXPECT_EQ(fixture_.solver()->op_svd(fixture_.solver(), a.data(), nullptr), -1);
  EXPECT_EQ(host().calls(Service::kAllocate), allocs);
  EXPECT_TRUE(all_marked(u) && all_marked(v) && all_marked(s));
}

// Arrays of 2^31 bytes or more are refused before anything is made: the
// copy of A (65536 by 32768), and the workspace of a 16384 by 16384 matrix
// (k^2 doubles alone are 2^31 bytes).  u, v and s are far too small for a
// real result and must stay untouched.
TEST_F(OpSvd, ArraysOf2To31BytesAreRefused) {
  const std::vector<double> a(4, 0.5);
  std::vector<double> u = marked(4), v = marked(4), s = marked(4);
  const int64_t allocs = host().calls(Service::kAllocate);
  for (const Shape sh :
       {Shape{65536, 32768}, Shape{16384, 16384}, Shape{2, 3000000}, Shape{3000000, 2}}) {
    SvdRequest req{sh.m, sh.n, u.data(), v.data(), s.data()};
    EXPECT_EQ(fixture_.solver()->op_svd(fixture_.solver(), a.data(), &req), -1);
  }
  EXPECT_EQ(host().calls(Service::kAllocate), allocs);
  EXPECT_TRUE(all_marked(u) && all_marked(v) && all_marked(s));
  EXPECT_EQ(blocks_made(), 0);
}

TEST_F(OpSvd, AllocationFailureAtEveryIndex) {
  const int32_t m = 9, n = 4;
  const std::vector<double> a = random_rowmajor(m, n, 3);
  const int64_t before = host().calls(Service::kAllocate);
  const Result good = call(a, m, n);
  ASSERT_EQ(good.status, 0);
  const int64_t count = host().calls(Service::kAllocate) - before;
  EXPECT_GE(count, 3);  // the context's and the three working arrays at least
  for (int64_t k = 1; k <= count; ++k) {
    SCOPED_TRACE(k);
    host().fail_call(Service::kAllocate, k);
    const Result r = call(a, m, n);
    host().fail_call(Service::kAllocate, 0);
    EXPECT_EQ(r.status, -1);
    EXPECT_TRUE(all_marked(r.u) && all_marked(r.v) && all_marked(r.s));
    EXPECT_EQ(blocks_made(), 0);
  }
  const Result again = call(a, m, n);
  ASSERT_EQ(again.status, 0);
  EXPECT_EQ(std::memcmp(again.u.data(), good.u.data(), good.u.size() * sizeof(double)), 0);
}

}  // namespace
