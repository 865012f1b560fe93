// Bisection for selected eigenvalues: the family table against dstebz for
// every range and order (m, nsplit, isplit equal, iblock one less, values
// to tolerance) with guard zones on every array, exact small cases, the
// interval kernel's jobs, and the status-2 paths.
#include "symeig/bisect.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "support/lapack_selected_oracle.h"
#include "support/lapack_tri_oracle.h"
#include "tri_test_support.h"

namespace tritest {
namespace {

struct BisectRun {
  int32_t status = -99, m = -99, nsplit = -99;
  std::vector<double> w;
  std::vector<int32_t> iblock, isplit;
  bool guards_intact = false;
  bool input_intact = false;
};

// One call with every array between NaN (or marker) guard zones, sized by
// the routine's formula: w, iblock, isplit n; work 4n; iwork max(2n, 6).
BisectRun run_bisect(char range, char order, const Tri& t, double vl, double vu, int32_t il,
                     int32_t iu) {
  const int n = t.n();
  GuardedVec d(n, 0.0), e(n > 0 ? n - 1 : 0, 0.0), w(n, 0.0), work(4 * static_cast<size_t>(n), 0.0);
  GuardedInt iblock(n), isplit(n), iwork(std::max(2 * n, 6));
  std::copy(t.d.begin(), t.d.end(), d.data());
  std::copy(t.e.begin(), t.e.end(), e.data());
  BisectRun r;
  r.status =
      rs::symeig_bisect_values(range, order, n, vl, vu, il, iu, d.data(), e.data(), &r.m, &r.nsplit,
                               w.data(), iblock.data(), isplit.data(), work.data(), iwork.data());
  const int m = std::clamp(r.m, 0, n);
  const int ns = std::clamp(r.nsplit, 0, n);
  r.w.assign(w.data(), w.data() + m);
  r.iblock.assign(iblock.data(), iblock.data() + m);
  r.isplit.assign(isplit.data(), isplit.data() + ns);
  r.guards_intact = d.guards_intact() && e.guards_intact() && w.guards_intact() &&
                    work.guards_intact() && iblock.guards_intact() && isplit.guards_intact() &&
                    iwork.guards_intact();
  r.input_intact =
      std::equal(t.d.begin(), t.d.end(), d.data()) && std::equal(t.e.begin(), t.e.end(), e.data());
  return r;
}

// A value bound in the widest gap between the sorted eigenvalues ev[lo..hi).
double widest_gap_point(const std::vector<double>& ev, int lo, int hi) {
  double best = -1.0, point = ev.empty() ? 0.0 : ev[0];
  for (int i = lo; i + 1 < hi; ++i) {
    if (ev[i + 1] - ev[i] > best) {
      best = ev[i + 1] - ev[i];
      point = 0.5 * (ev[i] + ev[i + 1]);
    }
  }
  return point;
}

struct Query {
  char range;
  double vl, vu;
  int32_t il, iu;
  std::string label;
};

std::vector<Query> queries_for(const Tri& t) {
  const int n = t.n();
  std::vector<Query> q = {{'A', 0.0, 0.0, 1, n, "all"}};
  if (n >= 3) {
    q.push_back({'I', 0.0, 0.0, 1, 1, "first"});
    q.push_back({'I', 0.0, 0.0, n, n, "last"});
    q.push_back({'I', 0.0, 0.0, n / 3 + 1, (2 * n) / 3, "middle"});
    // Value bounds in the widest gaps of each half of the spectrum.
    std::vector<double> ev = t.d, ee = t.e;
    ee.push_back(0.0);
    EXPECT_EQ(oracle_dsterf(n, ev.data(), ee.data()), 0);
    const double vl = widest_gap_point(ev, 0, n / 2 + 1);
    const double vu = widest_gap_point(ev, n / 2, n);
    if (vl < vu) q.push_back({'V', vl, vu, 1, 0, "value"});
    q.push_back({'V', ev[0] - 1.0, vl, 1, 0, "value_low"});
  }
  return q;
}

// Every family of the tridiagonal table at scales where the split floors of
// both implementations agree (|e| well above 1e-146; the largest family
// only at scale 1), every query, both orders.
TEST(BisectValues, FamiliesMatchDstebz) {
  const double scales[] = {1.0, 1e-100, 1e150};
  double worst = 0.0;
  for (const Tri& base : base_families()) {
    if (base.n() < 1) continue;
    for (double s : scales) {
      if (base.n() > 60 && s != 1.0) continue;
      const Tri t = scaled(base, s);
      const int n = t.n();
      for (const Query& q : queries_for(t)) {
        for (char order : {'E', 'B'}) {
          const std::string what = t.name + " " + q.label + " " + order;
          const BisectRun r = run_bisect(q.range, order, t, q.vl, q.vu, q.il, q.iu);
          ASSERT_EQ(r.status, 0) << what;
          ASSERT_TRUE(r.guards_intact) << what;
          ASSERT_TRUE(r.input_intact) << what;
          const seltest::StebzResult ref = seltest::oracle_dstebz(
              q.range, order, n, q.vl, q.vu, q.il, q.iu, t.d.data(), t.e.data());
          ASSERT_EQ(ref.info, 0) << what;
          ASSERT_EQ(r.nsplit, ref.nsplit) << what;
          for (int b = 0; b < r.nsplit; ++b) ASSERT_EQ(r.isplit[b], ref.isplit[b]) << what;
          ASSERT_EQ(r.m, ref.m) << what;
          const double tn = std::max(one_norm(t), std::numeric_limits<double>::min());
          for (int i = 0; i < r.m; ++i) {
            EXPECT_EQ(r.iblock[i], ref.iblock[i] - 1) << what << " i=" << i;
            const double ratio = std::fabs(r.w[i] - ref.w[i]) / tn / (n * kEps);
            EXPECT_LE(ratio, 2.0) << what << " i=" << i;
            worst = std::max(worst, ratio);
          }
          if (order == 'E') {
            EXPECT_TRUE(ascending(r.w, r.m)) << what;
          }
        }
      }
    }
  }
  RecordProperty("worst_value_ratio", std::to_string(worst));
}

TEST(BisectValues, OrderOne) {
  const Tri t = explicit_tri("one", {2.5}, {});
  struct Case {
    char range;
    double vl, vu;
    int32_t m;
  } cases[] = {{'V', 2.5, 3.0, 0},
               {'V', 1.0, 2.0, 0},
               {'V', 2.0, 2.5, 1},
               {'I', 9.0, 9.5, 1},
               {'A', 9.0, 9.5, 1}};
  for (const Case& c : cases) {
    const BisectRun r = run_bisect(c.range, 'E', t, c.vl, c.vu, 1, 1);
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(r.guards_intact);
    EXPECT_EQ(r.m, c.m) << c.range << c.vl;
    EXPECT_EQ(r.nsplit, 1);
    EXPECT_EQ(r.isplit[0], 1);
    if (c.m == 1) {
      EXPECT_EQ(r.w[0], 2.5);
      EXPECT_EQ(r.iblock[0], 0);
    }
  }
}

// Blocks {(2 1; 1 2)}, {5}, {(0 2; 2 0)}: eigenvalues 1, 3 | 5 | -2, 2.
TEST(BisectValues, SplitMatrixByBlockAndAscending) {
  const Tri t = explicit_tri("split3", {2.0, 2.0, 5.0, 0.0, 0.0}, {1.0, 0.0, 0.0, 2.0});
  const BisectRun b = run_bisect('A', 'B', t, 0.0, 0.0, 1, 5);
  ASSERT_EQ(b.status, 0);
  ASSERT_EQ(b.nsplit, 3);
  EXPECT_EQ(b.isplit, (std::vector<int32_t>{2, 3, 5}));
  ASSERT_EQ(b.m, 5);
  EXPECT_EQ(b.iblock, (std::vector<int32_t>{0, 0, 1, 2, 2}));
  const double want_b[] = {1.0, 3.0, 5.0, -2.0, 2.0};
  for (int i = 0; i < 5; ++i) EXPECT_NEAR(b.w[i], want_b[i], 8 * kEps) << i;
  EXPECT_EQ(b.w[2], 5.0);  // a 1 by 1 block gives its diagonal entry exactly

  const BisectRun e = run_bisect('A', 'E', t, 0.0, 0.0, 1, 5);
  ASSERT_EQ(e.status, 0);
  ASSERT_EQ(e.m, 5);
  EXPECT_EQ(e.iblock, (std::vector<int32_t>{2, 0, 2, 0, 1}));
  const double want_e[] = {-2.0, 1.0, 2.0, 3.0, 5.0};
  for (int i = 0; i < 5; ++i) EXPECT_NEAR(e.w[i], want_e[i], 8 * kEps) << i;

  // Index range 2..4 over the blocks: 1 (block 0), 2 (block 2), 3 (block 0).
  const BisectRun ib = run_bisect('I', 'B', t, 0.0, 0.0, 2, 4);
  ASSERT_EQ(ib.status, 0);
  ASSERT_EQ(ib.m, 3);
  EXPECT_EQ(ib.iblock, (std::vector<int32_t>{0, 0, 2}));
  EXPECT_NEAR(ib.w[0], 1.0, 8 * kEps);
  EXPECT_NEAR(ib.w[1], 3.0, 8 * kEps);
  EXPECT_NEAR(ib.w[2], 2.0, 8 * kEps);
}

TEST(BisectValues, AllModeIgnoresTheValueBounds) {
  const Tri t = random_tri(9, 41);
  const BisectRun all = run_bisect('V', 'E', t, 100.0, 101.0, 3, 11);  // 11 - 3 + 1 = 9
  ASSERT_EQ(all.status, 0);
  EXPECT_EQ(all.m, 9);
  const BisectRun none = run_bisect('V', 'E', t, 100.0, 101.0, 1, 1);
  ASSERT_EQ(none.status, 0);
  EXPECT_EQ(none.m, 0);
}

// A diagonal matrix: every entry is its own block, taken for (vl, vu] when
// vl < d(s) - pivmin <= vu.
TEST(BisectValues, OneByOneBlocksAgainstTheHalfOpenInterval) {
  const Tri t = explicit_tri("diag", {1.0, 2.0, 3.0, 2.0}, {0.0, 0.0, 0.0});
  const BisectRun r = run_bisect('V', 'B', t, 1.0, 2.0, 1, 1);
  ASSERT_EQ(r.status, 0);
  EXPECT_EQ(r.nsplit, 4);
  ASSERT_EQ(r.m, 2);
  EXPECT_EQ(r.w, (std::vector<double>{2.0, 2.0}));
  EXPECT_EQ(r.iblock, (std::vector<int32_t>{1, 3}));
}

// Multiple eigenvalues: the identity (all blocks of order 1) and a matrix
// of identical 2 by 2 blocks, by index ranges that cut through the
// multiplicity, inside guard zones.
TEST(BisectValues, MultipleEigenvaluesByIndex) {
  const Tri id =
      explicit_tri("identity5", std::vector<double>(5, 1.0), std::vector<double>(4, 0.0));
  for (auto [il, iu] : {std::pair{1, 2}, std::pair{2, 3}, std::pair{4, 5}, std::pair{3, 3}}) {
    for (char order : {'E', 'B'}) {
      const BisectRun r = run_bisect('I', order, id, 0.0, 0.0, il, iu);
      ASSERT_EQ(r.status, 0) << il << iu;
      ASSERT_TRUE(r.guards_intact);
      ASSERT_EQ(r.m, iu - il + 1);
      for (double v : r.w) EXPECT_EQ(v, 1.0);
    }
  }
  Tri pairs = explicit_tri("pairs", {}, {});
  for (int b = 0; b < 4; ++b) {
    pairs.d.insert(pairs.d.end(), {0.0, 0.0});
    pairs.e.push_back(1.0);
    if (b < 3) pairs.e.push_back(0.0);
  }
  // Eigenvalues -1 (x4) and 1 (x4); indices 3..6 take two of each.
  const BisectRun r = run_bisect('I', 'B', pairs, 0.0, 0.0, 3, 6);
  ASSERT_EQ(r.status, 0);
  ASSERT_TRUE(r.guards_intact);
  ASSERT_EQ(r.m, 4);
  int neg = 0, pos = 0;
  for (double v : r.w) {
    if (std::fabs(v + 1.0) <= 4 * kEps) ++neg;
    if (std::fabs(v - 1.0) <= 4 * kEps) ++pos;
  }
  EXPECT_EQ(neg, 2);
  EXPECT_EQ(pos, 2);
}

// Exact zero eigenvalues of 1 by 1 blocks: the count takes such a block at
// d(s) - pivmin = -pivmin, so the lower boundary interval of an index range
// may end below 0; the extra zeros are still found and dropped (judged by
// the stored value 0 they were left over, with status 2).
TEST(BisectValues, ExactZerosCutByAnIndexRange) {
  struct Case {
    std::vector<double> d;
    int32_t il, iu;
    std::vector<double> want;
  } cases[] = {
      {{0, 0, 0, 0, 3}, 4, 5, {0, 3}},
      {{0, 0, 0, 0, 3}, 2, 3, {0, 0}},
      {{0, -0.0, 2, 0, 0, -1}, 3, 4, {0, 0}},
      {{0, 0, 0, 0, 1e-200}, 4, 5, {0, 1e-200}},
  };
  for (const Case& c : cases) {
    const int n = static_cast<int>(c.d.size());
    const Tri t = explicit_tri("zeros", c.d, std::vector<double>(n - 1, 0.0));
    const BisectRun r = run_bisect('I', 'E', t, 0.0, 0.0, c.il, c.iu);
    ASSERT_EQ(r.status, 0) << c.il;
    ASSERT_TRUE(r.guards_intact);
    EXPECT_EQ(r.w, c.want) << c.il;
  }
}

// Counts of the index interval out of range: status 2, m not written.
TEST(BisectValues, InconsistentIndexRangeGivesStatus2) {
  const Tri t = random_tri(6, 42);
  for (auto [il, iu] : {std::pair{0, 3}, std::pair{2, 7}}) {
    const BisectRun r = run_bisect('I', 'E', t, 0.0, 0.0, il, iu);
    EXPECT_EQ(r.status, 2) << il << " " << iu;
    EXPECT_EQ(r.m, -99);
    EXPECT_TRUE(r.guards_intact);
  }
}

// Squares that overflow (|e| above 1.34e154) make pivmin infinite and the
// pass limit NaN: the limit becomes 0 passes and the routine reports
// non-convergence instead of converting NaN to an integer.
TEST(BisectValues, OverflowingSquaresGiveStatus2) {
  const Tri t = explicit_tri("huge", {1e154, 1e154, 1e154}, {1e160, 1e160});
  for (char range : {'A', 'I'}) {
    const BisectRun r = run_bisect(range, 'E', t, 0.0, 0.0, 1, range == 'A' ? 3 : 1);
    EXPECT_EQ(r.status, 2) << range;
    EXPECT_TRUE(r.guards_intact);
  }
}

// The kernel on T = tridiag(1, 2, 1) of order 3 (eigenvalues 2 - sqrt 2,
// 2, 2 + sqrt 2), e2 = 1.
TEST(BisectIntervals, CountsAndBisectionJobs) {
  const double d[3] = {2.0, 2.0, 2.0};
  const double e2[2] = {1.0, 1.0};
  const double pivmin = 5.01042090002243e-293;
  const double ev[3] = {2.0 - std::sqrt(2.0), 2.0, 2.0 + std::sqrt(2.0)};

  double ab[6] = {0.0, 1.0, 1.5, 2.5, 3.0, 4.0};
  int32_t nab[6] = {-7, -7, -7, -7, -7, -7};
  int32_t mout = -1, info = -1;
  rs::symeig_bisect_intervals(1, 0, 3, 3, 3, 0.0, 0.0, pivmin, d, e2, nullptr, ab, nullptr, &mout,
                              nab, &info);
  EXPECT_EQ(info, 0);
  EXPECT_EQ(mout, 3);
  EXPECT_EQ(std::vector<int32_t>(nab, nab + 6), (std::vector<int32_t>{0, 1, 1, 2, 2, 3}));

  // Job 2 from one interval holding all three: split into three slots,
  // each converging on one eigenvalue.
  double ab2[6] = {0.0, 4.0, 0, 0, 0, 0};
  double c[3] = {0, 0, 0};
  int32_t nab2[6] = {0, 3, 0, 0, 0, 0};
  rs::symeig_bisect_intervals(2, 100, 3, 3, 1, 0.0, 0.0, pivmin, d, e2, nullptr, ab2, c, &mout,
                              nab2, &info);
  EXPECT_EQ(info, 0);
  ASSERT_EQ(mout, 3);
  for (int j = 0; j < 3; ++j) {
    ASSERT_EQ(nab2[2 * j + 1] - nab2[2 * j], 1);
    const double mid = 0.5 * (ab2[2 * j] + ab2[2 * j + 1]);
    EXPECT_NEAR(mid, ev[nab2[2 * j]], 4 * kEps * 4.0) << j;
  }

  // Job 2 with one slot for three distinct eigenvalues: mmax + 1.
  double ab3[2] = {0.0, 4.0};
  double c3[1] = {0};
  int32_t nab3[2] = {0, 3};
  mout = -5;
  rs::symeig_bisect_intervals(2, 100, 3, 1, 1, 0.0, 0.0, pivmin, d, e2, nullptr, ab3, c3, &mout,
                              nab3, &info);
  EXPECT_EQ(info, 2);
  EXPECT_EQ(mout, -5);

  // Job 3: the point where the count reaches 2 lies at the eigenvalue 2.
  double ab4[2] = {0.0, 4.0};
  double c4[1] = {0.0};
  int32_t nab4[2] = {-1, 4};
  int32_t nval[1] = {2};
  rs::symeig_bisect_intervals(3, 100, 3, 1, 1, 0.0, 0.0, pivmin, d, e2, nval, ab4, c4, &mout, nab4,
                              &info);
  EXPECT_EQ(info, 0);
  EXPECT_EQ(mout, 1);
  EXPECT_LE(ab4[0], 2.0 + 4 * kEps);
  EXPECT_GE(ab4[1], 2.0 - 4 * kEps);
  EXPECT_LE(ab4[1] - ab4[0], 4 * kEps * 2.0);

  // Too few passes: the unconverged intervals are counted; with no pass at
  // all, info = mout = minp.
  double c5[3] = {0, 0, 0};
  int32_t nab5[6] = {0, 3, 0, 0, 0, 0};
  double ab5w[6] = {0.0, 4.0, 0, 0, 0, 0};
  rs::symeig_bisect_intervals(2, 3, 3, 3, 1, 0.0, 0.0, pivmin, d, e2, nullptr, ab5w, c5, &mout,
                              nab5, &info);
  EXPECT_GT(info, 0);
  EXPECT_LE(info, mout);
  rs::symeig_bisect_intervals(2, 0, 3, 3, 1, 0.0, 0.0, pivmin, d, e2, nullptr, ab5w, c5, &mout,
                              nab5, &info);
  EXPECT_EQ(info, 1);
  EXPECT_EQ(mout, 1);

  // An interval already narrower than the tolerance converges in one pass.
  double ab6[2] = {2.0, 2.0 + kEps};
  double c6[1] = {0};
  int32_t nab6[2] = {1, 2};
  rs::symeig_bisect_intervals(2, 1, 3, 1, 1, 0.0, 0.0, pivmin, d, e2, nullptr, ab6, c6, &mout, nab6,
                              &info);
  EXPECT_EQ(info, 0);
  EXPECT_EQ(mout, 1);
}

}  // namespace
}  // namespace tritest
