// lq_apply_q against dormlq for every side and transposition, across the
// one-reflector / blocked crossover (k 63/64) and the block-size crossover
// (k 320/321), with exact workspace and guard zones.
#include "kernels/lq_apply_q.h"

#include <gtest/gtest.h>

#include <string>

#include "support/guarded.h"
#include "support/lapack_lq_oracle.h"

namespace {

using rstest::GuardedMat;
using rstest::GuardedVec;
using rstest::kEps;
using rstest::Mat;

// k reflectors of order nq from dgelqf of a k by nq matrix (a zero last
// row gives a trailing reflector with tau = 0), stored with a gap below.
struct Reflectors {
  GuardedMat a;
  std::vector<double> tau;
  // Factoring happens in the plain matrix r, and a is then rebuilt from the result, so the gap
  // rows never pass through dgelqf. With k = 0 the factorisation is skipped, and tau still has one
  // entry so that its data pointer is usable.
  Reflectors(int32_t k, int32_t nq, uint64_t seed, bool zero_last_row)
      : a(k, nq), tau(static_cast<size_t>(std::max(k, 1)), 0.0) {
    Mat r = rstest::random_matrix(k, nq, seed);
    if (zero_last_row && k > 0)
      for (int32_t j = 0; j < nq; ++j) r(k - 1, j) = 0.0;
    if (k > 0) lqtest::lapack_gelqf(k, nq, r.data(), r.ld, tau.data());
    a = GuardedMat(r);
  }
};

struct Case {
  int32_t k, nq, other;
  bool zero_last_row;
};

TEST(LqApplyQ, MatchesOrmlqForAllSidesAndTransposes) {
  const Case cases[] = {
      {0, 6, 4, false},     {1, 1, 3, false},     {1, 5, 3, false},     {5, 12, 4, false},
      {5, 12, 4, true},     {63, 70, 5, false},   {64, 70, 5, false},   {64, 64, 3, true},
      {100, 107, 4, false}, {320, 325, 3, false}, {321, 330, 3, false}, {200, 200, 2, true},
  };
  uint64_t seed = 1;
  for (const auto& c : cases) {
    Reflectors r(c.k, c.nq, seed++, c.zero_last_row);
    for (char side : {'L', 'R'})
      for (char trans : {'N', 'T'}) {
        SCOPED_TRACE(std::string("side=") + side + " trans=" + trans + " k=" + std::to_string(c.k) +
                     " nq=" + std::to_string(c.nq) + (c.zero_last_row ? " zero last" : ""));
        const int32_t m = side == 'L' ? c.nq : c.other, n = side == 'L' ? c.other : c.nq;
        const Mat c0 = rstest::random_matrix(m, n, seed++);
        GuardedMat cm(c0);
        GuardedVec work(static_cast<size_t>(rs::lq_apply_q_work(side, m, n, c.k)));
        const GuardedMat a_before = r.a;
        rs::lq_apply_q(side, trans, m, n, c.k, r.a.data(), r.a.ld, r.tau.data(), cm.data(), cm.ld,
                       work.data());
        EXPECT_TRUE(rstest::same_bits(r.a, a_before)) << "A must come back bit for bit";
        EXPECT_TRUE(cm.guards_intact());
        EXPECT_TRUE(work.guards_intact());
        if (c.k == 0) {
          EXPECT_TRUE(rstest::same_bits(cm, GuardedMat(c0)));
          EXPECT_TRUE(work.untouched());
          continue;
        }
        Mat ref = c0;
        ASSERT_EQ(lqtest::lapack_ormlq(side, trans, m, n, c.k, r.a.data(), r.a.ld, r.tau.data(),
                                       ref.data(), ref.ld),
                  0);
        EXPECT_LE(lqtest::max_diff(cm, ref, m, n), 16.0 * c.nq * kEps);
      }
  }
}

// A trans letter other than 'N' means Q' on both paths, from either side.
TEST(LqApplyQ, UnrecognisedTransMeansTranspose) {
  for (int32_t k : {5, 100}) {
    Reflectors r(k, k + 6, 50 + k, false);
    for (char side : {'L', 'R'}) {
      SCOPED_TRACE(std::string("side=") + side + " k=" + std::to_string(k));
      const int32_t m = side == 'L' ? k + 6 : 3, n = side == 'L' ? 3 : k + 6;
      GuardedMat c1(rstest::random_matrix(m, n, 60 + k)), c2 = c1;
      std::vector<double> w(static_cast<size_t>(rs::lq_apply_q_work(side, m, n, k)));
      rs::lq_apply_q(side, 'T', m, n, k, r.a.data(), r.a.ld, r.tau.data(), c1.data(), c1.ld,
                     w.data());
      rs::lq_apply_q(side, 'c', m, n, k, r.a.data(), r.a.ld, r.tau.data(), c2.data(), c2.ld,
                     w.data());
      EXPECT_TRUE(rstest::same_bits(c1, c2));
    }
  }
}

}  // namespace
