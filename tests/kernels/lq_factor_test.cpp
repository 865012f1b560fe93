// Householder LQ: lq_factor against dgelqf, lq_factor_with_t against
// dgelqt, lq_min_norm_solve against dgels (m < n), with guard zones around
// every array and workspaces sized exactly by their formulas.
#include "kernels/lq_factor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "support/guarded.h"
#include "support/lapack_lq_oracle.h"

namespace {

using rstest::GuardedMat;
using rstest::GuardedVec;
using rstest::kEps;
using rstest::Mat;

// Shape of one factorisation and the row, if any, that make_input clears. A zero_row must be below
// m, and any negative value skips the clearing.
struct FCase {
  int32_t m, n;
  int32_t zero_row;  // a row set to zero before factoring (-1: none)
};

Mat make_input(const FCase& c, uint64_t seed) {
  Mat a = rstest::random_matrix(c.m, c.n, seed);
  if (c.zero_row >= 0)
    for (int32_t j = 0; j < c.n; ++j) a(c.zero_row, j) = 0.0;
  return a;
}

// Factors through ours with exact workspace and compares with dgelqf; the
// residual uses the Q that dorglq builds from our reflectors.
void check_factor(const FCase& c, uint64_t seed, bool residual) {
  // There are min(m, n) reflectors, so tau has k entries, and for m > n the rows from k on hold
  // only entries of L.
  const int32_t k = std::min(c.m, c.n);
  const Mat a0 = make_input(c, seed);
  GuardedMat a(a0);
  GuardedVec tau(static_cast<size_t>(k));
  GuardedVec work(static_cast<size_t>(rs::lq_factor_work(c.m, c.n)));
  rs::lq_factor(c.m, c.n, a.data(), a.ld, tau.data(), work.data());
  EXPECT_TRUE(a.guards_intact());
  EXPECT_TRUE(tau.guards_intact());
  EXPECT_TRUE(work.guards_intact());
  // The 0 by 5 and 5 by 0 cases end here. With no reflectors to make, the call must change neither
  // the matrix nor the workspace, and there is nothing to pass to the reference routines.
  if (k == 0) {
    EXPECT_TRUE(rstest::same_bits(a, GuardedMat(a0)));
    EXPECT_TRUE(work.untouched());
    return;
  }

  Mat ref = a0;
  std::vector<double> tref(static_cast<size_t>(k));
  ASSERT_EQ(lqtest::lapack_gelqf(c.m, c.n, ref.data(), ref.ld, tref.data()), 0);
  // For 250 by 100 this is 16000 kEps. Entries of L grow with the input, so the matrix check
  // scales by the largest entry of a0; tau is 0 or between 1 and 2 whatever the scale of A, so its
  // check stays absolute.
  const double tol = 64.0 * std::max(c.m, c.n) * kEps;
  EXPECT_LE(lqtest::max_diff(a, ref, c.m, c.n), tol * std::max(1.0, rstest::max_abs(a0)));
  for (int32_t i = 0; i < k; ++i)
    EXPECT_NEAR(tau[static_cast<size_t>(i)], tref[static_cast<size_t>(i)], tol);
  // Reflectors act from the right and only combine columns, so a zero row is still exactly zero
  // when its turn comes and its reflector is the identity. That is why tau is compared for
  // equality and not within tol. The bound by k keeps the index inside tau.
  if (c.zero_row >= 0 && c.zero_row < k) {
    EXPECT_EQ(tau[static_cast<size_t>(c.zero_row)], 0.0);
  }

  if (residual) {
    // dorglq overwrites its input with Q, so it gets a copy of the k reflector rows; a itself must
    // survive because the residual still takes L from it.
    Mat q(k, c.n);
    for (int32_t j = 0; j < c.n; ++j)
      for (int32_t i = 0; i < k; ++i) q(i, j) = a(i, j);
    ASSERT_EQ(lqtest::lapack_orglq(k, c.n, k, q.data(), q.ld, tau.data()), 0);
    EXPECT_LE(lqtest::lq_residual(a0, a.mat(), q), 30.0);
  }
}

TEST(LqFactor, MatchesGelqfAcrossShapes) {
  // The cleared row is the last one in 8 by 20, 40 by 60 and 37 by 37, and an inner one in 60 by
  // 40 and 97 by 130, where later rows must still factor correctly after an identity reflector.
  const FCase cases[] = {
      {0, 5, -1},   {5, 0, -1},   {1, 1, -1},   {1, 7, -1},     {7, 1, -1},     {2, 2, -1},
      {3, 3, -1},   {4, 9, -1},   {5, 9, -1},   {12, 30, -1},   {9, 4, -1},     {33, 70, -1},
      {70, 33, -1}, {32, 32, -1}, {64, 64, -1}, {100, 250, -1}, {250, 100, -1}, {8, 20, 7},
      {40, 60, 39}, {60, 40, 10}, {37, 37, 36}, {97, 130, 50},
  };
  uint64_t seed = 1;
  for (const auto& c : cases) {
    SCOPED_TRACE("m=" + std::to_string(c.m) + " n=" + std::to_string(c.n) +
                 " zero_row=" + std::to_string(c.zero_row));
    check_factor(c, seed++, true);
  }
}

// k = 512 takes panels of 32, 513 panels of 64 (few rows below the last
// panel for m > n, none for m < n).
TEST(LqFactor, BlockSizeCrossoverAt512) {
  // 512 rows split into 16 full panels of 32, while 513 split into 8 panels of 64 and a last panel
  // of a single row. In 540 by 513 k is again 513, which leaves 27 rows below that last panel.
  const FCase cases[] = {{512, 530, -1}, {513, 530, -1}, {540, 513, -1}};
  uint64_t seed = 40;
  for (const auto& c : cases) {
    SCOPED_TRACE("m=" + std::to_string(c.m) + " n=" + std::to_string(c.n));
    check_factor(c, seed++, true);
  }
}

// mb is the number of rows per block. Only the lq_factor_with_t test reads it; the panel test
// factors all m rows as one block.
struct TCase {
  int32_t m, n, mb;
};

TEST(LqFactorWithT, MatchesGelqt) {
  const TCase cases[] = {
      {1, 1, 1},   {1, 6, 1},   {5, 9, 5},    {12, 20, 12},  {13, 13, 13},
      {30, 40, 8}, {40, 30, 7}, {20, 20, 32}, {70, 50, 16},  {50, 70, 50},
      {9, 4, 2},   {0, 4, 3},   {33, 90, 33}, {100, 64, 64},
  };
  uint64_t seed = 200;
  for (const auto& c : cases) {
    SCOPED_TRACE("m=" + std::to_string(c.m) + " n=" + std::to_string(c.n) +
                 " mb=" + std::to_string(c.mb));
    const int32_t k = std::min(c.m, c.n);
    const Mat a0 = rstest::random_matrix(c.m, c.n, seed++);
    GuardedMat a(a0);
    GuardedMat t(c.mb, k, 0);  // leading dimension mb, as the layout fixes
    // Each block of ib rows is applied to the rows below it and needs ib times that many doubles;
    // the largest need sets the length. For 30 by 40 with mb = 8 the blocks need 8 * 22 = 176, 8 *
    // 14 = 112 and 8 * 6 = 48, and the last block of 6 has no rows below, so wlen is 176.
    size_t wlen = 0;
    for (int32_t i = 0; i < k; i += c.mb) {
      const int32_t ib = std::min(k - i, c.mb);
      if (i + ib < c.m)
        wlen = std::max(wlen, static_cast<size_t>(ib) * static_cast<size_t>(c.m - i - ib));
    }
    GuardedVec work(wlen);
    rs::lq_factor_with_t(c.m, c.n, c.mb, a.data(), a.ld, t.data(), work.data());
    EXPECT_TRUE(a.guards_intact());
    EXPECT_TRUE(t.guards_intact());
    EXPECT_TRUE(work.guards_intact());
    // One block covers every row, as in 5 by 9 with mb = 5 or 20 by 20 with mb = 32, so there is
    // nothing to update and work must not be written.
    if (wlen == 0) {
      EXPECT_TRUE(work.untouched());
    }
    // dgelqt rejects a block size of 0, which min(mb, k) would give here.
    if (k == 0) continue;

    Mat ref = a0;
    // tref keeps mb rows even when the block size passed is cut to k. For 20 by 20 with mb = 32
    // both T arrays have 32 rows, with the 20 by 20 triangle at the top.
    Mat tref(c.mb, k);
    // dgelqt takes at most min(m, n) rows per block; one block either way.
    ASSERT_EQ(
        lqtest::lapack_gelqt(c.m, c.n, std::min(c.mb, k), ref.data(), ref.ld, tref.data(), tref.ld),
        0);
    const double tol = 64.0 * std::max(c.m, c.n) * kEps;
    EXPECT_LE(lqtest::max_diff(a, ref, c.m, c.n), tol);
    // Each block stores its own upper triangle from row 0 of T, in the columns of its reflectors.
    // For 30 by 40 with mb = 8 the last block has i = 24 and ib = 6, so it fills columns 24 to 29.
    // Entries below the diagonal are not compared.
    for (int32_t i = 0; i < k; i += c.mb) {
      const int32_t ib = std::min(k - i, c.mb);
      for (int32_t j = 0; j < ib; ++j)
        for (int32_t r = 0; r <= j; ++r)
          EXPECT_NEAR(t(r, i + j), tref(r, i + j), tol * std::max(1.0, std::fabs(tref(r, i + j))))
              << "block " << i << " T(" << r << "," << j << ")";
    }
  }
}

// One panel straight through the recursive kernel: the splits 4 + 1 and
// 8 + 4, with flag 1 the full T as dgelqt (one block) gives it, with flag 0
// the same factorisation and taus.
TEST(LqPanelRecursive, SplitsAndFlag) {
  const TCase cases[] = {{5, 5, 5}, {5, 11, 5}, {12, 12, 12}, {12, 31, 12}, {21, 40, 21}};
  uint64_t seed = 300;
  for (const auto& c : cases) {
    for (int32_t flag : {1, 0}) {
      SCOPED_TRACE("m=" + std::to_string(c.m) + " n=" + std::to_string(c.n) +
                   " flag=" + std::to_string(flag));
      const Mat a0 = rstest::random_matrix(c.m, c.n, seed);
      GuardedMat a(a0);
      // Unlike lq_factor_with_t, this kernel takes the leading dimension of T, so T is stored here
      // with a gap between columns.
      GuardedMat t(c.m, c.m, 2);
      rs::lq_panel_recursive(c.m, c.n, flag, a.data(), a.ld, t.data(), t.ld);
      Mat ref = a0;
      Mat tref(c.m, c.m);
      ASSERT_EQ(lqtest::lapack_gelqt(c.m, c.n, c.m, ref.data(), ref.ld, tref.data(), tref.ld), 0);
      const double tol = 64.0 * c.n * kEps;
      EXPECT_LE(lqtest::max_diff(a, ref, c.m, c.n), tol);
      // The diagonal of T holds the taus, which both flags must deliver. The entries above it are
      // compared only for flag 1.
      for (int32_t j = 0; j < c.m; ++j)
        for (int32_t r = 0; r <= j; ++r)
          if (flag == 1 || r == j) {
            EXPECT_NEAR(t(r, j), tref(r, j), tol) << r << "," << j;
          }
      EXPECT_TRUE(a.guards_intact());
      EXPECT_TRUE(t.guards_intact());
    }
    // The seed moves on only after both flags, so they factor the same matrix.
    ++seed;
  }
}

struct SCase {
  int32_t m, n, nrhs;
};

TEST(LqMinNormSolve, MatchesGelsForUnderdeterminedSystems) {
  // Row counts 63/64 and 320/321 straddle the crossovers of applying Q. 20 by 20 has no rows to
  // zero-fill, and 6 by 9 has no right-hand side at all.
  const SCase cases[] = {
      {1, 4, 1},     {3, 7, 2},     {20, 20, 2},   {63, 80, 3}, {64, 80, 3},
      {100, 130, 2}, {320, 330, 2}, {321, 340, 2}, {6, 9, 0},
  };
  uint64_t seed = 400;
  for (const auto& c : cases) {
    SCOPED_TRACE("m=" + std::to_string(c.m) + " n=" + std::to_string(c.n) +
                 " nrhs=" + std::to_string(c.nrhs));
    const Mat a0 = rstest::random_matrix(c.m, c.n, seed++);
    const Mat b0 = rstest::random_matrix(c.m, c.nrhs, seed++);
    GuardedMat a(a0);
    std::vector<double> tau(static_cast<size_t>(c.m));
    // 32 rows per panel are enough because m stays at or below 321, short of the 513 at which
    // panels grow to 64.
    std::vector<double> fw(static_cast<size_t>(32 * c.m));
    rs::lq_factor(c.m, c.n, a.data(), a.ld, tau.data(), fw.data());
    const GuardedMat factored = a;

    // B needs n rows, not m: it brings in m rows of right-hand side and returns n rows of
    // solution.
    GuardedMat b(c.n, c.nrhs);
    for (int32_t j = 0; j < c.nrhs; ++j)
      for (int32_t i = 0; i < c.m; ++i) b(i, j) = b0(i, j);
    // For 3 by 7 these are rows 3 to 6. The result must not depend on what they held on entry.
    for (int32_t j = 0; j < c.nrhs; ++j)
      for (int32_t i = c.m; i < c.n; ++i) b(i, j) = rstest::kPoison;  // overwritten with zeros
    GuardedVec work(static_cast<size_t>(rs::lq_min_norm_solve_work(c.m, c.nrhs)));
    EXPECT_EQ(rs::lq_min_norm_solve(c.m, c.n, a.data(), a.ld, tau.data(), c.nrhs, b.data(), b.ld,
                                    work.data()),
              0);
    EXPECT_TRUE(rstest::same_bits(a, factored)) << "A must come back bit for bit";
    EXPECT_TRUE(b.guards_intact());
    EXPECT_TRUE(work.guards_intact());

    Mat ra = a0;
    Mat rb(c.n, c.nrhs);
    for (int32_t j = 0; j < c.nrhs; ++j)
      for (int32_t i = 0; i < c.m; ++i) rb(i, j) = b0(i, j);
    ASSERT_EQ(lqtest::lapack_gels(c.m, c.n, c.nrhs, ra.data(), ra.ld, rb.data(), rb.ld), 0);
    // The error of a solution grows with its size and with the conditioning of L, so the bound is
    // looser than the one for the factors and scales with the largest entry of the reference.
    const double scale = std::max(1.0, rstest::max_abs(rb));
    EXPECT_LE(lqtest::max_diff(b, rb, c.n, c.nrhs), 1e3 * c.n * kEps * scale);
  }
}

// An exactly zero L(i, i) (here from a zero row of A) gives status 5 and
// leaves A, B and the workspace untouched; dgels reports the same pivot.
TEST(LqMinNormSolve, ZeroDiagonalReturns5AndTouchesNothing) {
  for (const SCase& c : {SCase{6, 10, 2}, SCase{70, 90, 2}}) {
    SCOPED_TRACE("m=" + std::to_string(c.m));
    const int32_t zero = c.m / 2;
    Mat a0 = rstest::random_matrix(c.m, c.n, 900 + c.m);
    for (int32_t j = 0; j < c.n; ++j) a0(zero, j) = 0.0;
    GuardedMat a(a0);
    std::vector<double> tau(static_cast<size_t>(c.m));
    std::vector<double> fw(static_cast<size_t>(32 * c.m));
    rs::lq_factor(c.m, c.n, a.data(), a.ld, tau.data(), fw.data());
    // The status test relies on an exact zero, not a small pivot; the cleared row stays zero
    // through every reflector applied to it.
    ASSERT_EQ(a(zero, zero), 0.0);

    GuardedMat b(rstest::random_matrix(c.n, c.nrhs, 901));
    const GuardedMat a_before = a, b_before = b;
    GuardedVec work(static_cast<size_t>(rs::lq_min_norm_solve_work(c.m, c.nrhs)));
    EXPECT_EQ(rs::lq_min_norm_solve(c.m, c.n, a.data(), a.ld, tau.data(), c.nrhs, b.data(), b.ld,
                                    work.data()),
              5);
    EXPECT_TRUE(rstest::same_bits(a, a_before));
    EXPECT_TRUE(rstest::same_bits(b, b_before));
    // Untouched work and B together show that the diagonal is checked before any solving starts.
    EXPECT_TRUE(work.untouched());
    EXPECT_TRUE(work.guards_intact());

    Mat ra = a0;
    // The same seed rebuilds the B given to our solver.
    Mat rb = rstest::random_matrix(c.n, c.nrhs, 901);
    // dgels counts the zero pivot from 1: for m = 6 the cleared row is 3 and it returns 4, for m =
    // 70 they are 35 and 36.
    EXPECT_EQ(lqtest::lapack_gels(c.m, c.n, c.nrhs, ra.data(), ra.ld, rb.data(), rb.ld), zero + 1);
  }
}

}  // namespace
