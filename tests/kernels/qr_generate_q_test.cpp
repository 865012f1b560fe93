// Q generation against LAPACK's dorgqr across the (nb, nx) table, and Q*R
// against the factored matrix.
#include "kernels/qr_generate_q.h"

#include <gtest/gtest.h>

#include <vector>

#include "householder_test_util.h"
#include "kernels/qr_factor.h"
#include "kernels/reflectors.h"
#include "support/lapack_qr_oracle.h"

namespace {

using qrtest::GuardedMat;
using qrtest::GuardedVec;

TEST(QrGenerateQ, BlockingTable) {
  struct Row {
    int32_t k, nb, nx;
  };
  const Row rows[] = {{1, 16, 16},    {999, 16, 16},  {1000, 32, 16},
                      {1001, 32, 32}, {2048, 32, 32}, {2049, 32, 64}};
  for (const Row& r : rows) {
    int32_t nb = 0, nx = 0;
    rs::qr_generate_q_blocking(r.k, &nb, &nx);
    EXPECT_EQ(nb, r.nb) << r.k;
    EXPECT_EQ(nx, r.nx) << r.k;
  }
}

struct Case {
  int32_t m, n, k;
  int zero_tau;  // index of a reflector with tau = 0, or -1
};

TEST(QrGenerateQ, MatchesDorgqr) {
  const Case cases[] = {{6, 4, 0, -1},       {1, 1, 1, -1},     {10, 10, 10, -1},
                        {20, 13, 7, 3},      {40, 40, 16, -1},  {40, 40, 17, -1},
                        {45, 40, 17, 16},    {60, 50, 33, 32},  {200, 200, 200, 5},
                        {300, 120, 100, -1}, {130, 130, 49, -1}};
  uint64_t seed = 8000;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.m << "x" << c.n << " k=" << c.k);
    rstest::Mat a = rstest::random_matrix(c.m, c.n, ++seed);
    std::vector<double> tau(c.k > 0 ? c.k : 1);
    if (c.k > 0) qrtest::lapack::geqrf(c.m, c.k, a.data(), a.ld, tau.data());
    if (c.zero_tau >= 0) tau[c.zero_tau] = 0.0;
    GuardedMat g = GuardedMat(a);
    GuardedVec work(rs::qr_generate_q_work(c.n, c.k), rstest::kGuard);
    rs::qr_generate_q(c.m, c.n, c.k, g.data(), g.ld, tau.data(), work.data());
    rstest::Mat ref = a;
    ASSERT_EQ(qrtest::lapack::orgqr(c.m, c.n, c.k, ref.data(), ref.ld, tau.data()), 0);
    EXPECT_LE(qrtest::max_diff(g, ref, c.m, c.n), 1e-13);
    EXPECT_LE(qrtest::orth_measure(g.mat()), 10.0);
    EXPECT_TRUE(g.guards_intact());
    EXPECT_TRUE(work.guards_intact());
  }
  // n = 0: nothing written.
  GuardedMat g(5, 0, 3, rstest::kGuard);
  GuardedVec work(4, rstest::kGuard);
  rs::qr_generate_q(5, 0, 0, g.data(), g.ld, nullptr, work.data());
  EXPECT_TRUE(g.guards_intact());
  EXPECT_TRUE((work.guards_intact() && work.untouched(rstest::kGuard)));
}

// Around the crossovers at k = 1000, 1001, 2048 and 2049 (m = n = k), with
// reflectors of four entries each, so that every block is cheap while the
// block boundaries and the unblocked tail are those of the full size.
TEST(QrGenerateQ, LargeCrossoversWithShortReflectors) {
  uint64_t seed = 9000;
  for (int32_t k : {1000, 1001, 2048, 2049}) {
    SCOPED_TRACE(testing::Message() << "k=" << k);
    const int32_t m = k, n = k;
    rstest::Mat a(m, n);
    std::vector<double> tau(k);
    std::mt19937_64 gen(++seed);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    for (int32_t i = 0; i < k; ++i) {
      const int32_t len = m - i < 4 ? m - i : 4;
      for (int32_t r = 0; r < len; ++r) a(i + r, i) = u(gen);
      // a genuine reflector of the short vector (tau = 0 for the last one)
      rs::reflector_generate(len, &a(i, i), &tau[i]);
    }
    GuardedMat g = GuardedMat(a, 1);
    GuardedVec work(rs::qr_generate_q_work(n, k), rstest::kGuard);
    rs::qr_generate_q(m, n, k, g.data(), g.ld, tau.data(), work.data());
    rstest::Mat ref = a;
    // The unblocked dorg2r trims each short reflector to its four rows.
    ASSERT_EQ(qrtest::lapack::org2r(m, n, k, ref.data(), ref.ld, tau.data()), 0);
    EXPECT_LE(qrtest::max_diff(g, ref, m, n), 1e-13);
    EXPECT_TRUE(g.guards_intact());
    EXPECT_TRUE(work.guards_intact());
  }
}

TEST(QrGenerateQ, ReproducesFactoredMatrix) {
  uint64_t seed = 9500;
  for (auto [m, n] : {std::pair{120, 120}, std::pair{150, 60}, std::pair{33, 1}}) {
    SCOPED_TRACE(testing::Message() << m << "x" << n);
    const rstest::Mat a = rstest::random_matrix(m, n, ++seed);
    rstest::Mat f = a;
    std::vector<double> tau(n), fw(96 * static_cast<size_t>(n));
    rs::qr_factor(m, n, f.data(), f.ld, tau.data(), fw.data());
    rstest::Mat q(m, m);
    for (int32_t j = 0; j < n; ++j)
      for (int32_t i = 0; i < m; ++i) q(i, j) = f(i, j);
    std::vector<double> gw(32 * static_cast<size_t>(m));
    rs::qr_generate_q(m, m, n, q.data(), q.ld, tau.data(), gw.data());
    EXPECT_LE(qrtest::qr_residual(a, q, f), 10.0);
    EXPECT_LE(qrtest::orth_measure(q), 10.0);
  }
}

}  // namespace
