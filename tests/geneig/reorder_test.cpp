// Swapping, moving and reordering Schur blocks: against dlaexc, dtrexc and
// dtrsen on Schur forms from dgees (block structure exact, entries and the
// similarity to rounding), refused swaps leaving T and Q bit-identical,
// and the hand-made edge cases.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "common/constants.h"
#include "common/status.h"
#include "geneig/geneig_schur_reorder.h"
#include "geneig/geneig_schur_swap.h"
#include "support/general_matrices.h"
#include "support/lapack_geneig2_oracle.h"
#include "support/lapack_geneig_oracle.h"

namespace {

using geneigtest::at;
using geneigtest::Dense;
constexpr double kEps = std::numeric_limits<double>::epsilon();
bool same_bits(const Dense& a, const Dense& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (rs::to_bits(a[i]) != rs::to_bits(b[i])) return false;
  return true;
}

struct Schur {
  int n;
  Dense a, t, q;
};

// A random matrix (entries scaled by 10^grade along the diagonal when
// graded) and its real Schur form from dgees.
Schur schur_of(int n, uint64_t seed, double grade = 0) {
  Schur s{n,
          grade == 0 ? geneigtest::random_dense(n, seed) : geneigtest::graded(n, grade, seed),
          {},
          {}};
  s.t = s.a;
  s.q.assign(static_cast<size_t>(n) * n, 0.0);
  std::vector<double> wr(n), wi(n);
  EXPECT_EQ(geneigtest::lapack::gees(n, s.t.data(), n, wr.data(), wi.data(), s.q.data(), n), 0);
  return s;
}

// First rows of the diagonal blocks of T.
std::vector<int> block_starts(int n, const Dense& t) {
  std::vector<int> starts;
  for (int k = 0; k < n;) {
    starts.push_back(k);
    k += (k + 1 < n && at(t, n, k + 1, k) != 0) ? 2 : 1;
  }
  return starts;
}
int block_size(int n, const Dense& t, int k) {
  return (k + 1 < n && at(t, n, k + 1, k) != 0) ? 2 : 1;
}

// || Q T Q' - A ||_max / (n eps ||A||_max)
double similarity_error(int n, const Dense& a, const Dense& t, const Dense& q) {
  double worst = 0, anorm = geneigtest::max_abs(n, a.data(), n);
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) {
      double s = 0;
      for (int k = 0; k < n; ++k)
        for (int l = 0; l < n; ++l) s += at(q, n, i, k) * at(t, n, k, l) * at(q, n, j, l);
      worst = std::max(worst, std::fabs(s - at(a, n, i, j)));
    }
  return worst / (n * kEps * anorm);
}

// T quasi-triangular with standardised 2 by 2 blocks.
void expect_standard_schur(int n, const Dense& t) {
  for (int j = 0; j < n; ++j)
    for (int i = j + 2; i < n; ++i) EXPECT_EQ(at(t, n, i, j), 0.0) << i << "," << j;
  for (int k = 0; k + 1 < n; ++k) {
    if (at(t, n, k + 1, k) == 0) continue;
    EXPECT_EQ(at(t, n, k, k), at(t, n, k + 1, k + 1));
    EXPECT_LT(at(t, n, k, k + 1) * at(t, n, k + 1, k), 0.0);
    if (k + 2 < n) {
      EXPECT_EQ(at(t, n, k + 2, k + 1), 0.0);
    }
    ++k;
  }
}

// The rotation that exchanges two real eigenvalues is fixed up to its
// sign (ours takes r >= 0, LAPACK's the sign of f): flips columns of Q and
// the matching rows and columns of T so that each column of Q has the
// sign of the oracle's at its largest entry.
void align_signs(int n, Dense& t, Dense& q, const Dense& q_ref) {
  for (int j = 0; j < n; ++j) {
    int imax = 0;
    for (int i = 0; i < n; ++i)
      if (std::fabs(at(q_ref, n, i, j)) > std::fabs(at(q_ref, n, imax, j))) imax = i;
    if ((at(q, n, imax, j) < 0) == (at(q_ref, n, imax, j) < 0)) continue;
    for (int i = 0; i < n; ++i) {
      at(q, n, i, j) = -at(q, n, i, j);
      at(t, n, i, j) = -at(t, n, i, j);
      at(t, n, j, i) = -at(t, n, j, i);
    }
  }
}

void expect_close(int n, const Dense& x, const Dense& y, double tol) {
  for (int j = 0; j < n; ++j)
    for (int i = 0; i < n; ++i) EXPECT_NEAR(at(x, n, i, j), at(y, n, i, j), tol) << i << "," << j;
}

// Every adjacent block pair of several Schur forms, swapped by us and by
// dlaexc: same status, same block structure, entries to rounding.
TEST(GeneigSchurSwap, AdjacentPairsAgainstDlaexc) {
  int kinds[4] = {0, 0, 0, 0};
  for (uint64_t seed = 1; seed <= 12; ++seed) {
    const int n = 9 + static_cast<int>(seed % 4);
    const Schur s = schur_of(n, seed, seed % 3 == 0 ? 4.0 : 0.0);
    const std::vector<int> starts = block_starts(n, s.t);
    for (size_t b = 0; b + 1 < starts.size(); ++b) {
      const int j1 = starts[b];
      const int nb1 = block_size(n, s.t, j1), nb2 = block_size(n, s.t, starts[b + 1]);
      SCOPED_TRACE(testing::Message()
                   << "seed " << seed << " j1 " << j1 << " " << nb1 << "x" << nb2);
      Dense t = s.t, q = s.q, tl = s.t, ql = s.q;
      const int32_t st = rs::geneig_schur_swap_blocks(n, t.data(), n, q.data(), n, j1, nb1, nb2);
      const int info = geneigtest::lapack::laexc(n, tl.data(), n, ql.data(), n, j1 + 1, nb1, nb2);
      ASSERT_EQ(st, info == 0 ? rs::kStatusOk : rs::kStatusSwapRejected);
      ASSERT_EQ(st, rs::kStatusOk);
      kinds[(nb1 - 1) * 2 + (nb2 - 1)]++;
      expect_standard_schur(n, t);
      EXPECT_EQ(block_size(n, t, j1), nb2);
      EXPECT_EQ(block_size(n, t, j1 + nb2), nb1);
      for (int k = 0; k + 1 < n; ++k) EXPECT_EQ(at(t, n, k + 1, k) == 0, at(tl, n, k + 1, k) == 0);
      const double scale = geneigtest::max_abs(n, s.t.data(), n);
      align_signs(n, t, q, ql);
      expect_close(n, t, tl, 1e3 * kEps * scale);
      expect_close(n, q, ql, 1e3 * kEps);
      EXPECT_LT(similarity_error(n, s.a, t, q), 10.0);
    }
  }
  for (int k = 0; k < 4; ++k) EXPECT_GT(kinds[k], 0) << "kind " << k;
}

// Two 2 by 2 blocks with nearly equal eigenvalues and very unequal
// off-diagonal entries: the swap would not be block triangular to working
// accuracy and is refused, by dlaexc as well; T and Q keep every bit.
TEST(GeneigSchurSwap, RefusedSwapLeavesEverythingUnchanged) {
  const int n = 4;
  const double rows[][4][4] = {
      {{0.063645685592060408, 0.0001490507754617406, 4.5199400420795719, 4.9515611906201116},
       {-3061586.4333613017, 0.063645685592060408, 3.1043775452003164, 2.2051459087508869},
       {0, 0, 0.064986944870445373, 0.00014444249110812311},
       {0, 0, -3165114.9254562282, 0.064986944870445373}},
      {{0.16671406212966033, 0.0059367949895020476, -26.264013691937894, -24.218820776723163},
       {-8.4727637912171522e-05, 0.16671406212966033, -34.038070786625831, 4.8837694809349932},
       {0, 0, 0.16668108531413534, 25543.034005959074},
       {0, 0, -1.9691990512426367e-11, 0.16668108531413534}},
  };
  for (const auto& r : rows) {
    Dense t(static_cast<size_t>(n) * n), q(static_cast<size_t>(n) * n, 0.0);
    for (int i = 0; i < n; ++i) {
      for (int j = 0; j < n; ++j) at(t, n, i, j) = r[i][j];
      at(q, n, i, i) = 1.0;
    }
    Dense tl = t, ql = q;
    const Dense t0 = t, q0 = q;
    EXPECT_EQ(geneigtest::lapack::laexc(n, tl.data(), n, ql.data(), n, 1, 2, 2), 1);
    EXPECT_EQ(rs::geneig_schur_swap_blocks(n, t.data(), n, q.data(), n, 0, 2, 2),
              rs::kStatusSwapRejected);
    EXPECT_TRUE(same_bits(t, t0));
    EXPECT_TRUE(same_bits(q, q0));
    // Moving the block stops where it is and reports that row.
    int32_t ilst = 0;
    EXPECT_EQ(rs::geneig_schur_move_block(n, t.data(), n, q.data(), n, 2, &ilst, 2),
              rs::kStatusSwapRejected);
    EXPECT_EQ(ilst, 2);
    EXPECT_TRUE(same_bits(t, t0));
    EXPECT_TRUE(same_bits(q, q0));
  }
}

TEST(GeneigSchurSwap, EqualRealEigenvaluesWithoutCoupling) {
  const int n = 3;
  Dense t = {2, 0, 0, 0, 2, 0, 5, 7, 3};  // T(0,1) = 0, T(0,0) = T(1,1)
  Dense q = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  const Dense t0 = t, q0 = q;
  EXPECT_EQ(rs::geneig_schur_swap_blocks(n, t.data(), n, q.data(), n, 0, 1, 1), rs::kStatusOk);
  EXPECT_TRUE(same_bits(t, t0));
  EXPECT_TRUE(same_bits(q, q0));
}

// The whole matrix as the two blocks (j1 = 0, j1 + nd = n), every kind.
TEST(GeneigSchurSwap, BlocksFillTheMatrix) {
  for (int kind = 0; kind < 4; ++kind) {
    const int nb1 = 1 + kind / 2, nb2 = 1 + kind % 2, n = nb1 + nb2;
    SCOPED_TRACE(kind);
    Dense t(static_cast<size_t>(n) * n, 0.0);
    for (int j = 0; j < n; ++j)
      for (int i = 0; i <= j; ++i) at(t, n, i, j) = 1.0 + i + 0.5 * j;
    at(t, n, 0, 0) = -1.0;
    if (nb1 == 2) {
      at(t, n, 1, 1) = -1.0;
      at(t, n, 1, 0) = -0.75;
    }
    if (nb2 == 2) {
      at(t, n, nb1, nb1) = 2.0;
      at(t, n, nb1 + 1, nb1 + 1) = 2.0;
      at(t, n, nb1 + 1, nb1) = -0.5;
    } else {
      at(t, n, nb1, nb1) = 2.0;
    }
    Dense q(static_cast<size_t>(n) * n, 0.0);
    for (int i = 0; i < n; ++i) at(q, n, i, i) = 1.0;
    const Dense a = t;
    ASSERT_EQ(rs::geneig_schur_swap_blocks(n, t.data(), n, q.data(), n, 0, nb1, nb2),
              rs::kStatusOk);
    expect_standard_schur(n, t);
    EXPECT_NEAR(at(t, n, 0, 0), 2.0, 8 * kEps);
    EXPECT_NEAR(at(t, n, n - 1, n - 1), -1.0, 8 * kEps);
    EXPECT_LT(similarity_error(n, a, t, q), 10.0);
  }
}

// Moves over whole Schur forms against dtrexc: status, final row, block
// structure and entries.
TEST(GeneigSchurMove, MovesAgainstDtrexc) {
  int adjusted = 0;
  for (uint64_t seed = 20; seed < 28; ++seed) {
    const int n = 12;
    const Schur s = schur_of(n, seed);
    const std::vector<int> starts = block_starts(n, s.t);
    for (int from : starts) {
      for (int to : starts) {
        if (from == to) continue;
        SCOPED_TRACE(testing::Message() << "seed " << seed << " " << from << " -> " << to);
        Dense t = s.t, q = s.q, tl = s.t, ql = s.q;
        int32_t ilst = to;
        const int32_t st = rs::geneig_schur_move_block(n, t.data(), n, q.data(), n, from, &ilst,
                                                       block_size(n, s.t, from));
        int ifst_l = from + 1, ilst_l = to + 1;
        const int info = geneigtest::lapack::trexc(n, tl.data(), n, ql.data(), n, &ifst_l, &ilst_l);
        ASSERT_EQ(st, info == 0 ? rs::kStatusOk : rs::kStatusSwapRejected);
        EXPECT_EQ(ilst, ilst_l - 1);
        adjusted += ilst != to;
        for (int k = 0; k + 1 < n; ++k)
          EXPECT_EQ(at(t, n, k + 1, k) == 0, at(tl, n, k + 1, k) == 0) << k;
        const double scale = geneigtest::max_abs(n, s.t.data(), n);
        align_signs(n, t, q, ql);
        expect_close(n, t, tl, 1e4 * kEps * scale);
        expect_close(n, q, ql, 1e4 * kEps);
      }
    }
  }
  EXPECT_GT(adjusted, 0);
}

// A 2 by 2 block onto a 1 by 1 target ends one row higher, a 1 by 1 block
// onto a 2 by 2 target one row lower.
TEST(GeneigSchurMove, TargetAdjustmentMovingDown) {
  const int n = 5;
  Dense base(static_cast<size_t>(n) * n, 0.0);
  for (int j = 0; j < n; ++j)
    for (int i = 0; i <= j; ++i) at(base, n, i, j) = 0.2 * (i + 1) + 0.1 * j;
  struct Row {
    int pair_at;  // first row of the 2 by 2 block
    int ifst, ilst, nbf, ilst_out;
  };
  const Row rows[] = {
      {0, 0, 4, 2, 3},  // 2x2 at 0 onto the 1x1 at 4
      {3, 0, 3, 1, 4},  // 1x1 at 0 onto the 2x2 at 3
  };
  for (const Row& r : rows) {
    Dense t = base;
    for (int k = 0; k < n; ++k) at(t, n, k, k) = 1.0 + k;
    at(t, n, r.pair_at, r.pair_at) = at(t, n, r.pair_at + 1, r.pair_at + 1) = -2.0;
    at(t, n, r.pair_at, r.pair_at + 1) = 1.5;
    at(t, n, r.pair_at + 1, r.pair_at) = -0.75;
    Dense q(static_cast<size_t>(n) * n, 0.0);
    for (int i = 0; i < n; ++i) at(q, n, i, i) = 1.0;
    const Dense a = t;
    int32_t ilst = r.ilst;
    ASSERT_EQ(rs::geneig_schur_move_block(n, t.data(), n, q.data(), n, r.ifst, &ilst, r.nbf),
              rs::kStatusOk);
    EXPECT_EQ(ilst, r.ilst_out);
    EXPECT_EQ(block_size(n, t, ilst), r.nbf);
    expect_standard_schur(n, t);
    EXPECT_LT(similarity_error(n, a, t, q), 10.0);
  }
}

// A 2 by 2 block with nearly real eigenvalues that splits into two real
// ones on the way continues as a pair of 1 by 1 blocks.
TEST(GeneigSchurMove, SplittingBlockArrivesAsTwoReals) {
  const int n = 5;
  int splits = 0;
  for (double c : {-1e-17, -1e-16, -3e-16, -1e-15}) {
    Dense t(static_cast<size_t>(n) * n, 0.0);
    for (int j = 0; j < n; ++j)
      for (int i = 0; i <= j; ++i) at(t, n, i, j) = 0.7 + 0.3 * i - 0.2 * j;
    for (int k = 0; k < n; ++k) at(t, n, k, k) = 3.0 + k;
    at(t, n, 0, 0) = at(t, n, 1, 1) = 0.5;
    at(t, n, 0, 1) = 1.0;
    at(t, n, 1, 0) = c;
    Dense q(static_cast<size_t>(n) * n, 0.0);
    for (int i = 0; i < n; ++i) at(q, n, i, i) = 1.0;
    Dense tl = t, ql = q;
    const Dense a = t;
    int32_t ilst = 3;
    const int32_t st = rs::geneig_schur_move_block(n, t.data(), n, q.data(), n, 0, &ilst, 2);
    int ifst_l = 1, ilst_l = 4;
    const int info = geneigtest::lapack::trexc(n, tl.data(), n, ql.data(), n, &ifst_l, &ilst_l);
    EXPECT_EQ(st == rs::kStatusOk, info == 0);
    EXPECT_EQ(ilst, ilst_l - 1);
    if (at(t, n, ilst + 1, ilst) == 0) ++splits;
    EXPECT_LT(similarity_error(n, a, t, q), 10.0);
  }
  EXPECT_GT(splits, 0);
}

// Reordering against dtrsen (job 'N'): T, Q and the recomputed eigenvalues.
TEST(GeneigSchurReorder, SelectionsAgainstDtrsen) {
  for (uint64_t seed = 40; seed < 46; ++seed) {
    const int n = 11;
    const Schur s = schur_of(n, seed);
    for (int pattern = 0; pattern < 4; ++pattern) {
      SCOPED_TRACE(testing::Message() << "seed " << seed << " pattern " << pattern);
      std::vector<int32_t> sel(n);
      for (int k = 0; k < n; ++k) {
        switch (pattern) {
          case 0:
            sel[k] = 0;
            break;  // nothing: values only
          case 1:
            sel[k] = k % 3 == 2;
            break;
          case 2:
            sel[k] = (k * 7 + static_cast<int>(seed)) % 4 == 0 ? 1 : 0;
            break;
          default:
            sel[k] = k >= n / 2;
            break;
        }
      }
      Dense t = s.t, q = s.q, tl = s.t, ql = s.q;
      std::vector<double> wr(n, -7), wi(n, -7), wrl(n), wil(n);
      const int32_t st =
          rs::geneig_schur_reorder(sel.data(), n, t.data(), n, q.data(), n, wr.data(), wi.data());
      std::vector<int> sel_l(sel.begin(), sel.end());
      int m = 0;
      const int info = geneigtest::lapack::trsen(sel_l.data(), n, tl.data(), n, ql.data(), n,
                                                 wrl.data(), wil.data(), &m);
      ASSERT_EQ(info, 0);
      ASSERT_EQ(st, rs::kStatusOk);
      const double scale = geneigtest::max_abs(n, s.t.data(), n);
      EXPECT_LT(similarity_error(n, s.a, t, q), 50.0);
      align_signs(n, t, q, ql);
      expect_close(n, t, tl, 1e4 * kEps * scale);
      expect_close(n, q, ql, 1e4 * kEps);
      for (int k = 0; k < n; ++k) {
        EXPECT_NEAR(wr[k], wrl[k], 1e4 * kEps * scale);
        EXPECT_NEAR(wi[k], wil[k], 1e4 * kEps * scale);
        EXPECT_EQ(wi[k] == 0, wil[k] == 0);
      }
      EXPECT_LT(similarity_error(n, s.a, t, q), 50.0);
    }
  }
}

// select = 2 picks the first row of a 2 by 2 block but not a 1 by 1 block;
// n = 1 only recomputes the eigenvalue.
TEST(GeneigSchurReorder, SelectFlagsAndOrderOne) {
  {
    const int n = 3;
    // 1 by 1 at 0 (value 4), pair at 1 (1 +- i)
    Dense t = {4, 0, 0, 0.5, 1, -1, 0.25, 1, 1};
    Dense q = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    std::vector<double> wr(n), wi(n);
    std::vector<int32_t> sel = {2, 0, 0};
    const Dense t0 = t;
    ASSERT_EQ(
        rs::geneig_schur_reorder(sel.data(), n, t.data(), n, q.data(), n, wr.data(), wi.data()),
        rs::kStatusOk);
    EXPECT_TRUE(same_bits(t, t0));
    EXPECT_EQ(wr[0], 4.0);
    sel = {0, 2, 0};
    ASSERT_EQ(
        rs::geneig_schur_reorder(sel.data(), n, t.data(), n, q.data(), n, wr.data(), wi.data()),
        rs::kStatusOk);
    EXPECT_NEAR(wr[0], 1.0, 8 * kEps);
    EXPECT_NEAR(wi[0], 1.0, 8 * kEps);
    EXPECT_EQ(wi[1], -wi[0]);
    EXPECT_NEAR(wr[2], 4.0, 8 * kEps);
    EXPECT_EQ(wi[2], 0.0);
  }
  {
    Dense t = {-3.5}, q = {1};
    double wr = 0, wi = 9;
    int32_t sel = 1;
    ASSERT_EQ(rs::geneig_schur_reorder(&sel, 1, t.data(), 1, q.data(), 1, &wr, &wi), rs::kStatusOk);
    EXPECT_EQ(wr, -3.5);
    EXPECT_EQ(wi, 0.0);
  }
}

// A refused swap stops the reordering with its status; wr, wi untouched.
TEST(GeneigSchurReorder, RefusedSwapStops) {
  const int n = 4;
  const double r[4][4] = {
      {0.063645685592060408, 0.0001490507754617406, 4.5199400420795719, 4.9515611906201116},
      {-3061586.4333613017, 0.063645685592060408, 3.1043775452003164, 2.2051459087508869},
      {0, 0, 0.064986944870445373, 0.00014444249110812311},
      {0, 0, -3165114.9254562282, 0.064986944870445373}};
  Dense t(static_cast<size_t>(n) * n), q(static_cast<size_t>(n) * n, 0.0);
  for (int i = 0; i < n; ++i) {
    for (int j = 0; j < n; ++j) at(t, n, i, j) = r[i][j];
    at(q, n, i, i) = 1.0;
  }
  std::vector<double> wr(n, -7), wi(n, -7);
  std::vector<int32_t> sel = {0, 0, 1, 0};
  EXPECT_EQ(rs::geneig_schur_reorder(sel.data(), n, t.data(), n, q.data(), n, wr.data(), wi.data()),
            rs::kStatusSwapRejected);
  for (int k = 0; k < n; ++k) EXPECT_EQ(wr[k], -7.0);
}

}  // namespace
