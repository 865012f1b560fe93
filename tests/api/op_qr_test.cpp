// The QR operation through the solver's slot: the full Q and R in row-major
// order, the host's A never written, every failure path releasing what it
// made.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <vector>

#include "common/blas.h"
#include "reference_host.h"
#include "rynsolve.h"
#include "support/guarded.h"
#include "support/matrices.h"
#include "support/test_host.h"

namespace {

using rshost::Service;
using rstest::all_marked;
using rstest::kMarkBits;
using rstest::marked;
using rstest::random_rowmajor;

class OpQr : public ::testing::Test {
 protected:
  void SetUp() override { blocks0_ = host().live_blocks(); }
  int32_t call(const std::vector<double>& a, int32_t m, int32_t n, double* q, double* r) {
    QrRequest req{m, n, q, r};
    return fixture_.solver()->op_qr(fixture_.solver(), a.data(), &req);
  }
  rshost::ReferenceHost& host() { return fixture_.host(); }
  int64_t blocks_made() { return host().live_blocks() - blocks0_; }
  rstest::SolverFixture fixture_;
  int64_t blocks0_ = 0;
};

// Column-major copy of a row-major array.
rstest::Mat col_major(const std::vector<double>& a, int32_t m, int32_t n) {
  rstest::Mat r(m, n);
  for (int32_t i = 0; i < m; ++i)
    for (int32_t j = 0; j < n; ++j) r(i, j) = a[static_cast<size_t>(i) * n + j];
  return r;
}

// ||A - Q(:, 0:n-1)*R|| / (||A|| max(m, n) eps) and ||Q'Q - I|| / (m eps),
// measured after scaling A and R by a power of two near 1/max|A|.
void check_qr(const std::vector<double>& a, int32_t m, int32_t n, const std::vector<double>& q,
              const std::vector<double>& r) {
  const rstest::Mat qc = col_major(q, m, m);
  rstest::Mat ac = col_major(a, m, n), rc = col_major(r, n, n);
  for (int32_t i = 0; i < n; ++i)
    for (int32_t j = 0; j < i; ++j) EXPECT_EQ(r[static_cast<size_t>(i) * n + j], 0.0);
  double big = 0.0;
  for (double x : a) big = std::fmax(big, std::fabs(x));
  const int e = big > 0.0 ? std::ilogb(big) : 0;
  for (double& x : ac.a) x = std::ldexp(x, -e);
  for (double& x : rc.a) x = std::ldexp(x, -e);
  const double an = rstest::frobenius(ac);
  if (n > 0)
    rs::blas::dgemm('N', 'N', m, n, n, -1.0, qc.data(), qc.ld, rc.data(), rc.ld, 1.0, ac.data(),
                    ac.ld);
  const double eps = 1.1102230246251565e-16;
  const int32_t mx = m > n ? m : n;
  if (an > 0.0) {
    EXPECT_LE(rstest::frobenius(ac) / (an * mx * eps), 10.0);
  }
  if (m > 0) {
    EXPECT_LE(rstest::orthogonality(qc) / (m * eps), 10.0);
  }
}

TEST_F(OpQr, TwoByTwoExample) {
  const std::vector<double> a{3.0, 1.0, 4.0, 2.0};
  std::vector<double> q = marked(4), r = marked(4);
  ASSERT_EQ(call(a, 2, 2, q.data(), r.data()), 0);
  const double qe[] = {-0.6, -0.8, -0.8, 0.6};
  const double re[] = {-5.0, -2.2, 0.0, 0.4};
  for (int i = 0; i < 4; ++i) {
    EXPECT_NEAR(q[i], qe[i], 4e-16) << i;
    EXPECT_NEAR(r[i], re[i], 1e-15) << i;
  }
  EXPECT_EQ(r[2], 0.0);
  check_qr(a, 2, 2, q, r);
  EXPECT_EQ(blocks_made(), 0);
}

TEST_F(OpQr, ThreeByTwo) {
  const std::vector<double> a{1.0, 2.0, 3.0, 4.0, 5.0, 7.0};
  std::vector<double> q = marked(9), r = marked(4);
  ASSERT_EQ(call(a, 3, 2, q.data(), r.data()), 0);
  EXPECT_EQ(r[2], 0.0);
  check_qr(a, 3, 2, q, r);
}

TEST_F(OpQr, ShapesAndScales) {
  struct Case {
    int32_t m, n;
    double scale;
  };
  const Case cases[] = {{1, 1, 1.0},      {5, 5, 1.0},    {40, 40, 1.0},    {97, 96, 1.0},
                        {200, 50, 1.0},   {65, 1, 1.0},   {10, 0, 1.0},     {0, 0, 1.0},
                        {30, 30, 1e-300}, {31, 7, 1e300}, {12, 12, 1e-305}, {260, 260, 1.0}};
  uint64_t seed = 5;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.m << "x" << c.n << " scale " << c.scale);
    const std::vector<double> a = random_rowmajor(c.m, c.n, ++seed, c.scale);
    const std::vector<double> a0 = a;
    std::vector<double> q = marked(static_cast<size_t>(c.m) * c.m + 1);
    std::vector<double> r = marked(static_cast<size_t>(c.n) * c.n + 1);
    ASSERT_EQ(call(a, c.m, c.n, q.data(), r.data()), 0);
    EXPECT_TRUE(a.empty() || std::memcmp(a.data(), a0.data(), a.size() * sizeof(double)) == 0)
        << "A written";
    EXPECT_EQ(std::bit_cast<uint64_t>(q.back()), kMarkBits);  // nothing past q and r
    EXPECT_EQ(std::bit_cast<uint64_t>(r.back()), kMarkBits);
    q.pop_back();
    r.pop_back();
    check_qr(a, c.m, c.n, q, r);
    if (c.m == 10 && c.n == 0) {
      for (int32_t i = 0; i < 10; ++i) EXPECT_EQ(q[static_cast<size_t>(i) * 11], 1.0);
    }
    EXPECT_EQ(blocks_made(), 0);
  }
}

// Every column norm of 1e-300 * [[1, 2], [3, 4]] lies below 5.01e-293: the
// reflectors are still formed (the columns are rescaled), so Q*R = A.
TEST_F(OpQr, TinyMatrixIsReduced) {
  const std::vector<double> a{1e-300, 2e-300, 3e-300, 4e-300};
  std::vector<double> q = marked(4), r = marked(4);
  ASSERT_EQ(call(a, 2, 2, q.data(), r.data()), 0);
  EXPECT_NEAR(r[0], -std::sqrt(10.0) * 1e-300, 1e-314);
  EXPECT_LT(std::fabs(q[0] + 1.0 / std::sqrt(10.0)), 1e-15);  // Q is not the identity
  check_qr(a, 2, 2, q, r);
}

TEST_F(OpQr, RejectedShapesTouchNothing) {
  const std::vector<double> a(6, 1.0);
  std::vector<double> q = marked(9), r = marked(9);
  const int64_t allocs = host().calls(Service::kAllocate);
  EXPECT_EQ(call(a, 2, 3, q.data(), r.data()), -1);
  EXPECT_EQ(call(a, -1, -2, q.data(), r.data()), -1);
  EXPECT_EQ(call(a, 3, -1, q.data(), r.data()), -1);
  EXPECT_EQ(call(a, -3, 0, q.data(), r.data()), -1);
  EXPECT_EQ(host().calls(Service::kAllocate), allocs);  // nothing made
  EXPECT_TRUE(all_marked(q));
  EXPECT_TRUE(all_marked(r));
  QrRequest* none = nullptr;
  EXPECT_EQ(fixture_.solver()->op_qr(fixture_.solver(), a.data(), none), -1);
}

// An array of 2^31 bytes or more is refused with -1 before anything is
// written (the m by m Q work array here; 2^35 bytes would wrap to 0 in
// 32-bit arithmetic).  q and r are far too small for a real result: they
// must stay untouched.
TEST_F(OpQr, ArraysOf2To31BytesAreRefused) {
  for (int32_t m : {16384, 65536}) {
    SCOPED_TRACE(m);
    const std::vector<double> a(static_cast<size_t>(m), 0.5);
    std::vector<double> q = marked(16), r = marked(4);
    EXPECT_EQ(call(a, m, 1, q.data(), r.data()), -1);
    EXPECT_TRUE(all_marked(q));
    EXPECT_TRUE(all_marked(r));
    EXPECT_EQ(blocks_made(), 0);
  }
  // m * n elements beyond 2^31 (the copy of A): refused at the first array.
  const std::vector<double> a(4, 0.5);
  std::vector<double> q = marked(4), r = marked(4);
  EXPECT_EQ(call(a, 65536, 32768, q.data(), r.data()), -1);
  EXPECT_TRUE(all_marked(q));
  EXPECT_TRUE(all_marked(r));
  EXPECT_EQ(blocks_made(), 0);
}

TEST_F(OpQr, AllocationFailureAtEveryIndex) {
  const int32_t m = 9, n = 4;
  const std::vector<double> a = random_rowmajor(m, n, 3);
  std::vector<double> q = marked(81), r = marked(16);
  const int64_t before = host().calls(Service::kAllocate);
  ASSERT_EQ(call(a, m, n, q.data(), r.data()), 0);
  const int64_t count = host().calls(Service::kAllocate) - before;
  EXPECT_GE(count, 5);  // the five working arrays at least
  for (int64_t k = 1; k <= count; ++k) {
    SCOPED_TRACE(k);
    std::vector<double> q2 = marked(81), r2 = marked(16);
    host().fail_call(Service::kAllocate, k);
    EXPECT_EQ(call(a, m, n, q2.data(), r2.data()), -1);
    host().fail_call(Service::kAllocate, 0);
    EXPECT_TRUE(all_marked(q2));
    EXPECT_TRUE(all_marked(r2));
    EXPECT_EQ(blocks_made(), 0);
  }
  // After the failures the operation works again.
  std::vector<double> q3 = marked(81), r3 = marked(16);
  ASSERT_EQ(call(a, m, n, q3.data(), r3.data()), 0);
  EXPECT_EQ(std::memcmp(q3.data(), q.data(), q.size() * sizeof(double)), 0);
}

}  // namespace
