// lq_generate_q against dorglq across its crossovers (k 16/17, 400/401,
// 1024/1025), orthonormal rows and L Q = A end to end, exact workspace and
// guard zones.
#include "kernels/lq_generate_q.h"

#include <gtest/gtest.h>

#include <string>

#include "kernels/kernels_tuning.h"
#include "kernels/lq_factor.h"
#include "support/guarded.h"
#include "support/lapack_lq_oracle.h"

namespace {

using rstest::GuardedMat;
using rstest::GuardedVec;
using rstest::kEps;
using rstest::Mat;

struct Case {
  int32_t m, n, k;
  bool zero_last_reflector;
};

// A: rows 0..k-1 hold the reflectors of dgelqf of a k by n matrix, rows
// k..m-1 hold values that the generator must ignore.
void input(const Case& c, uint64_t seed, Mat& a, std::vector<double>& tau) {
  Mat r = rstest::random_matrix(c.k, c.n, seed);
  if (c.zero_last_reflector && c.k > 0)
    for (int32_t j = 0; j < c.n; ++j) r(c.k - 1, j) = 0.0;
  tau.assign(static_cast<size_t>(std::max(c.k, 1)), 0.0);
  if (c.k > 0) {
    ASSERT_EQ(lqtest::lapack_gelqf(c.k, c.n, r.data(), r.ld, tau.data()), 0);
  }
  a = rstest::random_matrix(c.m, c.n, seed + 7);
  for (int32_t j = 0; j < c.n; ++j)
    for (int32_t i = 0; i < c.k; ++i) a(i, j) = r(i, j);
}

TEST(LqGenerateQ, MatchesOrglq) {
  const Case cases[] = {
      {3, 5, 0, false},       {1, 1, 1, false},       {1, 6, 1, false},       {5, 9, 3, false},
      {6, 6, 6, false},       {7, 12, 7, true},       {16, 20, 16, false},    {17, 20, 17, false},
      {17, 17, 17, true},     {30, 40, 17, false},    {33, 40, 33, false},    {50, 60, 49, true},
      {400, 410, 400, false}, {401, 410, 401, false}, {420, 430, 405, false},
  };
  uint64_t seed = 1;
  for (const auto& c : cases) {
    SCOPED_TRACE("m=" + std::to_string(c.m) + " n=" + std::to_string(c.n) +
                 " k=" + std::to_string(c.k) + (c.zero_last_reflector ? " zero last" : ""));
    Mat a0;
    std::vector<double> tau;
    input(c, seed++, a0, tau);
    GuardedMat a(a0);
    GuardedVec work(static_cast<size_t>(rs::lq_generate_q_work(c.m, c.k)));
    rs::lq_generate_q(c.m, c.n, c.k, a.data(), a.ld, tau.data(), work.data());
    EXPECT_TRUE(a.guards_intact());
    EXPECT_TRUE(work.guards_intact());

    Mat ref = a0;
    ASSERT_EQ(lqtest::lapack_orglq(c.m, c.n, c.k, ref.data(), ref.ld, tau.data()), 0);
    EXPECT_LE(lqtest::max_diff(a, ref, c.m, c.n), 16.0 * c.n * kEps);
    EXPECT_LE(lqtest::row_orthogonality(a.mat()), 10.0);
  }
}

TEST(LqGenerateQ, NoRowsTouchesNothing) {
  GuardedMat a(rstest::random_matrix(0, 5, 3));
  const GuardedMat before = a;
  GuardedVec work(0);
  std::vector<double> tau(1, 1.5);
  rs::lq_generate_q(0, 5, 0, a.data(), a.ld, tau.data(), work.data());
  EXPECT_TRUE(rstest::same_bits(a, before));
  EXPECT_TRUE(work.guards_intact());
}

// k = kLqFactorMediumUpTo = kLqGenerateMediumUpTo (medium factor panels
// and generator blocks) and one more (large panels and blocks): lq_factor against dgelqf, then
// lq_generate_q against dorglq on the same reflectors, and L Q = A.
TEST(LqGenerateQ, LargeCrossoversWithFactor) {
  static_assert(rs::kLqFactorMediumUpTo == rs::kLqGenerateMediumUpTo);
  for (int32_t k : {rs::kLqGenerateMediumUpTo, rs::kLqGenerateMediumUpTo + 1}) {
    SCOPED_TRACE("k=" + std::to_string(k));
    const Mat a0 = rstest::random_matrix(k, k, 2000 + k);
    GuardedMat a(a0, 1);
    GuardedVec tau(static_cast<size_t>(k));
    const int32_t nb = rs::lq_factor_block_size(k);
    GuardedVec fwork(static_cast<size_t>(nb) * k);
    rs::lq_factor(k, k, a.data(), a.ld, tau.data(), fwork.data());
    EXPECT_TRUE(a.guards_intact());
    EXPECT_TRUE(tau.guards_intact());
    EXPECT_TRUE(fwork.guards_intact());

    Mat ref = a0;
    std::vector<double> tref(static_cast<size_t>(k));
    ASSERT_EQ(lqtest::lapack_gelqf(k, k, ref.data(), ref.ld, tref.data()), 0);
    EXPECT_LE(lqtest::max_diff(a, ref, k, k), 64.0 * k * kEps);
    for (int32_t i = 0; i < k; ++i)
      EXPECT_NEAR(tau[static_cast<size_t>(i)], tref[static_cast<size_t>(i)], 64.0 * k * kEps);

    // Generate from our reflectors: compare with dorglq on the same input.
    const Mat factored = a.mat();
    Mat qref = factored;
    ASSERT_EQ(lqtest::lapack_orglq(k, k, k, qref.data(), qref.ld, tau.data()), 0);
    GuardedVec gwork(static_cast<size_t>(rs::lq_generate_q_work(k, k)));
    rs::lq_generate_q(k, k, k, a.data(), a.ld, tau.data(), gwork.data());
    EXPECT_TRUE(a.guards_intact());
    EXPECT_TRUE(gwork.guards_intact());
    EXPECT_LE(lqtest::max_diff(a, qref, k, k), 16.0 * k * kEps);
    EXPECT_LE(lqtest::lq_residual(a0, factored, a.mat()), 30.0);
  }
}

}  // namespace
