// The secular update of a merge on hand-made rank-one problems (residual,
// orthogonality, the zero row blocks, the signs of the recomputed weights,
// tiny pole gaps).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "kernels/dc_column_type.h"
#include "support/lapack_tri_oracle.h"
#include "symeig/secular_update.h"
#include "tri_test_support.h"

namespace tritest {
namespace {

// ---------------------------------------------------------------------------
// Secular update on a rank-one problem diag(dl) + rho*w*w' of order k.  The
// merge is set up with m1 = k upper rows (q2's upper part the identity, so
// the result is the small eigenvector matrix itself) and one lower row that
// no column reaches (c23 = 0), or mirrored (c12 = 0).

struct RankOne {
  std::vector<double> dl, w;
  double rho;
};

RankOne random_rank_one(int k, uint64_t seed) {
  std::mt19937_64 gen(seed);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  RankOne p{std::vector<double>(k), std::vector<double>(k), 0.0};
  for (auto& v : p.dl) v = u(gen);
  std::sort(p.dl.begin(), p.dl.end());
  double s = 0.0;
  for (auto& v : p.w) {
    v = u(gen);
    s += v * v;
  }
  for (auto& v : p.w) v /= std::sqrt(s);
  p.rho = 0.2 + std::fabs(u(gen));
  return p;
}

struct UpdateRun {
  int status;
  std::vector<double> lambda, v;  // v: k by k, ld k, in dlamda's order
  std::vector<double> w_out;
  bool other_rows_zero, guards_intact;
};

UpdateRun run_update(const RankOne& p, bool upper) {
  const int k = static_cast<int>(p.dl.size());
  const int m = k + 1;
  const int m1 = upper ? k : 1;
  const int ldq = m + 1;
  GuardedVec q(static_cast<size_t>(ldq) * m, 7.0), d(k, 0.0), w(k, 0.0),
      s(static_cast<size_t>(k) * k, 0.0);
  GuardedVec q2(static_cast<size_t>(k) * k, 0.0);
  for (int i = 0; i < k; ++i) q2.data()[i + static_cast<size_t>(i) * k] = 1.0;
  std::copy(p.w.begin(), p.w.end(), w.data());
  std::vector<int32_t> indx(k);
  for (int i = 0; i < k; ++i) indx[i] = i;
  int32_t ctot[rs::kDcColumnTypeCount] = {};
  ctot[rs::kDcColumnFirstBlock] = upper ? k : 0;
  ctot[rs::kDcColumnSecondBlock] = upper ? 0 : k;
  ctot[rs::kDcColumnDeflated] = 1;
  UpdateRun r;
  r.status = rs::symeig_dc_secular_update(k, m, m1, d.data(), q.data(), ldq, p.rho, p.dl.data(),
                                          q2.data(), indx.data(), ctot, w.data(), s.data());
  r.lambda.assign(d.data(), d.data() + k);
  r.w_out.assign(w.data(), w.data() + k);
  r.v.resize(static_cast<size_t>(k) * k);
  r.other_rows_zero = true;
  const int first = upper ? 0 : 1;  // the rows that carry the vectors
  for (int j = 0; j < k; ++j) {
    for (int i = 0; i < k; ++i)
      r.v[i + static_cast<size_t>(j) * k] = q.data()[first + i + static_cast<size_t>(j) * ldq];
    const double other = q.data()[(upper ? k : 0) + static_cast<size_t>(j) * ldq];
    if (!(other == 0.0 && !std::signbit(other))) r.other_rows_zero = false;
  }
  r.guards_intact = q.guards_intact() && d.guards_intact() && w.guards_intact() &&
                    s.guards_intact() && q2.guards_intact();
  return r;
}

// ||(diag(dl) + rho w w') V - V diag(lambda)||_F / (||M||_1 k eps).
double rank_one_residual(const RankOne& p, const UpdateRun& r) {
  const int k = static_cast<int>(p.dl.size());
  double mnorm = 0.0;
  for (int j = 0; j < k; ++j) {
    double c = 0.0;
    for (int i = 0; i < k; ++i) c += std::fabs((i == j ? p.dl[i] : 0.0) + p.rho * p.w[i] * p.w[j]);
    mnorm = std::max(mnorm, c);
  }
  double sum = 0.0;
  for (int j = 0; j < k; ++j) {
    const double* vj = r.v.data() + static_cast<size_t>(j) * k;
    double wv = 0.0;
    for (int i = 0; i < k; ++i) wv += p.w[i] * vj[i];
    for (int i = 0; i < k; ++i) {
      const double x = p.dl[i] * vj[i] + p.rho * p.w[i] * wv - r.lambda[j] * vj[i];
      sum += x * x;
    }
  }
  return std::sqrt(sum) / (mnorm * k * kEps);
}

TEST(SecularUpdate, RankOneProblems) {
  for (int k : {1, 2, 3, 4, 10, 57, 200}) {
    for (bool upper : {true, false}) {
      const RankOne p = random_rank_one(k, 300 + k);
      const UpdateRun r = run_update(p, upper);
      ASSERT_EQ(r.status, 0) << k;
      ASSERT_TRUE(r.guards_intact) << k;
      EXPECT_TRUE(r.other_rows_zero) << k << (upper ? " upper" : " lower");
      // One root per interval, the last one within rho of the top pole.
      for (int j = 0; j < k; ++j) {
        EXPECT_GT(r.lambda[j], p.dl[j]) << k << " " << j;
        EXPECT_LE(r.lambda[j], j + 1 < k ? p.dl[j + 1] : p.dl[j] + p.rho) << k << " " << j;
      }
      EXPECT_LE(rank_one_residual(p, r), 4.0) << k;
      EXPECT_LE(orthogonality_ratio(k, r.v.data(), k), 4.0) << k;
    }
  }
}

TEST(SecularUpdate, OrderOneIsClosedForm) {
  const RankOne p{{0.25}, {-1.0}, 0.5};
  const UpdateRun r = run_update(p, true);
  ASSERT_EQ(r.status, 0);
  EXPECT_EQ(r.lambda[0], 0.75);
  EXPECT_EQ(r.v[0], 1.0);
}

// Flipping the sign of weights leaves the eigenvalues; the recomputed
// weights take the signs given on entry.
TEST(SecularUpdate, WeightSigns) {
  RankOne p = random_rank_one(12, 401);
  const UpdateRun a = run_update(p, true);
  for (int i = 0; i < 12; i += 3) p.w[i] = -p.w[i];
  p.w[5] = 0.0 * p.w[5] + (p.w[5] > 0 ? -1e-3 : 1e-3);  // change one weight's sign and size
  const UpdateRun b = run_update(p, true);
  ASSERT_EQ(a.status, 0);
  ASSERT_EQ(b.status, 0);
  for (int i = 0; i < 12; ++i) {
    EXPECT_EQ(std::signbit(b.w_out[i]), std::signbit(p.w[i])) << i;
  }
  RankOne q = random_rank_one(12, 401);
  for (int i = 0; i < 12; i += 2) q.w[i] = -q.w[i];
  const UpdateRun c = run_update(q, true);
  ASSERT_EQ(c.status, 0);
  for (int i = 0; i < 12; ++i) EXPECT_NEAR(c.lambda[i], a.lambda[i], 4 * kEps);
}

// Poles 1e-40 apart around 0: the three-pole steps run scaled and the roots
// stay inside their intervals, with orthonormal vectors.
TEST(SecularUpdate, TinyPoleGaps) {
  RankOne p{{-1.0, -0.5, 0.0, 1e-40, 2e-40, 3e-40, 0.5, 1.0}, {}, 0.7};
  p.w.assign(8, 1.0 / std::sqrt(8.0));
  const UpdateRun r = run_update(p, true);
  ASSERT_EQ(r.status, 0);
  for (int j = 0; j < 8; ++j) {
    EXPECT_GT(r.lambda[j], p.dl[j]) << j;
    EXPECT_LE(r.lambda[j], j + 1 < 8 ? p.dl[j + 1] : p.dl[j] + p.rho) << j;
  }
  EXPECT_LE(rank_one_residual(p, r), 4.0);
  EXPECT_LE(orthogonality_ratio(8, r.v.data(), 8), 4.0);
}

}  // namespace
}  // namespace tritest
