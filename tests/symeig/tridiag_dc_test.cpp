// Divide and conquer against dstedc('I') over the family table at every
// scale (values, residual, orthogonality, workspace exactly n^2 + 4n and
// 5n + 3 between guards), one order-2000 case, deflation-heavy and
// zero-coupling merges, the mended scaling of a subnormal block, and the
// statuses.
#include "symeig/tridiag_dc.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "support/lapack_tri_oracle.h"
#include "tri_test_support.h"

namespace tritest {
namespace {

struct DcRun {
  int status;
  std::vector<double> w, z;
  bool guards_intact;
};

DcRun run_dc(const Tri& t) {
  const int n = t.n();
  const size_t nn = static_cast<size_t>(n) * n;
  GuardedVec d(n, 0.0), e(n > 0 ? n - 1 : 0, 0.0), z(nn, std::nan("")),
      work(nn + 4 * static_cast<size_t>(n), 0.0);
  GuardedInt iwork(5 * static_cast<size_t>(n) + 3);
  std::copy(t.d.begin(), t.d.end(), d.data());
  std::copy(t.e.begin(), t.e.end(), e.data());
  DcRun r;
  r.status = rs::symeig_tridiag_dc(n, d.data(), e.data(), z.data(), work.data(), iwork.data());
  r.w.assign(d.data(), d.data() + n);
  r.z.assign(z.data(), z.data() + nn);
  r.guards_intact = d.guards_intact() && e.guards_intact() && z.guards_intact() &&
                    work.guards_intact() && iwork.guards_intact();
  return r;
}

std::vector<double> oracle_values(const Tri& t) { return oracle_eigenvalues(t, oracle_dstedc); }

void check_against_oracle(const Tri& t, WorstRatios* worst) {
  const DcRun r = run_dc(t);
  ASSERT_EQ(r.status, 0) << t.name;
  ASSERT_TRUE(r.guards_intact) << t.name;
  ASSERT_TRUE(ascending(r.w, t.n())) << t.name;
  const std::vector<double> ref = oracle_values(t);
  expect_eigenpairs_near(t, r.w.data(), r.z.data(), ref.data(), worst);
}

TEST(TridiagDc, FamiliesAtEveryScaleMatchDstedc) {
  WorstRatios worst;
  std::vector<Tri> families = base_families();
  families.push_back(glued_wilkinson(12, 1e-12));  // order 252, heavy deflation
  families.push_back(glued_wilkinson(6, 1e-8));
  families.push_back(clustered(90, 51));
  for (const Tri& base : families) {
    for (double s : family_scales()) check_against_oracle(scaled(base, s), &worst);
  }
  worst.record();
}

// The Jacobi matrix of the Legendre polynomials (eigenvalues the Gauss
// nodes, eigenvectors spread over all rows): little deflation, so the
// secular solver and the matrix products do the full work.
TEST(TridiagDc, Order2000MatchesDstedc) {
  Tri t{"legendre2000", std::vector<double>(2000, 0.0), std::vector<double>(1999)};
  for (int i = 0; i < 1999; ++i) t.e[i] = (i + 1) / std::sqrt(4.0 * (i + 1) * (i + 1) - 1.0);
  WorstRatios worst;
  check_against_oracle(t, &worst);
  RecordProperty("residual_ratio", std::to_string(worst.res));
  RecordProperty("orthogonality_ratio", std::to_string(worst.orth));
}

// Merges whose coupling is negligible (everything deflates: the sorted
// union of the halves) and merges of two equal halves (every eigenvalue
// repeated, deflated by rotations).
TEST(TridiagDc, DeflatingMerges) {
  Tri loose = random_tri(26, 61);
  loose.name = "negligible_cut";
  loose.d[12] = 1e-3;
  loose.d[13] = 1e-3;
  loose.e[12] = 1e-19;  // above the split threshold 5.55e-20, far below the deflation one
  check_against_oracle(loose, nullptr);

  Tri twins{"twins", {}, {}};
  const Tri half = random_tri(20, 62);
  for (int c = 0; c < 2; ++c) {
    twins.d.insert(twins.d.end(), half.d.begin(), half.d.end());
    twins.e.insert(twins.e.end(), half.e.begin(), half.e.end());
  }
  twins.e.insert(twins.e.begin() + 19, 1e-9);
  check_against_oracle(twins, nullptr);
}

// A zero block above the leaf size (no split on a zero coupling between
// zero diagonal entries) gives zero eigenvalues and the identity.
TEST(TridiagDc, ZeroBlockGivesTheIdentity) {
  const DcRun r = run_dc(zero_tri(40));
  ASSERT_EQ(r.status, 0);
  for (int j = 0; j < 40; ++j) {
    EXPECT_EQ(r.w[j], 0.0);
    for (int i = 0; i < 40; ++i) ASSERT_EQ(r.z[i + 40 * j], i == j ? 1.0 : 0.0);
  }
}

// A block of order above 25 whose largest entry is subnormal: its
// reciprocal overflows, so the block is divided by its norm instead of
// multiplied by the reciprocal.  Entries are random multiples of 2^-1030,
// so the scaled-up matrix (times 2^1030, exact) has order-one entries.
TEST(TridiagDc, SubnormalBlockIsScaledSafely) {
  const Tri unit = random_tri(30, 71);
  const Tri tiny = scaled(unit, std::ldexp(1.0, -1030));
  const DcRun r = run_dc(tiny);
  ASSERT_EQ(r.status, 0);
  ASSERT_TRUE(r.guards_intact);
  for (double v : r.w) ASSERT_TRUE(std::isfinite(v));
  for (double v : r.z) ASSERT_TRUE(std::isfinite(v));
  ASSERT_TRUE(ascending(r.w, 30));
  EXPECT_LE(orthogonality_ratio(30, r.z.data(), 30), 4.0);
  // The eigenvalues in units of 2^-1030 against the oracle on the same
  // (quantised) matrix; the subnormal rounding of the results costs up to
  // 2^-44 in these units.
  const std::vector<double> ref = oracle_values(tiny);
  const Tri up = scaled(scaled(tiny, std::ldexp(1.0, 515)), std::ldexp(1.0, 515));
  for (int i = 0; i < 30; ++i) {
    EXPECT_NEAR(std::ldexp(r.w[i], 1030), std::ldexp(ref[i], 1030),
                4 * 30 * kEps * one_norm(up) + std::ldexp(1.0, -42))
        << i;
  }
  std::vector<double> wup(30);
  for (int i = 0; i < 30; ++i) wup[i] = std::ldexp(r.w[i], 1030);
  EXPECT_LE(residual_ratio(up, r.z.data(), 30, wup.data()), 64.0);
}

// Statuses: order <= 25 passes the QL/QR count on unchanged, larger orders
// report 10 for a failing block of either kind.
TEST(TridiagDc, Statuses) {
  const double nan = std::nan("");
  {
    Tri t = explicit_tri("nan6", {1.0, nan, 1.0, 2.0, 3.0, 4.0}, {1.0, 1.0, 0.0, 1.0, 1.0});
    EXPECT_EQ(run_dc(t).status, 4);
  }
  {
    Tri t = split_blocks({10, 30}, 81);
    t.d[3] = nan;  // in a block solved by QL/QR
    EXPECT_EQ(run_dc(t).status, 10);
  }
  {
    Tri t = split_blocks({10, 30}, 82);
    t.d[20] = nan;  // in a block of the merge tree
    EXPECT_EQ(run_dc(t).status, 10);
  }
  {
    Tri t = random_tri(40, 83);
    t.e[5] = nan;
    EXPECT_EQ(run_dc(t).status, 10);
  }
  {
    // A NaN among zeros is not an all-zero block: it must not come back as
    // zero eigenvalues with status 0.
    Tri t = zero_tri(30);
    t.d[17] = nan;
    EXPECT_EQ(run_dc(t).status, 10);
  }
}

}  // namespace
}  // namespace tritest
