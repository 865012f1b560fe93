// Inverse iteration: the family table against dstein from the same
// eigenvalues and seed (vectors up to sign for separated eigenvalues,
// residual and orthogonality everywhere), the shape of every vector, guard
// zones sized by the workspace formula, the failure list, and small cases.
#include "symeig/inverse_iteration.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "support/lapack_selected_oracle.h"
#include "tri_test_support.h"

namespace tritest {
namespace {

// Eigenvalues with 0-based blocks and block ends, as the bisection hands
// them over (order 'B'), plus the 1-based copies LAPACK takes.
struct Selection {
  int m = 0, nsplit = 0;
  std::vector<double> w;
  std::vector<int32_t> iblock, isplit;  // 0-based blocks
  std::vector<int> iblock1;             // 1-based for dstein
};

Selection select_all(const Tri& t) {
  const int n = t.n();
  const seltest::StebzResult r =
      seltest::oracle_dstebz('A', 'B', n, 0.0, 0.0, 1, n, t.d.data(), t.e.data());
  EXPECT_EQ(r.info, 0) << t.name;
  Selection s;
  s.m = r.m;
  s.nsplit = r.nsplit;
  s.w.assign(r.w.begin(), r.w.begin() + r.m);
  s.iblock1.assign(r.iblock.begin(), r.iblock.begin() + r.m);
  for (int b : s.iblock1) s.iblock.push_back(b - 1);
  s.isplit.assign(r.isplit.begin(), r.isplit.begin() + r.nsplit);
  return s;
}

int largest_block(const Selection& s) {
  int best = 0, start = 0;
  for (int b = 0; b < s.nsplit; ++b) {
    best = std::max(best, s.isplit[b] - start);
    start = s.isplit[b];
  }
  return best;
}

struct InvRun {
  int32_t info = -1;
  std::vector<int32_t> ifail;
  std::vector<double> z;  // n by m, leading dimension n
  bool guards_intact = false;
  bool input_intact = false;
};

// One call with Z between guard rows and columns (leading dimension n + 3),
// work of exactly 5 times the largest block, iwork of the largest block,
// ifail of m, all inside guard zones.
InvRun run_inverse(const Tri& t, const Selection& s) {
  const int n = t.n();
  const int ldz = n + 3;
  const int maxblk = std::max(largest_block(s), 1);
  GuardedVec d(n, 0.0), e(n > 0 ? n - 1 : 0, 0.0), w(s.m, 0.0),
      z(static_cast<size_t>(ldz) * std::max(s.m, 1), 0.0);
  GuardedVec work(5 * static_cast<size_t>(maxblk), 0.0);
  GuardedInt iblock(s.m), isplit(s.nsplit), iwork(maxblk), ifail(s.m);
  std::copy(t.d.begin(), t.d.end(), d.data());
  std::copy(t.e.begin(), t.e.end(), e.data());
  std::copy(s.w.begin(), s.w.end(), w.data());
  std::copy(s.iblock.begin(), s.iblock.end(), iblock.data());
  std::copy(s.isplit.begin(), s.isplit.end(), isplit.data());
  const double kRowGuard = -7.5e300;
  for (int j = 0; j < s.m; ++j)
    for (int i = n; i < ldz; ++i) z.data()[i + static_cast<size_t>(j) * ldz] = kRowGuard;
  InvRun r;
  rs::symeig_inverse_iteration(n, d.data(), e.data(), s.m, w.data(), iblock.data(), isplit.data(),
                               z.data(), ldz, work.data(), iwork.data(), ifail.data(), &r.info);
  bool rows_ok = true;
  r.z.resize(static_cast<size_t>(n) * s.m);
  for (int j = 0; j < s.m; ++j) {
    for (int i = 0; i < n; ++i)
      r.z[i + static_cast<size_t>(j) * n] = z.data()[i + static_cast<size_t>(j) * ldz];
    for (int i = n; i < ldz; ++i)
      rows_ok = rows_ok && z.data()[i + static_cast<size_t>(j) * ldz] == kRowGuard;
  }
  const int nf = std::clamp(r.info, 0, s.m);
  r.ifail.assign(ifail.data(), ifail.data() + nf);
  r.guards_intact = rows_ok && d.guards_intact() && e.guards_intact() && w.guards_intact() &&
                    z.guards_intact() && work.guards_intact() && iblock.guards_intact() &&
                    isplit.guards_intact() && iwork.guards_intact() && ifail.guards_intact();
  r.input_intact = std::equal(t.d.begin(), t.d.end(), d.data()) &&
                   std::equal(t.e.begin(), t.e.end(), e.data()) &&
                   std::equal(s.w.begin(), s.w.end(), w.data());
  return r;
}

// max_j ||T z_j - w_j z_j|| / (||T||_1 n eps), in units of ||T||_1.
double selected_residual(const Tri& t, const std::vector<double>& z, const std::vector<double>& w) {
  const int n = t.n();
  const double tn = one_norm(t);
  if (tn == 0.0) return 0.0;
  double worst = 0.0;
  for (size_t j = 0; j < w.size(); ++j) {
    const double* zj = z.data() + j * n;
    double sum = 0.0;
    for (int i = 0; i < n; ++i) {
      double v = (t.d[i] / tn) * zj[i] - (w[j] / tn) * zj[i];
      if (i > 0) v += (t.e[i - 1] / tn) * zj[i - 1];
      if (i + 1 < n) v += (t.e[i] / tn) * zj[i + 1];
      sum += v * v;
    }
    worst = std::max(worst, std::sqrt(sum) / (n * kEps));
  }
  return worst;
}

// ||Z'Z - I||_max / (n eps) over the m columns.
double selected_orthogonality(int n, int m, const std::vector<double>& z) {
  double worst = 0.0;
  for (int a = 0; a < m; ++a)
    for (int b = a; b < m; ++b) {
      const double dot = rs::blas::ddot(n, z.data() + static_cast<size_t>(a) * n, 1,
                                        z.data() + static_cast<size_t>(b) * n, 1);
      worst = std::max(worst, std::fabs(dot - (a == b ? 1.0 : 0.0)));
    }
  return worst / (n * kEps);
}

// Distance from w[j] to the nearest other eigenvalue of the same block.
double block_gap(const Selection& s, int j) {
  double gap = std::numeric_limits<double>::infinity();
  for (int i = 0; i < s.m; ++i) {
    if (i != j && s.iblock[i] == s.iblock[j]) gap = std::min(gap, std::fabs(s.w[i] - s.w[j]));
  }
  return gap;
}

// The family table at three scales.  (The right-hand-side scale
// s*||T||_1*|u0(s-1)| grows with the square of the matrix scale, so blocks
// of norm above about 1e145 overflow in the solve, as in dstein; the
// selected driver keeps its matrices far below that.)
TEST(InverseIteration, FamiliesAgainstDstein) {
  double worst_res = 0.0, worst_orth = 0.0, worst_diff = 0.0;
  for (const Tri& base : base_families()) {
    if (base.n() < 2) continue;
    for (double scale : {1.0, 1e-100, 1e100}) {
      if (base.n() > 60 && scale != 1.0) continue;
      const Tri t = scaled(base, scale);
      const int n = t.n();
      const Selection s = select_all(t);
      const InvRun r = run_inverse(t, s);
      ASSERT_TRUE(r.guards_intact) << t.name;
      ASSERT_TRUE(r.input_intact) << t.name;
      ASSERT_EQ(r.info, 0) << t.name;

      // Unit vectors, largest entry positive, exact zeros outside the block.
      for (int j = 0; j < s.m; ++j) {
        const double* zj = r.z.data() + static_cast<size_t>(j) * n;
        const int b = s.iblock[j];
        const int r0 = b == 0 ? 0 : s.isplit[b - 1], r1 = s.isplit[b];
        for (int i = 0; i < n; ++i) {
          if (i < r0 || i >= r1) {
            ASSERT_EQ(zj[i], 0.0) << t.name << " j=" << j;
          }
        }
        const int jmax = rs::blas::idamax(n, zj, 1) - 1;
        EXPECT_GT(zj[jmax], 0.0) << t.name << " j=" << j;
        EXPECT_NEAR(rs::blas::dnrm2(n, zj, 1), 1.0, 4 * kEps * n) << t.name;
      }

      const double res = selected_residual(t, r.z, s.w);
      const double orth = selected_orthogonality(n, s.m, r.z);
      EXPECT_LE(res, 4.0) << t.name;
      EXPECT_LE(orth, 4.0) << t.name;
      worst_res = std::max(worst_res, res);
      worst_orth = std::max(worst_orth, orth);

      // The same eigenvalues and seed through dstein: separated eigenvalues
      // give the same vectors up to sign.
      std::vector<double> zref(static_cast<size_t>(n) * s.m);
      ASSERT_EQ(seltest::oracle_dstein(n, t.d.data(), t.e.data(), s.m, s.w.data(), s.iblock1.data(),
                                       s.isplit.data(), zref.data()),
                0)
          << t.name;
      const double tn = one_norm(t);
      for (int j = 0; j < s.m; ++j) {
        if (block_gap(s, j) < 1e-3 * tn) continue;
        const double* a = r.z.data() + static_cast<size_t>(j) * n;
        const double* b = zref.data() + static_cast<size_t>(j) * n;
        const double sign = rs::blas::ddot(n, a, 1, b, 1) < 0 ? -1.0 : 1.0;
        double diff = 0.0;
        for (int i = 0; i < n; ++i) diff = std::max(diff, std::fabs(a[i] - sign * b[i]));
        EXPECT_LE(diff, 1e-12) << t.name << " j=" << j;
        worst_diff = std::max(worst_diff, diff);
      }
    }
  }
  RecordProperty("worst_residual_ratio", std::to_string(worst_res));
  RecordProperty("worst_orthogonality_ratio", std::to_string(worst_orth));
  char diff_text[32];
  std::snprintf(diff_text, sizeof diff_text, "%.3e", worst_diff);
  RecordProperty("worst_vector_difference", diff_text);
}

TEST(InverseIteration, SameVectorsOnEveryCall) {
  const Tri t = glued_wilkinson(3, 1e-8);
  const Selection s = select_all(t);
  const InvRun a = run_inverse(t, s);
  const InvRun b = run_inverse(t, s);
  ASSERT_EQ(a.info, 0);
  EXPECT_EQ(a.z, b.z);
}

TEST(InverseIteration, NothingToDoAndOrderOne) {
  const Tri t = random_tri(4, 3);
  Selection none;
  none.nsplit = 1;
  none.isplit = {4};
  const InvRun r = run_inverse(t, none);
  EXPECT_EQ(r.info, 0);
  EXPECT_TRUE(r.guards_intact);

  const Tri one = explicit_tri("one", {-3.0}, {});
  Selection s1;
  s1.m = 1;
  s1.nsplit = 1;
  s1.w = {-3.0};
  s1.iblock = {0};
  s1.isplit = {1};
  const InvRun r1 = run_inverse(one, s1);
  EXPECT_EQ(r1.info, 0);
  EXPECT_TRUE(r1.guards_intact);
  EXPECT_EQ(r1.z, std::vector<double>{1.0});
}

// Blocks of order 1 give unit vectors at their row, exactly.
TEST(InverseIteration, OneByOneBlocksGiveUnitVectors) {
  const Tri t = explicit_tri("mixed", {4.0, 2.0, 2.0, -1.0}, {0.0, 1.0, 0.0});
  const Selection s = select_all(t);
  ASSERT_EQ(s.nsplit, 3);
  const InvRun r = run_inverse(t, s);
  ASSERT_EQ(r.info, 0);
  ASSERT_TRUE(r.guards_intact);
  // Block 0 is row 0, block 2 is row 3.
  EXPECT_EQ(std::vector<double>(r.z.begin(), r.z.begin() + 4), (std::vector<double>{1, 0, 0, 0}));
  EXPECT_EQ(std::vector<double>(r.z.begin() + 12, r.z.begin() + 16),
            (std::vector<double>{0, 0, 0, 1}));
  // The 2 by 2 block (2 1; 1 2): (1, -1)/sqrt 2 and (1, 1)/sqrt 2 up to sign,
  // largest entry positive.
  const double h = 1.0 / std::sqrt(2.0);
  EXPECT_NEAR(std::fabs(r.z[4 + 1]), h, 4 * kEps);
  EXPECT_NEAR(std::fabs(r.z[4 + 2]), h, 4 * kEps);
  EXPECT_NEAR(r.z[8 + 1], h, 4 * kEps);
  EXPECT_NEAR(r.z[8 + 2], h, 4 * kEps);
}

// The same eigenvalue twice in one block: the second copy is moved up and
// orthogonalised against the first.
TEST(InverseIteration, RepeatedEigenvalueIsOrthogonalised) {
  const Tri t = random_tri(8, 11);
  Selection all = select_all(t);
  Selection s;
  s.m = 2;
  s.nsplit = 1;
  s.isplit = {8};
  s.w = {all.w[3], all.w[3]};
  s.iblock = {0, 0};
  const InvRun r = run_inverse(t, s);
  ASSERT_TRUE(r.guards_intact);
  const double dot = rs::blas::ddot(8, r.z.data(), 1, r.z.data() + 8, 1);
  EXPECT_LE(std::fabs(dot), 1e-12);
  EXPECT_LE(selected_residual(t, std::vector<double>(r.z.begin(), r.z.begin() + 8), {s.w[0]}), 4.0);
}

// Values far from every eigenvalue of a block of small norm never meet the
// norm criterion: they fail after five passes, are listed in ifail and are
// stored unnormalised; the true eigenvalue between them is unaffected.
TEST(InverseIteration, FailuresAreListed) {
  const Tri t = scaled(random_tri(6, 12), 1e-10);
  const Selection all = select_all(t);
  Selection s;
  s.m = 3;
  s.nsplit = 1;
  s.isplit = {6};
  s.w = {-1e-8, all.w[2], 1e-8};
  s.iblock = {0, 0, 0};
  const InvRun r = run_inverse(t, s);
  ASSERT_TRUE(r.guards_intact);
  ASSERT_EQ(r.info, 2);
  EXPECT_EQ(r.ifail, (std::vector<int32_t>{0, 2}));
  const double n0 = rs::blas::dnrm2(6, r.z.data(), 1);
  const double n1 = rs::blas::dnrm2(6, r.z.data() + 6, 1);
  EXPECT_GT(std::fabs(n0 - 1.0), 0.5);
  EXPECT_NEAR(n1, 1.0, 8 * kEps);
  EXPECT_LE(selected_residual(t, std::vector<double>(r.z.begin() + 6, r.z.begin() + 12), {s.w[1]}),
            4.0);
}

}  // namespace
}  // namespace tritest
