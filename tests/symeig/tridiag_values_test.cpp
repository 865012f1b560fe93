// Root-free QL/QR eigenvalues against dsterf over the family table at every
// scale, the mended large-norm scaling, huge couplings beside tiny entries
// and the unconverged count.
#include "symeig/tridiag_values.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "support/lapack_tri_oracle.h"
#include "tri_test_support.h"

namespace tritest {
namespace {

struct ValuesRun {
  int status;
  std::vector<double> w;
  bool guards_intact;
};

ValuesRun run_values(const Tri& t) {
  const int n = t.n();
  GuardedVec d(n, 0.0), e(n > 0 ? n - 1 : 0, 0.0);
  std::copy(t.d.begin(), t.d.end(), d.data());
  std::copy(t.e.begin(), t.e.end(), e.data());
  ValuesRun r;
  r.status = rs::symeig_tridiag_values(n, d.data(), e.data());
  r.w.assign(d.data(), d.data() + n);
  r.guards_intact = d.guards_intact() && e.guards_intact();
  return r;
}

std::vector<double> oracle_values(const Tri& t) {
  std::vector<double> d = t.d, e = t.e;
  e.push_back(0.0);
  EXPECT_EQ(oracle_dsterf(t.n(), d.data(), e.data()), 0) << t.name;
  return d;
}

// Eigenvalues within a small multiple of n*eps*||T|| of the oracle's, in
// ascending order, status 0, nothing written outside d and e.
TEST(TridiagValues, FamiliesAtEveryScaleMatchDsterf) {
  double worst = 0.0;
  for (const Tri& base : base_families()) {
    for (double s : family_scales()) {
      const Tri t = scaled(base, s);
      const ValuesRun r = run_values(t);
      ASSERT_EQ(r.status, 0) << t.name;
      ASSERT_TRUE(r.guards_intact) << t.name;
      ASSERT_TRUE(ascending(r.w, t.n())) << t.name;
      const std::vector<double> ref = oracle_values(t);
      const double ratio = value_error_ratio(t, r.w.data(), ref.data());
      EXPECT_LE(ratio, 4.0) << t.name;
      if (ratio > worst) {
        worst = ratio;
        RecordProperty("worst_case", t.name);
      }
    }
  }
  RecordProperty("worst_value_ratio", std::to_string(worst));
}

TEST(TridiagValues, LargeRandomMatchesDsterf) {
  const Tri t = random_tri(2000, 77);
  const ValuesRun r = run_values(t);
  ASSERT_EQ(r.status, 0);
  ASSERT_TRUE(ascending(r.w, t.n()));
  const std::vector<double> ref = oracle_values(t);
  EXPECT_LE(value_error_ratio(t, r.w.data(), ref.data()), 4.0);
}

TEST(TridiagValues, SmallHandCases) {
  EXPECT_EQ(rs::symeig_tridiag_values(0, nullptr, nullptr), 0);
  double d1[1] = {-7.25};
  EXPECT_EQ(rs::symeig_tridiag_values(1, d1, nullptr), 0);
  EXPECT_EQ(d1[0], -7.25);

  double d[2] = {2.0, 2.0}, e[1] = {1.0};
  EXPECT_EQ(rs::symeig_tridiag_values(2, d, e), 0);
  EXPECT_EQ(d[0], 1.0);
  EXPECT_EQ(d[1], 3.0);

  double da[2] = {0.0, 0.0}, ea[1] = {1.0};
  EXPECT_EQ(rs::symeig_tridiag_values(2, da, ea), 0);
  EXPECT_EQ(da[0], -1.0);
  EXPECT_EQ(da[1], 1.0);

  // A diagonal matrix comes back sorted, exactly.
  double dd[5] = {3.0, -1.0, 2.0, -0.0, 0.5}, ed[4] = {0.0, 0.0, 0.0, 0.0};
  EXPECT_EQ(rs::symeig_tridiag_values(5, dd, ed), 0);
  const double want[5] = {-1.0, 0.0, 0.5, 2.0, 3.0};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(dd[i], want[i]);
}

// A block whose norm lies above sqrt(largest double)/3 is scaled so that
// the squares a sweep forms stay finite (scaled to 1.34e154 instead, the
// squared shifted diagonal overflowed to NaN and the matrix failed with its
// unconverged count).
TEST(TridiagValues, LargeNormBlocksConverge) {
  const std::vector<Tri> cases = {
      explicit_tri("indefinite3", {-1.3e154, 0.0, 1.3e154}, {1e140, 1e140}),
      explicit_tri("indefinite4", {-1e200, 3e199, -2e199, 1e200}, {5e199, 1e199, 7e199}),
      scaled(random_tri(9, 31), 1.3e154),
      scaled(random_tri(40, 32), 6e153),
      scaled(random_tri(40, 33), 1e306),
  };
  for (const Tri& t : cases) {
    const ValuesRun r = run_values(t);
    ASSERT_EQ(r.status, 0) << t.name;
    ASSERT_TRUE(ascending(r.w, t.n())) << t.name;
    const std::vector<double> ref = oracle_values(t);
    EXPECT_LE(value_error_ratio(t, r.w.data(), ref.data()), 4.0) << t.name;
  }
  const ValuesRun r = run_values(cases[0]);
  EXPECT_DOUBLE_EQ(r.w[0], -1.3e154);
  EXPECT_DOUBLE_EQ(r.w[2], 1.3e154);
  EXPECT_LE(std::fabs(r.w[1]), 3 * kEps * 1.3e154);  // the exact value is 0
}

// A coupling near the scaling bound beside entries 1e160 times smaller
// (the tridiagonals of symmetric matrices with one huge pair among O(1)
// entries): the squared cosines of a sweep underflow, and their quotient
// made the large eigenvalues wrong by parts in 1e4.  Against the implicit
// QL/QR with vectors (dsterf is as wrong on these).
TEST(TridiagValues, HugeCouplingBesideTinyEntries) {
  const std::vector<Tri> cases = {
      explicit_tri("pair then tiny coupling", {6.3e-8, -1.15e-6, 9.2e-168, -9.2e-168},
                   {0.0, -1.34e154, 3.75e-7}),
      explicit_tri("tiny coupling then pair", {-2.7e-8, 0.0, -1.2e-6, -6.8e-8},
                   {-7.2e-7, 1.34e154, -7.5e-167}),
      explicit_tri("two pairs",
                   {-1.12e-7, 1.25e-6, -2.28e-7, -1.14e-6, -2.57e-6, 4.8e9, 2.0e9, 0.0},
                   {-1.56e-6, 1.12e154, 7.32e153, -5.2e138, -1.34e154, 3.1e9, -4.8e-7}),
  };
  for (const Tri& t : cases) {
    const ValuesRun r = run_values(t);
    ASSERT_EQ(r.status, 0) << t.name;
    ASSERT_TRUE(ascending(r.w, t.n())) << t.name;
    const std::vector<double> ref = oracle_eigenvalues(t, oracle_dsteqr);
    EXPECT_LE(value_error_ratio(t, r.w.data(), ref.data()), 4.0) << t.name;
  }
}

// The sweep budget runs out on a NaN (which never splits or converges): the
// result is the number of non-zero off-diagonal entries, counting the NaNs
// of the failed block and the untouched couplings of the block after it.
TEST(TridiagValues, UnconvergedCountAfterTheSweepBudget) {
  const double nan = std::nan("");
  std::vector<double> d = {1.0, nan, 1.0, 2.0, 3.0, 4.0};
  std::vector<double> e = {1.0, 1.0, 0.0, 1.0, 1.0};
  EXPECT_EQ(rs::symeig_tridiag_values(6, d.data(), e.data()), 4);
  EXPECT_EQ(e[3], 1.0);  // the later block was left as it was
  EXPECT_EQ(e[4], 1.0);
}

}  // namespace
}  // namespace tritest
