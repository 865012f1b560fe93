// Householder QR against LAPACK's dgeqrf, dgeqrt, dgeqrt3 and dgeqr2, by
// entries (same sign convention) and by residuals, across the block sizes,
// the recursive splits and the small-panel boundary.
#include "kernels/qr_factor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "householder_test_util.h"
#include "kernels/block_reflector.h"
#include "support/lapack_qr_oracle.h"

namespace {

using qrtest::GuardedMat;
using qrtest::GuardedVec;

// Q (m by m) from a factorisation by LAPACK's dorgqr.
rstest::Mat q_of(const rstest::Mat& f, const std::vector<double>& tau) {
  // The number of reflectors is the length of tau, so callers must cut tau to min(m, n) entries
  // first.
  const int32_t m = f.m, k = static_cast<int32_t>(tau.size());
  rstest::Mat q(m, m);
  // Only the k reflector columns are copied; when m < n the other columns of f would not fit into
  // q. The part of R copied along does no harm, since dorgqr reads only below the diagonal and
  // overwrites all m columns.
  for (int32_t j = 0; j < k; ++j)
    for (int32_t i = 0; i < m; ++i) q(i, j) = f(i, j);
  if (m > 0) qrtest::lapack::orgqr(m, m, k, q.data(), q.ld, tau.data());
  return q;
}

// Compares our factorisation (in g, tau) with dgeqrf's of the same a and
// checks ||A - QR|| and ||Q'Q - I||.
void check_against_geqrf(const rstest::Mat& a, const GuardedMat& g, const std::vector<double>& tau,
                         double tol) {
  const int32_t m = a.m, n = a.n, mn = m < n ? m : n;
  rstest::Mat ref = a;
  std::vector<double> tau_ref(mn > 0 ? mn : 1);
  qrtest::lapack::geqrf(m, n, ref.data(), ref.ld, tau_ref.data());
  // R grows with A, while the reflector tails and tau do not. Differences in R are therefore taken
  // relative to the largest entry of A, the other two as absolute values.
  const double scale = qrtest::max_abs_of(a, m, n);
  double dr = 0.0, dv = 0.0, dt = 0.0;
  for (int32_t j = 0; j < n; ++j)
    for (int32_t i = 0; i < m; ++i) {
      const double d = std::fabs(g(i, j) - ref(i, j));
      if (i <= j) {
        // A zero matrix has scale 0; the plain difference is used then to avoid dividing by zero.
        dr = std::fmax(dr, scale > 0 ? d / scale : d);
      } else if (j < mn) {
        dv = std::fmax(dv, d);
      }
    }
  for (int32_t i = 0; i < mn; ++i) dt = std::fmax(dt, std::fabs(tau[i] - tau_ref[i]));
  EXPECT_LE(dr, tol) << "R";
  EXPECT_LE(dv, tol) << "reflectors";
  EXPECT_LE(dt, tol) << "tau";
  // The residuals need an explicit m by m Q and products with it, which is costly for large m. The
  // 1450 by 1400 case is thus judged by its entries alone.
  if (m <= 400) {
    const rstest::Mat f = g.mat();
    const rstest::Mat q = q_of(f, std::vector<double>(tau.begin(), tau.begin() + mn));
    // Subnormal entries hold fewer digits: there the bound is what LAPACK
    // reaches on the same input (twice over), else 10.
    double bound = 10.0;
    // The constant is the smallest normal double. Inputs near 1e-310 lie below it, and the bound
    // then follows the residual of LAPACK's own factors.
    if (scale < 2.2250738585072014e-308) {
      bound = std::fmax(bound, 2.0 * qrtest::qr_residual(a, q_of(ref, tau_ref), ref));
    }
    EXPECT_LE(qrtest::qr_residual(a, q, f), bound);
    EXPECT_LE(qrtest::orth_measure(q), 10.0);
  }
}

struct Shape {
  int32_t m, n;
};

TEST(QrFactor, MatchesDgeqrfAcrossPanelsAndSplits) {
  // Panels are 32 columns wide at these sizes, so 32 is one full panel, 33 leaves a panel of one
  // column, and 65 by 97 gives 32 + 32 + 1 with columns still to update on the right. Widths 4 and
  // 5 lie on the two sides of the limit above which a panel is split recursively.
  const Shape shapes[] = {{1, 1},    {1, 5},   {5, 1},    {2, 2},     {4, 4},    {5, 4},   {5, 5},
                          {6, 3},    {9, 9},   {13, 12},  {32, 32},   {33, 33},  {40, 37}, {64, 33},
                          {100, 64}, {65, 97}, {31, 200}, {150, 150}, {300, 101}};
  uint64_t seed = 1000;
  for (const Shape& s : shapes) {
    SCOPED_TRACE(testing::Message() << s.m << "x" << s.n);
    const rstest::Mat a = rstest::random_matrix(s.m, s.n, ++seed);
    GuardedMat g = GuardedMat(a);
    const int32_t mn = s.m < s.n ? s.m : s.n;
    // Both arrays have exactly the required length, min(m, n) for tau and the queried size for the
    // workspace, so any overrun reaches a guard.
    GuardedVec tau(mn, rstest::kGuard), work(rs::qr_factor_work(s.m, s.n), rstest::kGuard);
    rs::qr_factor(s.m, s.n, g.data(), g.ld, tau.data(), work.data());
    EXPECT_TRUE(g.guards_intact());
    EXPECT_TRUE(tau.guards_intact());
    EXPECT_TRUE(work.guards_intact());
    check_against_geqrf(a, g, std::vector<double>(tau.data(), tau.data() + mn), 1e-13);
  }
}

// min(m, n) = 1400: panels of 96 (the only large case of the program).
TEST(QrFactor, LargeBlockSizeFrom1400) {
  EXPECT_EQ(rs::qr_factor_block_size(1399), 32);
  EXPECT_EQ(rs::qr_factor_block_size(1400), 96);
  // 1400 is no multiple of 96: 14 * 96 = 1344 leaves 56 columns for the end.
  const int32_t m = 1450, n = 1400;
  const rstest::Mat a = rstest::random_matrix(m, n, 77);
  GuardedMat g = GuardedMat(a, 1);
  // The length is written out as 96 doubles per column, 134400 in all, instead of coming from
  // qr_factor_work.
  GuardedVec tau(n, rstest::kGuard), work(96 * static_cast<int64_t>(n), rstest::kGuard);
  rs::qr_factor(m, n, g.data(), g.ld, tau.data(), work.data());
  EXPECT_TRUE(g.guards_intact());
  EXPECT_TRUE(work.guards_intact());
  // The bound is ten times wider than for the small shapes, because rounding errors build up over
  // many more updates.
  check_against_geqrf(a, g, std::vector<double>(tau.data(), tau.data() + n), 1e-12);
}

// Zero columns, a zero matrix, rank deficiency, a single row.
TEST(QrFactor, ZeroColumnsAndDegenerateShapes) {
  {
    rstest::Mat a = rstest::random_matrix(12, 7, 5);
    // A reflector maps a zero column to itself exactly. Columns 2 and 5 are thus still zero when
    // their turn comes, which is why tau and the diagonal of R are compared with 0.0 without a
    // tolerance.
    for (int32_t i = 0; i < 12; ++i) a(i, 2) = a(i, 5) = 0.0;
    GuardedMat g = GuardedMat(a);
    GuardedVec tau(7, rstest::kGuard), work(rs::qr_factor_work(12, 7), rstest::kGuard);
    rs::qr_factor(12, 7, g.data(), g.ld, tau.data(), work.data());
    EXPECT_EQ(tau[2], 0.0);
    EXPECT_EQ(tau[5], 0.0);
    EXPECT_EQ(g(2, 2), 0.0);
    EXPECT_EQ(g(5, 5), 0.0);
    check_against_geqrf(a, g, std::vector<double>(tau.data(), tau.data() + 7), 1e-13);
  }
  {
    // A new Mat holds zeros, so every reflector must be the identity and R must stay zero.
    const rstest::Mat a(9, 6);
    GuardedMat g = GuardedMat(a);
    GuardedVec tau(6, rstest::kGuard), work(rs::qr_factor_work(9, 6), rstest::kGuard);
    rs::qr_factor(9, 6, g.data(), g.ld, tau.data(), work.data());
    for (int32_t j = 0; j < 6; ++j) EXPECT_EQ(tau[j], 0.0);
    EXPECT_EQ(qrtest::max_abs_of(g, 9, 6), 0.0);
  }
  {
    // Rank 2 in 10 by 6: the trailing columns are combinations of the first two.
    rstest::Mat a = rstest::random_matrix(10, 6, 8);
    // Column 2, for example, is 3 * a0 - 1 * a1.
    for (int32_t j = 2; j < 6; ++j)
      for (int32_t i = 0; i < 10; ++i) a(i, j) = (j + 1.0) * a(i, 0) - (0.5 * j) * a(i, 1);
    GuardedMat g = GuardedMat(a);
    GuardedVec tau(6, rstest::kGuard), work(rs::qr_factor_work(10, 6), rstest::kGuard);
    rs::qr_factor(10, 6, g.data(), g.ld, tau.data(), work.data());
    const rstest::Mat f = g.mat();
    // After two reflectors the remaining block is only rounding noise, and the later reflectors
    // depend on that noise. A comparison with dgeqrf by entries would mean nothing, so only the
    // residual is checked.
    EXPECT_LE(qrtest::qr_residual(a, q_of(f, std::vector<double>(tau.data(), tau.data() + 6)), f),
              10.0);
  }
  {
    // 1 by n: tau(0) = 0 and R = A.
    const rstest::Mat a = rstest::random_matrix(1, 6, 9);
    GuardedMat g = GuardedMat(a);
    GuardedVec tau(1, rstest::kGuard), work(rs::qr_factor_work(1, 6), rstest::kGuard);
    rs::qr_factor(1, 6, g.data(), g.ld, tau.data(), work.data());
    EXPECT_EQ(tau[0], 0.0);
    for (int32_t j = 0; j < 6; ++j) EXPECT_EQ(g(0, j), a(0, j));
  }
  {
    // m = 0 or n = 0: nothing read or written.
    GuardedMat g(0, 4, 3, rstest::kGuard), h(4, 0, 3, rstest::kGuard);
    // The workspace has 8 entries although none is needed, so that untouched() has something to
    // look at.
    GuardedVec tau(0, rstest::kGuard), work(8, rstest::kGuard);
    rs::qr_factor(0, 4, g.data(), g.ld, tau.data(), work.data());
    rs::qr_factor(4, 0, h.data(), h.ld, tau.data(), work.data());
    EXPECT_TRUE(g.guards_intact());
    EXPECT_TRUE((tau.guards_intact() && tau.untouched(rstest::kGuard)));
    EXPECT_TRUE((work.guards_intact() && work.untouched(rstest::kGuard)));
  }
}

// Columns of tiny and huge magnitude are reduced as LAPACK reduces them
// (tiny non-zero columns are rescaled, not skipped).
TEST(QrFactor, TinyAndHugeScales) {
  {
    // The 2 by 2 example: every column norm is below 5.01e-293.
    const rstest::Mat a = qrtest::scaled(
        [] {
          rstest::Mat b(2, 2);
          b(0, 0) = 1;
          b(0, 1) = 2;
          b(1, 0) = 3;
          b(1, 1) = 4;
          return b;
        }(),
        1e-300);
    GuardedMat g = GuardedMat(a);
    GuardedVec tau(2, rstest::kGuard), work(rs::qr_factor_work(2, 2), rstest::kGuard);
    rs::qr_factor(2, 2, g.data(), g.ld, tau.data(), work.data());
    // The squares of entries near 1e-300 underflow to zero, so a plain sum of squares would take
    // the column for zero and give tau = 0.
    EXPECT_NE(tau[0], 0.0);
    // Column 0 is (1, 3) * 1e-300 with norm sqrt(10) * 1e-300. The sign is negative because LAPACK
    // gives the new diagonal entry the sign opposite to the old one. The tolerance amounts to a
    // relative error of roughly 1e-14.
    EXPECT_NEAR(g(0, 0), -std::sqrt(10.0) * 1e-300, 1e-314);
    const rstest::Mat f = g.mat();
    EXPECT_LE(qrtest::qr_residual(a, q_of(f, {tau[0], tau[1]}), f), 10.0);
  }
  // Squares underflow at 1e-200 and overflow at 1e200, 1e-310 is subnormal, and 1e300 leaves
  // little room below the overflow limit.
  const double scales[] = {1e-300, 1e-200, 1e-310, 1e200, 1e300};
  uint64_t seed = 40;
  for (double s : scales) {
    // 7 by 5 fits into one panel; 40 by 40 needs a second one of 8 columns, so the block update
    // also meets these scales.
    for (Shape sh : {Shape{7, 5}, Shape{40, 40}}) {
      SCOPED_TRACE(testing::Message() << "scale " << s << " " << sh.m << "x" << sh.n);
      const rstest::Mat a = qrtest::scaled(rstest::random_matrix(sh.m, sh.n, ++seed), s);
      GuardedMat g = GuardedMat(a);
      GuardedVec tau(sh.n, rstest::kGuard), work(rs::qr_factor_work(sh.m, sh.n), rstest::kGuard);
      rs::qr_factor(sh.m, sh.n, g.data(), g.ld, tau.data(), work.data());
      // Subnormal entries carry fewer digits, so the comparison is looser there.
      check_against_geqrf(a, g, std::vector<double>(tau.data(), tau.data() + sh.n),
                          s < 1e-307 ? 1e-9 : 1e-13);
    }
  }
}

TEST(QrFactorWithT, MatchesDgeqrt) {
  struct Case {
    int32_t m, n, nb;
  };
  // With 12 columns, nb = 4 is the widest panel that is not split, 5 the first that is, and 12
  // makes the whole matrix one panel. 37 with nb = 8 ends in a panel of 5, and 12 by 20 has
  // columns to the right of the last panel.
  const Case cases[] = {{20, 12, 1}, {20, 12, 3},  {20, 12, 4}, {20, 12, 5}, {20, 12, 12},
                        {37, 37, 8}, {37, 37, 37}, {12, 20, 5}, {70, 64, 32}};
  uint64_t seed = 2000;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.m << "x" << c.n << " nb=" << c.nb);
    const int32_t mn = c.m < c.n ? c.m : c.n;
    const rstest::Mat a = rstest::random_matrix(c.m, c.n, ++seed);
    GuardedMat g = GuardedMat(a);
    // qr_factor_with_t takes no leading dimension for T, so the columns must lie nb apart and T
    // gets no padding.
    GuardedMat t(c.nb, mn, 0, rstest::kGuard);
    // The workspace serves two uses in turn, the recursion inside a panel and the update of the
    // columns right of it, so its length is the larger need and not the sum. The first panel is
    // the widest and has the most columns to its right, so it sets both.
    const int64_t ib0 = c.nb < mn ? c.nb : mn;
    int64_t s0 = 0;
    // Up to 4 columns a panel is not split and its recursion needs no workspace.
    if (ib0 > 4) {
      const int64_t nl = rs::householder_split(static_cast<int32_t>(ib0));
      s0 = nl * (ib0 - nl);
    }
    // For 20 by 12 with nb = 5 this is 5 * 7 = 35, more than any split of 5 columns can need (at
    // most 2 * 3 = 6). With nb = 12 it is 0 and the split decides.
    const int64_t trail = ib0 * (c.n - ib0);
    GuardedVec work(trail > s0 ? trail : s0, rstest::kGuard);
    rs::qr_factor_with_t(c.m, c.n, c.nb, g.data(), g.ld, t.data(), work.data());
    rstest::Mat ref = a;
    rstest::Mat tr(c.nb, mn);
    ASSERT_EQ(qrtest::lapack::geqrt(c.m, c.n, c.nb, ref.data(), ref.ld, tr.data(), tr.ld), 0);
    EXPECT_LE(qrtest::max_diff(g, ref, c.m, c.n), 1e-13);
    // Each panel's T in T(0..ib-1, i..i+ib-1), upper triangle.
    for (int32_t i = 0; i < mn; i += c.nb) {
      // The last panel may be narrower: 12 columns with nb = 5 give 5, 5 and 2.
      const int32_t ib = c.nb < mn - i ? c.nb : mn - i;
      for (int32_t j = 0; j < ib; ++j)
        for (int32_t r = 0; r <= j; ++r)
          EXPECT_NEAR(t(r, i + j), tr(r, i + j), 1e-13) << r << "," << i + j;
    }
    EXPECT_TRUE(g.guards_intact());
    EXPECT_TRUE(t.guards_intact());
    EXPECT_TRUE(work.guards_intact());
  }
}

TEST(QrPanel, RecursiveMatchesDgeqrt3ForBothFlags) {
  uint64_t seed = 3000;
  for (int32_t n : {1, 2, 3, 4, 5, 6, 7, 8, 9, 12, 13, 16, 20, 32, 96}) {
    // With no extra rows the last reflector has nothing below the diagonal to eliminate; 9 more
    // rows give every reflector a tail.
    for (int32_t extra : {0, 9}) {
      for (int32_t flag : {0, 1}) {
        const int32_t m = n + extra;
        SCOPED_TRACE(testing::Message() << m << "x" << n << " flag=" << flag);
        const rstest::Mat a = rstest::random_matrix(m, n, ++seed);
        GuardedMat g = GuardedMat(a);
        // The guard fill inside T marks entries that were never written, which the loop over T
        // relies on below the diagonal.
        GuardedMat t(n, n, 3, rstest::kGuard);
        int64_t wlen = 0;
        if (n > 4) {
          const int32_t nl = rs::householder_split(n);
          // The split gives nl columns to the left half, and the workspace holds one nl by (n -
          // nl) block. The halves are smaller and fit into the same space.
          wlen = static_cast<int64_t>(nl) * (n - nl);
        }
        GuardedVec work(wlen, rstest::kGuard);
        rs::qr_panel_recursive(m, n, flag, g.data(), g.ld, t.data(), t.ld, work.data());
        rstest::Mat ref = a, tr(n, n);
        ASSERT_EQ(qrtest::lapack::geqrt3(m, n, ref.data(), ref.ld, tr.data(), tr.ld), 0);
        EXPECT_LE(qrtest::max_diff(g, ref, m, n), 1e-13);
        for (int32_t j = 0; j < n; ++j)
          for (int32_t r = 0; r < n; ++r) {
            if (r > j) {
              EXPECT_TRUE(rstest::is_guard(t(r, j))) << "lower T written";
            } else if (flag == 1 || r == j) {
              EXPECT_NEAR(t(r, j), tr(r, j), 1e-13) << r << "," << j;
            }
          }
        EXPECT_TRUE(g.guards_intact());
        EXPECT_TRUE(work.guards_intact());
        // Panels of up to 4 columns must not touch the workspace at all.
        if (wlen == 0) {
          EXPECT_TRUE((work.guards_intact() && work.untouched(rstest::kGuard)));
        }
      }
    }
  }
}

TEST(QrFactorUnblocked, MatchesDgeqr2) {
  uint64_t seed = 4000;
  for (Shape s : {Shape{1, 1}, Shape{6, 4}, Shape{4, 6}, Shape{30, 30}, Shape{50, 17}}) {
    SCOPED_TRACE(testing::Message() << s.m << "x" << s.n);
    const rstest::Mat a = rstest::random_matrix(s.m, s.n, ++seed);
    const int32_t mn = s.m < s.n ? s.m : s.n;
    GuardedMat g = GuardedMat(a);
    // A reflector is applied to the columns on its right, at most n - 1 of them, with one double
    // for each. For 1 by 1 the workspace is empty.
    GuardedVec tau(mn, rstest::kGuard), work(s.n - 1, rstest::kGuard);
    rs::qr_factor_unblocked(s.m, s.n, g.data(), g.ld, tau.data(), work.data());
    rstest::Mat ref = a;
    std::vector<double> tau_ref(mn);
    qrtest::lapack::geqr2(s.m, s.n, ref.data(), ref.ld, tau_ref.data());
    EXPECT_LE(qrtest::max_diff(g, ref, s.m, s.n), 1e-14);
    for (int32_t i = 0; i < mn; ++i) EXPECT_NEAR(tau[i], tau_ref[i], 1e-14);
    EXPECT_TRUE(g.guards_intact());
    EXPECT_TRUE(work.guards_intact());
  }
}

}  // namespace
