// Implicit QL/QR with eigenvectors against dsteqr('I') over the family table
// at every scale (values, residual, orthogonality, guard zones), the mended
// relative convergence test on matrices of small norm, the closed-form
// 2 by 2 kernels against dlaev2/dlae2, and the unconverged count.
#include "symeig/tridiag_qr.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <vector>

#include "support/lapack_tri_oracle.h"
#include "symeig/sym2x2.h"
#include "tri_test_support.h"

namespace tritest {
namespace {

struct QrRun {
  int status;
  std::vector<double> w;
  std::vector<double> z;  // n by n, ld n (copied out of the padded array)
  bool guards_intact;
};

// z sits in an array with ldz = n + 2 whose padding rows hold NaN; work is
// exactly 2n - 1 doubles between guards.
QrRun run_qr(const Tri& t) {
  const int n = t.n();
  const int ldz = n + 2;
  GuardedVec d(n, 0.0), e(n > 0 ? n - 1 : 0, 0.0), work(n > 0 ? 2 * n - 1 : 0, 0.0);
  GuardedVec z(static_cast<size_t>(ldz) * n, std::nan(""));
  std::copy(t.d.begin(), t.d.end(), d.data());
  std::copy(t.e.begin(), t.e.end(), e.data());
  QrRun r;
  r.status = rs::symeig_tridiag_qr(n, d.data(), e.data(), z.data(), ldz, work.data());
  r.w.assign(d.data(), d.data() + n);
  bool pad_ok = true;
  r.z.resize(static_cast<size_t>(n) * n);
  for (int j = 0; j < n; ++j) {
    for (int i = 0; i < ldz; ++i) {
      const double v = z.data()[i + static_cast<size_t>(j) * ldz];
      if (i < n) {
        r.z[i + static_cast<size_t>(j) * n] = v;
      } else if (!std::isnan(v)) {
        pad_ok = false;
      }
    }
  }
  r.guards_intact =
      pad_ok && d.guards_intact() && e.guards_intact() && work.guards_intact() && z.guards_intact();
  return r;
}

std::vector<double> oracle_values(const Tri& t) { return oracle_eigenvalues(t, oracle_dsteqr); }

TEST(TridiagQr, FamiliesAtEveryScaleMatchDsteqr) {
  WorstRatios worst;
  for (const Tri& base : base_families()) {
    for (double s : family_scales()) {
      const Tri t = scaled(base, s);
      const QrRun r = run_qr(t);
      ASSERT_EQ(r.status, 0) << t.name;
      ASSERT_TRUE(r.guards_intact) << t.name;
      ASSERT_TRUE(ascending(r.w, t.n())) << t.name;
      const std::vector<double> ref = oracle_values(t);
      expect_eigenpairs_near(t, r.w.data(), r.z.data(), ref.data(), &worst);
    }
  }
  worst.record();
}

TEST(TridiagQr, MediumRandomMatchesDsteqr) {
  const Tri t = random_tri(300, 41);
  const QrRun r = run_qr(t);
  ASSERT_EQ(r.status, 0);
  const std::vector<double> ref = oracle_values(t);
  expect_eigenpairs_near(t, r.w.data(), r.z.data(), ref.data());
}

// A matrix of small norm keeps full relative accuracy: an absolute floor of
// 3.08e-33 in the convergence test took every |e| <= 5.55e-17 for zero and
// returned (2e-16, 2e-16) with identity vectors here.
TEST(TridiagQr, SmallNormMatrixKeepsItsEigenpairs) {
  const Tri t = explicit_tri("small2", {2e-16, 2e-16}, {5e-17});
  const QrRun r = run_qr(t);
  ASSERT_EQ(r.status, 0);
  EXPECT_NEAR(r.w[0], 1.5e-16, 2 * kEps * 1.5e-16);
  EXPECT_NEAR(r.w[1], 2.5e-16, 2 * kEps * 2.5e-16);
  const double h = std::sqrt(0.5);
  EXPECT_NEAR(std::fabs(r.z[0]), h, 1e-15);
  EXPECT_NEAR(std::fabs(r.z[1]), h, 1e-15);
  EXPECT_LT(r.z[0] * r.z[1], 0.0);  // (1, -1)/sqrt(2) for the smaller one
  EXPECT_GT(r.z[2] * r.z[3], 0.0);  // (1, 1)/sqrt(2) for the larger one
  for (double s : {1e-10, 1e-17, 1e-40}) {
    const Tri u = scaled(random_tri(12, 43), s);
    const QrRun q = run_qr(u);
    ASSERT_EQ(q.status, 0);
    EXPECT_LE(residual_ratio(u, q.z.data(), u.n(), q.w.data()), 4.0) << s;
    EXPECT_LE(orthogonality_ratio(u.n(), q.z.data(), u.n()), 4.0) << s;
  }
}

// Blocks whose norm sits at the top of the range (2^512) with couplings
// smaller by 1e237 to 1e300, as the driver's scaling leaves them for a
// matrix with one huge pair among O(1) entries.  Iterated at that norm they
// gave non-orthogonal vectors (subnormal bulges), a dropped coupling of
// 1e-12 of the norm (|d(i)*d(i+1)| overflowing in the convergence test) and
// no convergence (underflowing bulges).  dsteqr fails on the third.
TEST(TridiagQr, BlocksAtTheTopOfTheRange) {
  const double top = 1.3407807929942596e154;
  const Tri cases[] = {
      explicit_tri("huge_pair_a", {-5.3631231719770388e-84, 0, 0, 0},
                   {-top, -2.6815615859885194e-84, -2.6815615859885194e-83}),
      explicit_tri("huge_pair_b", {0, 0, -2.6815615859885193e-79, 0},
                   {top, -5.3631231719770386e-80, 5.3631231719770386e-80}),
      explicit_tri("huge_pair_c", {0, 0, 0, 0},
                   {top, -1.2067027136948336e-146, -1.3407807929942595e-146}),
  };
  for (const Tri& t : cases) {
    const QrRun r = run_qr(t);
    ASSERT_EQ(r.status, 0) << t.name;
    ASSERT_TRUE(r.guards_intact) << t.name;
    ASSERT_TRUE(ascending(r.w, t.n())) << t.name;
    EXPECT_LE(residual_ratio(t, r.z.data(), t.n(), r.w.data()), 4.0) << t.name;
    EXPECT_LE(orthogonality_ratio(t.n(), r.z.data(), t.n()), 4.0) << t.name;
    // The eigenvalues are +-top to working precision and two tiny ones.
    EXPECT_NEAR(r.w[0] / top, -1.0, 4 * kEps) << t.name;
    EXPECT_NEAR(r.w[3] / top, 1.0, 4 * kEps) << t.name;
    EXPECT_LE(std::fabs(r.w[1]) + std::fabs(r.w[2]), 1e-60) << t.name;
  }
}

TEST(TridiagQr, HandCases) {
  // n = 0 writes nothing; n = 1 sets Z = (1) and keeps d.
  EXPECT_EQ(rs::symeig_tridiag_qr(0, nullptr, nullptr, nullptr, 1, nullptr), 0);
  double d1 = 4.5, z1 = -3.0;
  EXPECT_EQ(rs::symeig_tridiag_qr(1, &d1, nullptr, &z1, 1, nullptr), 0);
  EXPECT_EQ(d1, 4.5);
  EXPECT_EQ(z1, 1.0);

  // [[1, 1], [1, 1]]: 0 and 2 with (1, -1)/sqrt(2) and (1, 1)/sqrt(2).
  const QrRun r = run_qr(explicit_tri("ones", {1.0, 1.0}, {1.0}));
  ASSERT_EQ(r.status, 0);
  EXPECT_NEAR(r.w[0], 0.0, 1e-16);
  EXPECT_DOUBLE_EQ(r.w[1], 2.0);
  EXPECT_NEAR(r.z[0] * r.z[1], -0.5, 1e-15);
  EXPECT_NEAR(r.z[2] * r.z[3], 0.5, 1e-15);

  // A diagonal matrix: sorted values and the matching permutation matrix.
  const QrRun p = run_qr(explicit_tri("diag", {3.0, -1.0, 2.0}, {0.0, 0.0}));
  ASSERT_EQ(p.status, 0);
  EXPECT_EQ(p.w, (std::vector<double>{-1.0, 2.0, 3.0}));
  EXPECT_EQ(p.z, (std::vector<double>{0, 1, 0, 0, 0, 1, 1, 0, 0}));
}

// The budget runs out on a NaN: the count of non-zero off-diagonal entries.
TEST(TridiagQr, UnconvergedCountAfterTheSweepBudget) {
  const double nan = std::nan("");
  std::vector<double> d = {1.0, nan, 1.0, 2.0, 3.0, 4.0};
  std::vector<double> e = {1.0, 1.0, 0.0, 1.0, 1.0};
  std::vector<double> z(36), work(11);
  EXPECT_EQ(rs::symeig_tridiag_qr(6, d.data(), e.data(), z.data(), 6, work.data()), 4);
  EXPECT_EQ(e[3], 1.0);
  EXPECT_EQ(e[4], 1.0);
}

int64_t ulps(double a, double b) {
  if (a == b) return 0;
  if (std::signbit(a) != std::signbit(b)) return 1 << 30;
  const int64_t ia = std::bit_cast<int64_t>(a), ib = std::bit_cast<int64_t>(b);
  return ia > ib ? ia - ib : ib - ia;
}

// The closed-form 2 by 2 kernels agree with dlae2/dlaev2 to an ulp or two,
// the eigenvector with the same sign.
TEST(Symmetric2x2, MatchesDlaev2) {
  std::mt19937_64 gen(5);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  std::vector<std::array<double, 3>> cases = {{2, 1, 2}, {0, 1, 0},         {1, 0, 1},
                                              {1, 0, 2}, {-3, 0.5, -3},     {5, 0, -5},
                                              {0, 0, 0}, {1e-300, 1e300, 1}};
  for (int t = 0; t < 5000; ++t) {
    const double s = std::ldexp(1.0, static_cast<int>(u(gen) * 600));
    cases.push_back({u(gen) * s, u(gen) * s, t % 5 == 0 ? 0.0 : u(gen) * s});
  }
  for (const auto& k : cases) {
    double rt1, rt2, cs, sn, r1, r2, c2, s2;
    rs::symeig_2x2_vectors(k[0], k[1], k[2], &rt1, &rt2, &cs, &sn);
    dlaev2_(&k[0], &k[1], &k[2], &r1, &r2, &c2, &s2);
    ASSERT_LE(ulps(rt1, r1), 2) << k[0] << " " << k[1] << " " << k[2];
    ASSERT_LE(ulps(rt2, r2), 2) << k[0] << " " << k[1] << " " << k[2];
    ASSERT_LE(ulps(cs, c2), 2) << k[0] << " " << k[1] << " " << k[2];
    ASSERT_LE(ulps(sn, s2), 2) << k[0] << " " << k[1] << " " << k[2];
    double v1, v2, w1, w2;
    rs::symeig_2x2_values(k[0], k[1], k[2], &v1, &v2);
    dlae2_(&k[0], &k[1], &k[2], &w1, &w2);
    ASSERT_LE(ulps(v1, w1), 2);
    ASSERT_LE(ulps(v2, w2), 2);
  }
}

}  // namespace
}  // namespace tritest
