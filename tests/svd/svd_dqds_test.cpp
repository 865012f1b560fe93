// dqds against dlasq2 on squared bidiagonal families; the step's shift
// cases, retries and deflations on synthetic qd arrays; the restore of a
// failed run; non-finite input.
#include "svd/svd_dqds.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "common/status.h"
#include "support/lapack_svd_oracle.h"
#include "svd/svd_dqds_step.h"
#include "svd/svd_tuning.h"
#include "svd_test_support.h"

namespace svdtest {
namespace {

// The qd array of B^T B: squares of the entries, interleaved.
std::vector<double> squares(const Bidiag& b) {
  const int n = b.n();
  std::vector<double> z(4 * static_cast<size_t>(n), 0.0);
  for (int i = 0; i < n; ++i) z[2 * i] = b.d[i] * b.d[i];
  for (int i = 0; i < n - 1; ++i) z[2 * i + 1] = b.e[i] * b.e[i];
  return z;
}

std::vector<Bidiag> dqds_families() {
  std::vector<Bidiag> out;
  for (int n : {1, 2, 3, 4, 5, 10, 33, 200}) {
    out.push_back(random_bidiag(n, 1000 + n));
    if (n >= 3) {
      out.push_back(graded_bidiag(n, 0.7, 1100 + n));
      out.push_back(graded_bidiag(n, 1.5, 1200 + n));  // reversed first
      out.push_back(clustered_bidiag(n, 1300 + n));
      out.push_back(near_singular_bidiag(n, 1400 + n));
      out.push_back(diagonal_bidiag(n, 1500 + n));  // all e zero
    }
  }
  out.push_back(graded_bidiag(30, 1e-2, 1601));
  // Equal diagonal with tiny couplings.
  Bidiag eq{"equal_tiny_e", std::vector<double>(12, 2.0), std::vector<double>(11, 1e-20)};
  out.push_back(eq);
  return out;
}

TEST(Dqds, MatchesDlasq2) {
  double worst = 0.0;
  for (const Bidiag& b : dqds_families()) {
    const int n = b.n();
    const std::vector<double> z0 = squares(b);
    GuardedVec z(4 * static_cast<size_t>(n), 0.0);
    std::copy(z0.begin(), z0.end(), z.data());
    bool restored = true;
    ASSERT_EQ(rs::svd_dqds(n, z.data(), &restored), rs::kStatusOk) << b.name;
    ASSERT_TRUE(z.guards_intact()) << b.name;
    EXPECT_FALSE(restored);
    std::vector<double> got(z.data(), z.data() + n);
    for (int i = 1; i < n; ++i) ASSERT_GE(got[i - 1], got[i]) << b.name;
    std::vector<double> ref = z0;
    ASSERT_EQ(svdoracle::lasq2(n, ref.data()), 0) << b.name;
    ref.resize(static_cast<size_t>(n));
    const double r = relative_error_ratio(got, ref);
    EXPECT_LE(r, 40.0) << b.name;
    worst = std::max(worst, r);
  }
  RecordProperty("worst_value_ratio", std::to_string(worst));
}

TEST(Dqds, SmallOrdersExact) {
  double z1[4] = {6.25, 0, 0, 0};
  ASSERT_EQ(rs::svd_dqds(1, z1), rs::kStatusOk);
  EXPECT_EQ(z1[0], 6.25);
  // All e zero: the q's come back sorted decreasingly, exactly.
  double z3[12] = {1.0, 0.0, 9.0, 0.0, 4.0, 0.0};
  ASSERT_EQ(rs::svd_dqds(3, z3), rs::kStatusOk);
  EXPECT_EQ(z3[0], 9.0);
  EXPECT_EQ(z3[1], 4.0);
  EXPECT_EQ(z3[2], 1.0);
  // n = 2 by the 2 by 2 deflation: eigenvalues of [[q0, sqrt(q0 e0)],
  // [sqrt(q0 e0), e0 + q1]].
  double z2[8] = {4.0, 1.0, 2.0, 0.0};
  ASSERT_EQ(rs::svd_dqds(2, z2), rs::kStatusOk);
  const double tr = 4.0 + 1.0 + 2.0, det = 4.0 * 2.0;
  const double l1 = 0.5 * (tr + std::sqrt(tr * tr - 4 * det));
  EXPECT_NEAR(z2[0], l1, 4 * kEps * l1);
  EXPECT_NEAR(z2[1], det / l1, 4 * kEps * l1);
}

// ---- the step on synthetic qd arrays ---------------------------------------

// A block in the working layout with lo = 0, hi = n - 1, both arrays
// holding the same values (the deflation tests read the other array's e).
struct StepState {
  std::vector<double> z;
  int32_t hi = 0, pp = 0, nfail = 0, ttype = 0;
  double dmin = 0, sigma = 0, desig = 0, qmax = 0, dmin1 = 0, dmin2 = 0, dn = 0, dn1 = 0, dn2 = 0,
         g = 0, tau = 0;

  StepState(const std::vector<double>& q, const std::vector<double>& e) {
    const int n = static_cast<int>(q.size());
    z.assign(4 * static_cast<size_t>(n), 0.0);
    for (int i = 0; i < n; ++i) {
      z[4 * i] = z[4 * i + 1] = q[i];
      if (i < n - 1) z[4 * i + 2] = z[4 * i + 3] = e[i];
    }
    hi = n - 1;
    qmax = *std::max_element(q.begin(), q.end());
  }
  void step() {
    rs::svd_dqds_step(0, &hi, z.data(), &pp, &dmin, &sigma, &desig, &qmax, &nfail, &ttype, &dmin1,
                      &dmin2, &dn, &dn1, &dn2, &g, &tau);
  }
};

const std::vector<double> kQ = {4.0, 3.0, 2.5, 2.0, 1.5};

struct ShiftCase {
  const char* name;
  std::vector<double> q, e;
  // dmin, dmin1, dmin2, dn, dn1, dn2 before the step (tiny, so that every
  // shift stays far below the smallest eigenvalue and no transform fails).
  double dmin, dmin1, dmin2, dn, dn1, dn2;
  int32_t deflated;
  int32_t ttype;
};

TEST(DqdsStep, EachShiftCase) {
  const double t = 1e-6;
  const ShiftCase cases[] = {
      {"case1_dmin_nonpositive", kQ, {0.3, 0.2, 3.0, 0.1}, -0.0, t, t, t, t, t, 0, -1},
      {"case2", kQ, {0.3, 0.2, 3.0, 0.1}, t, t, 100.0, t, t, 5 * t, 0, -2},
      {"case3", kQ, {0.3, 0.2, 3.0, 0.1}, t, t, t, t, t, 5 * t, 0, -3},
      {"case4_dmin_dn", kQ, {0.3, 0.2, 0.25, 0.1}, t, 2 * t, 5 * t, t, 3 * t, 4 * t, 0, -4},
      {"case4_dmin_dn1", kQ, {0.3, 0.2, 0.25, 0.1}, t, 2 * t, 5 * t, 2 * t, t, 4 * t, 0, -4},
      {"case5", kQ, {0.3, 0.2, 0.25, 0.1}, t, 2 * t, 5 * t, 2 * t, 3 * t, t, 0, -5},
      {"case6", kQ, {0.3, 0.2, 0.25, 0.1}, t, 2 * t, 5 * t, 2 * t, 3 * t, 4 * t, 0, -6},
      {"case7", kQ, {0.3, 0.2, 0.25, 0.0}, t, t, 10.0, 3 * t, t, 10.0, 1, -7},
      {"case8", kQ, {0.3, 0.2, 0.25, 0.0}, t, t, t, 3 * t, t, t, 1, -8},
      {"case9", kQ, {0.3, 0.2, 0.25, 0.0}, t, t, t, 3 * t, 2 * t, t, 1, -9},
      {"case10", kQ, {0.3, 0.2, 0.0, 0.25}, t, t, 2 * t, t, t, 2 * t, 2, -10},
      {"case11", kQ, {0.3, 0.2, 0.0, 0.25}, t, t, 2 * t, t, t, 3 * t, 2, -11},
      {"case12",
       {4.0, 3.0, 2.5, 2.0, 1.5, 1.2},
       {0.3, 0.2, 0.0, 0.25, 0.0},
       t,
       t,
       t,
       t,
       t,
       t,
       3,
       -12},
  };
  for (const ShiftCase& c : cases) {
    StepState s(c.q, c.e);
    s.dmin = c.dmin;
    s.dmin1 = c.dmin1;
    s.dmin2 = c.dmin2;
    s.dn = c.dn;
    s.dn1 = c.dn1;
    s.dn2 = c.dn2;
    const int32_t hi_in = s.hi;
    s.step();
    EXPECT_EQ(hi_in - s.hi, c.deflated) << c.name;
    EXPECT_EQ(s.ttype, c.ttype) << c.name;
    EXPECT_EQ(s.nfail, 0) << c.name;
    EXPECT_GE(s.dmin, 0.0) << c.name;
    EXPECT_EQ(s.sigma, s.tau) << c.name;
  }
}

// Case 6 three times in a row: the damping goes 1/4, 1/2, 2/3; after an
// early failure of type -6 (type -18) it restarts at 1/12.
TEST(DqdsStep, Case6DampingSequence) {
  const double want[] = {0.25, 0.5, 2.0 / 3.0};
  int32_t ttype = 0;
  double g = 0.0;
  for (double w : want) {
    StepState s(kQ, {0.3, 0.2, 0.25, 0.1});
    s.dmin = 1e-6;
    s.dmin1 = 2e-6;
    s.dmin2 = 5e-6;
    s.dn = 2e-6;
    s.dn1 = 3e-6;
    s.dn2 = 4e-6;
    s.ttype = ttype;
    s.g = g;
    s.step();
    EXPECT_EQ(s.ttype, -6);
    EXPECT_NEAR(s.g, w, 1e-15);
    EXPECT_EQ(s.tau, s.g * 1e-6);
    ttype = s.ttype;
    g = s.g;
  }
  StepState s(kQ, {0.3, 0.2, 0.25, 0.1});
  s.dmin = 1e-6;
  s.dmin1 = 2e-6;
  s.dmin2 = 5e-6;
  s.dn = 2e-6;
  s.dn1 = 3e-6;
  s.dn2 = 4e-6;
  s.ttype = -18;
  s.step();
  EXPECT_EQ(s.g, rs::kDqdsTwelfth);
}

// Shift 2 against a smallest eigenvalue near 1 at the bottom: the last d
// goes negative (late failure, type -6 - 11, shift (dmin + tau)(1 - 2u));
// at the top: the first d goes negative (early failure, type -6 - 12,
// shift tau/4).  A shift 100 at the top fails twice more and ends with
// shift 0 below type kDqdsZeroShiftBelowType.
TEST(DqdsStep, FailedTransformsRetry) {
  {
    StepState s({10.0, 10.0, 10.0, 1.0}, {0.01, 0.01, 0.01});
    s.dmin = 8.0;
    s.dmin1 = s.dmin2 = s.dn = s.dn1 = s.dn2 = 9.0;
    s.step();
    EXPECT_GE(s.nfail, 1);
    EXPECT_EQ(s.ttype, -6 - 11 * s.nfail);
    EXPECT_GE(s.dmin, 0.0);
    EXPECT_GT(s.sigma, 0.9);
    EXPECT_LT(s.sigma, 1.0);
  }
  {
    StepState s({1.0, 10.0, 10.0, 10.0}, {0.01, 0.01, 0.01});
    s.dmin = 8.0;
    s.dmin1 = s.dmin2 = s.dn = s.dn1 = s.dn2 = 9.0;
    s.step();
    EXPECT_EQ(s.nfail, 1);
    EXPECT_EQ(s.ttype, -18);
    EXPECT_EQ(s.tau, 0.5);
    EXPECT_EQ(s.sigma, 0.5);
  }
  {
    StepState s({1.0, 10.0, 10.0, 10.0}, {0.01, 0.01, 0.01});
    s.dmin = 400.0;
    s.dmin1 = s.dmin2 = s.dn = s.dn1 = s.dn2 = 500.0;
    s.step();
    EXPECT_EQ(s.nfail, 3);
    EXPECT_LT(s.ttype, rs::kDqdsZeroShiftBelowType);
    EXPECT_EQ(s.tau, 0.0);
    EXPECT_EQ(s.sigma, 0.0);
    EXPECT_GE(s.dmin, 0.0);
  }
}

TEST(DqdsStep, SmallBlocksDeflate) {
  {
    // One row: deflates at once with sigma added.
    StepState s({2.0}, {});
    s.sigma = 0.5;
    s.step();
    EXPECT_EQ(s.hi, -1);
    EXPECT_EQ(s.z[0], 2.5);
  }
  {
    // Two rows: the 2 by 2 formula, larger value first, sigma added.
    StepState s({1.0, 4.0}, {0.5});
    s.sigma = 0.25;
    s.step();
    EXPECT_EQ(s.hi, -1);
    const double tr = 1.0 + 0.5 + 4.0, det = 4.0;
    const double l1 = 0.5 * (tr + std::sqrt(tr * tr - 4 * det));
    EXPECT_GE(s.z[0], s.z[4]);
    EXPECT_NEAR(s.z[0], l1 + 0.25, 8 * kEps * l1);
    EXPECT_NEAR(s.z[4], det / l1 + 0.25, 8 * kEps * l1);
  }
  {
    // Negligible coupling (c <= tol2 * a): the two values as they are.
    StepState s({1.0, 4.0}, {1e-40});
    s.step();
    EXPECT_EQ(s.z[0], 4.0);
    EXPECT_EQ(s.z[4], 1.0);
  }
}

// NaN in the block or in the shift state: the step ends after a bounded
// number of transforms.
TEST(DqdsStep, NonFiniteEnds) {
  const double nan = std::nan(""), inf = HUGE_VAL;
  for (double bad : {nan, inf, -inf}) {
    for (int at = 0; at < 5; ++at) {
      std::vector<double> q = kQ;
      q[at] = bad;
      StepState s(q, {0.3, 0.2, 0.25, 0.1});
      s.dmin = 1e-6;
      s.step();
      EXPECT_LE(s.nfail, 4);
    }
    StepState s(kQ, {0.3, 0.2, 0.25, 0.1});
    s.dmin = bad;
    s.dn = bad;
    s.step();
    EXPECT_LE(s.nfail, 4);
  }
}

// ---- the restore after a failed block ----------------------------------

// (q', e') of the stationary shifted transform of (q, e) by sigma: what a
// block looks like after its rows have been shifted by sigma.
void shift_block(std::vector<double>& q, std::vector<double>& e, double sigma) {
  std::vector<double> qs(q.size()), es(e.size());
  qs[0] = q[0] - sigma;
  for (size_t k = 1; k < q.size(); ++k) {
    es[k - 1] = e[k - 1] * q[k - 1] / qs[k - 1];
    qs[k] = q[k] + e[k - 1] - sigma - es[k - 1];
  }
  q = qs;
  e = es;
}

// Seven rows: A = rows 0-1 waiting with shift 0 (a -0 marker below it, as
// the initial splitting leaves it), B = rows 2-3 waiting with shift 0.3
// (marker -0.3 below it), the failing block C = rows 4-5 with shift 0.5 in
// array pp, row 6 deflated.  The restore gives back the unshifted (q, e) of
// every block, the split markers as 0, and 0 from the failing block's last
// e on.
TEST(DqdsRestore, EveryBlockWithItsOwnShift) {
  const std::vector<double> qa = {3.0, 2.0}, ea = {0.4};
  const std::vector<double> qb = {2.5, 1.9}, eb = {0.3};
  const std::vector<double> qc = {1.7, 1.2}, ec = {0.2};
  const double sb = 0.3, sc = 0.5;
  for (int32_t pp : {0, 1}) {
    std::vector<double> z(28, 0.0);
    std::vector<double> q = qa, e = ea;  // shift 0: unchanged
    z[0] = q[0];
    z[2] = e[0];
    z[4] = q[1];
    z[6] = -0.0;
    q = qb;
    e = eb;
    shift_block(q, e, sb);
    z[8] = q[0];
    z[10] = e[0];
    z[12] = q[1];
    z[14] = -sb;
    q = qc;
    e = ec;
    shift_block(q, e, sc);
    // The failing block's current values in array pp; the other array
    // holds stale values.
    z[16 + pp] = q[0];
    z[18 + pp] = e[0];
    z[20 + pp] = q[1];
    z[16 + 1 - pp] = 99.0;
    z[18 + 1 - pp] = 98.0;
    z[20 + 1 - pp] = 97.0;
    z[22] = 0.7;  // e below the failing block
    z[24] = 0.9;  // deflated row
    rs::svd_dqds_restore(7, 4, 5, pp, sc, z.data());
    const double want_q[] = {qa[0], qa[1], qb[0], qb[1], qc[0], qc[1], 0.9};
    const double want_e[] = {ea[0], 0.0, eb[0], 0.0, ec[0], 0.0, 0.0};
    for (int k = 0; k < 7; ++k) {
      EXPECT_NEAR(z[2 * k], want_q[k], 8 * kEps * 4) << "pp=" << pp << " q" << k;
      EXPECT_NEAR(z[2 * k + 1], want_e[k], 8 * kEps) << "pp=" << pp << " e" << k;
      EXPECT_FALSE(z[2 * k + 1] < 0.0) << "pp=" << pp << " e" << k;
    }
  }
}

// A negative split marker above the failing block comes out as 0, so that
// the square roots the caller takes are all real.
TEST(DqdsRestore, NonNegativeAfterCompaction) {
  std::vector<double> z(16, 0.0);
  z[0] = 2.0;
  z[2] = -0.25;  // marker of a block shifted by 0.25
  z[4] = 1.5;
  z[6] = 0.1;
  z[8] = 1.0;
  z[10] = 0.0;
  z[12] = 0.5;
  rs::svd_dqds_restore(4, 1, 3, 0, 0.25, z.data());
  for (int k = 0; k < 4; ++k) {
    EXPECT_GE(z[2 * k], 0.0);
    EXPECT_GE(z[2 * k + 1], 0.0);
    EXPECT_FALSE(std::isnan(std::sqrt(z[2 * k + 1])));
  }
  EXPECT_EQ(z[0], 2.25);  // its block's shift added back
  EXPECT_EQ(z[1], 0.0);   // the marker cleared
}

// A run that cannot converge (NaN entries) ends by the step budget with a
// restored array; infinite entries end with a status.
TEST(Dqds, NonFiniteInputEndsWithStatus) {
  const double nan = std::nan(""), inf = HUGE_VAL;
  for (double bad : {nan, inf}) {
    for (int n : {1, 2, 3, 8, 40}) {
      for (int at : {0, n - 1, 2 * n - 2}) {
        const Bidiag b = random_bidiag(n, 3 + n);
        std::vector<double> z0 = squares(b);
        z0[static_cast<size_t>(at)] = bad;
        GuardedVec z(4 * static_cast<size_t>(n), 0.0);
        std::copy(z0.begin(), z0.end(), z.data());
        bool restored = false;
        const int32_t st = rs::svd_dqds(n, z.data(), &restored);
        ASSERT_TRUE(st == rs::kStatusOk || st == rs::kStatusNoConvergence) << n << " " << at;
        ASSERT_TRUE(z.guards_intact());
        if (st == rs::kStatusOk) {
          bool any_bad = false;
          for (int i = 0; i < n; ++i) any_bad = any_bad || !std::isfinite(z.data()[i]);
          EXPECT_TRUE(any_bad) << "non-finite input lost, n=" << n << " at " << at;
        }
      }
    }
  }
}

// Negative entries are outside the contract but must still end with a
// status; when the run ends in a restore the flag says so.
TEST(Dqds, NegativeEntriesEndWithStatus) {
  std::mt19937_64 gen(99);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  for (int t = 0; t < 400; ++t) {
    const int n = 2 + t % 12;
    std::vector<double> z(4 * static_cast<size_t>(n), 0.0);
    for (int i = 0; i < 2 * n - 1; ++i) z[i] = std::ldexp(u(gen), static_cast<int>(u(gen) * 20));
    bool restored = false;
    const int32_t st = rs::svd_dqds(n, z.data(), &restored);
    ASSERT_TRUE(st == rs::kStatusOk || st == rs::kStatusNoConvergence);
    if (st == rs::kStatusOk) {
      EXPECT_FALSE(restored);
    }
  }
}

}  // namespace
}  // namespace svdtest
