// Column-wise block reflectors against LAPACK's dlarft and dlarfb.
#include "kernels/block_reflector.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "householder_test_util.h"
#include "support/lapack_qr_oracle.h"

namespace {

using qrtest::GuardedMat;
using qrtest::GuardedVec;

// Unit lower trapezoidal V (nv by k): a clean copy for LAPACK, and a guarded
// copy whose diagonal and upper part hold the sentinel (never read).
struct Reflectors {
  // LAPACK's larft and larfb read this copy, so its ones on the diagonal and zeros above it are
  // written out in full.
  rstest::Mat clean;
  GuardedMat guarded;
  // One scalar per column. Tests may overwrite an entry after the vectors are built, because V is
  // stored apart from it.
  std::vector<double> tau;
};

// Genuine reflectors from LAPACK's QR of a random matrix whose rows from
// zero_from_row on are zero (so the vectors have zero tails).
Reflectors make_reflectors(int32_t nv, int32_t k, uint64_t seed, int32_t zero_from_row = -1) {
  // Rows zeroed before the factorization stay exactly zero: a reflector scales a zero entry to
  // zero, and updating the later columns subtracts multiples of zero there.
  rstest::Mat a = rstest::random_matrix(nv, k, seed);
  if (zero_from_row >= 0) {
    for (int32_t j = 0; j < k; ++j)
      for (int32_t i = zero_from_row; i < nv; ++i) a(i, j) = 0.0;
  }
  Reflectors r{a, GuardedMat(nv, k), std::vector<double>(k)};
  // Factors in place, so the upper triangle of clean now holds R and the part below the diagonal
  // holds the vectors. The loop below replaces R with the implicit ones and zeros.
  qrtest::lapack::geqrf(nv, k, r.clean.data(), r.clean.ld, r.tau.data());
  for (int32_t j = 0; j < k; ++j) {
    for (int32_t i = 0; i < nv; ++i) {
      if (i < j) r.clean(i, j) = 0.0;
      if (i == j) r.clean(i, j) = 1.0;
      // Only entries below the diagonal reach the guarded copy. A kernel that reads the diagonal
      // or the part above it picks up the NaN sentinel and spoils its result.
      if (i > j) r.guarded(i, j) = r.clean(i, j);
    }
  }
  return r;
}

TEST(BlockReflectorTfactor, RecursiveMatchesDlarft) {
  // 11 and 12 are neighbours on purpose: the expected split moves from 4 to 8 between them, as
  // SplitRule below checks.
  const int32_t ks[] = {1, 2, 3, 4, 5, 8, 11, 12, 13, 32, 64, 96};
  uint64_t seed = 1;
  for (int32_t k : ks) {
    // With extra = 0, V is square and has no rows below its triangle; with 7 it has a rectangular
    // part as well.
    for (int32_t extra : {0, 7}) {
      for (int zero_tau : {-1, 1, 2}) {
        // Skips an index past the end of tau: k = 1 runs just the -1 case, and k = 2 runs -1 and
        // 1.
        if (zero_tau >= k) continue;
        const int32_t m = k + extra;
        SCOPED_TRACE(testing::Message() << "m=" << m << " k=" << k << " zero_tau=" << zero_tau);
        Reflectors r = make_reflectors(m, k, ++seed);
        // A zero tau makes H = I - tau*v*v' the identity while v itself stays nonzero. Kernel and
        // oracle get the same changed tau.
        if (zero_tau >= 0) r.tau[zero_tau] = 0.0;
        // T starts as sentinel throughout, so a write into its strictly lower part can be told
        // from an untouched cell.
        GuardedMat t(k, k, 3, rstest::kGuard);
        rs::block_reflector_tfactor_colwise(m, k, r.guarded.data(), r.guarded.ld, r.tau.data(),
                                            t.data(), t.ld);
        rstest::Mat tr(k, k);
        // Forward, column-wise storage gives an upper triangular T with H = I - V*T*V'. Entries
        // below its diagonal carry no result and are not compared.
        qrtest::lapack::larft('F', 'C', m, k, r.clean.data(), r.clean.ld, r.tau.data(), tr.data(),
                              tr.ld);
        double worst = 0.0;
        for (int32_t j = 0; j < k; ++j)
          for (int32_t i = 0; i < k; ++i) {
            if (i <= j) {
              worst = std::fmax(worst, std::fabs(t(i, j) - tr(i, j)));
            } else {
              ASSERT_TRUE(rstest::is_guard(t(i, j))) << "strictly lower T written";
            }
          }
        // The bound grows with the number of reflectors: 1e-14 for k = 1, 9.6e-13 for k = 96.
        EXPECT_LE(worst, 1e-14 * k);
        if (zero_tau >= 0) {
          // The entries above the diagonal in this column are all multiples of tau, so they must
          // be exactly zero and not merely small. For zero_tau = 2 these are T(0, 2) and T(1, 2).
          for (int32_t i = 0; i < zero_tau; ++i) EXPECT_EQ(t(i, zero_tau), 0.0);
        }
        EXPECT_TRUE(t.guards_intact());
        EXPECT_TRUE(r.guarded.guards_intact());
      }
    }
  }
  // k = 1: only T(0, 0) is written; V is not read.
  GuardedMat v(5, 1, 3, rstest::kGuard), t(1, 1, 3, rstest::kGuard);
  const double tau = 0.5;
  rs::block_reflector_tfactor_colwise(5, 1, v.data(), v.ld, &tau, t.data(), t.ld);
  // V is all NaN here, so any use of it would break this exact equality; for one reflector T is
  // tau itself.
  EXPECT_EQ(t(0, 0), 0.5);
}

TEST(BlockReflectorTfactor, SplitRule) {
  // The expected first part is k/2 rounded to a multiple of 4, ties going up: 11 gives 5.5 and
  // then 4, while 12 gives 6 and then 8. The pair 19 and 20 checks the next step the same way.
  const int32_t k[] = {5, 11, 12, 19, 20, 27, 32, 64, 96};
  const int32_t k1[] = {4, 4, 8, 8, 12, 12, 16, 32, 48};
  for (size_t i = 0; i < sizeof(k) / sizeof(k[0]); ++i)
    EXPECT_EQ(rs::householder_split(k[i]), k1[i]);
}

// All four direction / storage variants of the general T factor, with zero
// tails that exercise the trimming and a reflector with tau = 0.
TEST(BlockReflectorTfactor, GeneralMatchesDlarftAllVariants) {
  uint64_t seed = 50;
  for (char direct : {'F', 'B'}) {
    for (char storev : {'C', 'R'}) {
      for (int32_t n : {6, 20}) {
        for (int32_t k : {1, 3, 5}) {
          for (int trim = 0; trim < 2; ++trim) {
            SCOPED_TRACE(testing::Message()
                         << direct << storev << " n=" << n << " k=" << k << " trim=" << trim);
            const bool col = storev == 'C';
            // Row storage lays each vector along a row, so V is k by n instead of n by k.
            const int32_t rows = col ? n : k, cols = col ? k : n;
            rstest::Mat clean = rstest::random_matrix(rows, cols, ++seed);
            GuardedMat g(rows, cols, 3, rstest::kGuard);
            std::vector<double> tau(k);
            // V is random and tau is chosen freely, so these are not true orthogonal reflectors. T
            // is still defined by the same recurrence, which is what is compared.
            for (int32_t i = 0; i < k; ++i) tau[i] = 1.0 + 0.1 * i;
            if (k >= 3) tau[1] = 0.0;
            for (int32_t i = 0; i < k; ++i) {
              // position along the reflector's order: unit at p1, stored
              // entries on one side of it, zeros on the other
              const int32_t unit = direct == 'F' ? i : n - k + i;
              // Backward reflectors have their ones in the last k positions: for n = 6 and k = 3
              // they stand at 3, 4 and 5.
              for (int32_t p = 0; p < n; ++p) {
                // References into both copies let one loop over (p, i) serve either storage; only
                // the index order changes.
                double& c = col ? clean(p, i) : clean(i, p);
                double& gg = col ? g(p, i) : g(i, p);
                const bool stored = direct == 'F' ? p > unit : p < unit;
                if (p == unit) c = 1.0;
                if (!stored && p != unit) c = 0.0;
                // Trimming keeps the two stored entries nearest the unit. Forward with n = 6 and i
                // = 0 keeps positions 1 and 2 and zeroes 3 to 5.
                if (stored && trim && (direct == 'F' ? p > unit + 2 : p < unit - 2)) c = 0.0;
                // The unit and the zero side stay sentinel in g, so the kernel has to supply them
                // itself. Trimmed zeros are copied, since they belong to the stored part.
                if (stored) gg = c;
              }
            }
            GuardedMat t(k, k, 3, rstest::kGuard);
            rs::block_reflector_tfactor(direct, storev, n, k, g.data(), g.ld, tau.data(), t.data(),
                                        t.ld);
            rstest::Mat tr(k, k);
            qrtest::lapack::larft(direct, storev, n, k, clean.data(), clean.ld, tau.data(),
                                  tr.data(), tr.ld);
            for (int32_t j = 0; j < k; ++j)
              for (int32_t i = 0; i < k; ++i) {
                // T is upper triangular for forward products and lower triangular for backward
                // ones; the opposite strict triangle must keep the sentinel.
                const bool written = direct == 'F' ? i <= j : i >= j;
                if (written) {
                  // The tolerance is absolute for small entries and relative for large ones. A NaN
                  // fails the comparison, so an entry left unwritten is caught here.
                  EXPECT_NEAR(t(i, j), tr(i, j), 1e-13 * (1.0 + std::fabs(tr(i, j))))
                      << i << "," << j;
                } else {
                  EXPECT_TRUE(rstest::is_guard(t(i, j))) << i << "," << j;
                }
              }
            EXPECT_TRUE(g.guards_intact());
          }
        }
      }
    }
  }
}

// One shape for the apply test. H has order m when side is 'L' and n when it is 'R', and k may not
// exceed that order.
struct ApplyCase {
  char side;
  int32_t m, n, k;
  int32_t v_zero_from;  // rows of V from here on are zero (-1: none)
  int32_t c_zero_tail;  // trailing zero columns (left) or rows (right) of C
  bool c_all_zero;
};

TEST(BlockReflectorApply, MatchesDlarfbAllSidesAndTransposes) {
  const ApplyCase cases[] = {
      {'L', 20, 9, 5, -1, 0, false},   {'L', 33, 17, 8, -1, 0, false},
      {'R', 11, 25, 6, -1, 0, false},  {'R', 40, 32, 32, -1, 0, false},
      {'L', 30, 12, 4, 10, 0, false},                                 // lastv = 10 < nv
      {'R', 12, 30, 4, 9, 0, false},   {'L', 6, 8, 6, -1, 0, false},  // nv = k: no DGEMM
      {'L', 25, 14, 5, 5, 0, false},                                  // V zero below V1: lastv = k
      {'L', 15, 13, 3, -1, 4, false},  {'R', 13, 15, 3, -1, 5, false},
      {'L', 9, 4, 2, -1, 0, true},     {'R', 4, 9, 2, -1, 0, true},
      {'L', 6, 4999, 3, -1, 0, false}, {'L', 6, 5000, 3, -1, 0, false},
      {'L', 7, 5003, 2, -1, 3, false},  // 5003 columns trimmed to 5000
  };
  uint64_t seed = 500;
  for (const ApplyCase& c : cases) {
    for (char trans : {'N', 'T'}) {
      SCOPED_TRACE(testing::Message()
                   << c.side << trans << " " << c.m << "x" << c.n << " k=" << c.k);
      const bool left = c.side == 'L';
      const int32_t nv = left ? c.m : c.n;
      Reflectors r = make_reflectors(nv, c.k, ++seed, c.v_zero_from);
      // T comes from LAPACK rather than from the kernel's own T factor, so a failure here points
      // at the apply step.
      rstest::Mat tr(c.k, c.k);
      qrtest::lapack::larft('F', 'C', nv, c.k, r.clean.data(), r.clean.ld, r.tau.data(), tr.data(),
                            tr.ld);
      GuardedMat t(c.k, c.k, 3, rstest::kGuard);
      // Copies the upper triangle alone; the strictly lower part stays NaN and must not enter the
      // product.
      for (int32_t j = 0; j < c.k; ++j)
        for (int32_t i = 0; i <= j; ++i) t(i, j) = tr(i, j);
      rstest::Mat c0 = rstest::random_matrix(c.m, c.n, ++seed);
      for (int32_t j = 0; j < c.n; ++j)
        for (int32_t i = 0; i < c.m; ++i) {
          if (c.c_all_zero) c0(i, j) = 0.0;
          // A tail of 0 selects nothing, as j never reaches n. For the 7 by 5003 case a tail of 3
          // clears columns 5000 to 5002.
          if (left && j >= c.n - c.c_zero_tail) c0(i, j) = 0.0;
          if (!left && i >= c.m - c.c_zero_tail) c0(i, j) = 0.0;
        }
      GuardedMat cc = GuardedMat(c0);
      // Exactly k*n cells for the left side and k*m for the right, so 20 by 9 with k = 5 gets 45.
      // The NaN fill exposes workspace that is read before it is written.
      GuardedVec work(static_cast<int64_t>(c.k) * (left ? c.n : c.m), rstest::kGuard);
      rs::block_reflector_apply_colwise(c.side, trans, c.m, c.n, c.k, r.guarded.data(),
                                        r.guarded.ld, t.data(), t.ld, cc.data(), cc.ld,
                                        work.data());
      rstest::Mat ref = c0;
      qrtest::lapack::larfb(c.side, trans, c.m, c.n, c.k, r.clean.data(), r.clean.ld, tr.data(),
                            tr.ld, ref.data(), ref.ld);
      // max_diff turns NaN into infinity, so a sentinel that leaked into C fails this bound.
      EXPECT_LE(qrtest::max_diff(cc, ref, c.m, c.n), 1e-13 * c.k);
      EXPECT_TRUE(cc.guards_intact());
      EXPECT_TRUE(work.guards_intact());
      if (c.c_all_zero) {
        // With C entirely zero the kernel must leave without touching its workspace, which still
        // has to hold the fill pattern.
        EXPECT_TRUE((work.guards_intact() && work.untouched(rstest::kGuard)));
      }
    }
  }
}

// Trans letters other than 'T' apply H itself.
TEST(BlockReflectorApply, UnrecognisedTransAppliesH) {
  Reflectors r = make_reflectors(10, 3, 77);
  GuardedMat t(3, 3, 3, rstest::kGuard);
  rs::block_reflector_tfactor_colwise(10, 3, r.guarded.data(), r.guarded.ld, r.tau.data(), t.data(),
                                      t.ld);
  const rstest::Mat c0 = rstest::random_matrix(10, 4, 78);
  GuardedMat a = GuardedMat(c0), b = GuardedMat(c0);
  // k*n = 3*4 cells, shared by both calls, so the second starts with whatever the first left
  // there.
  std::vector<double> work(12);
  rs::block_reflector_apply_colwise('L', 'N', 10, 4, 3, r.guarded.data(), r.guarded.ld, t.data(),
                                    t.ld, a.data(), a.ld, work.data());
  rs::block_reflector_apply_colwise('L', 'x', 10, 4, 3, r.guarded.data(), r.guarded.ld, t.data(),
                                    t.ld, b.data(), b.ld, work.data());
  // Both letters must give identical results, hence a bitwise comparison with no tolerance.
  EXPECT_TRUE(rstest::same_bits(a, b));
}

TEST(BlockReflectorApply, LeftSmallMatchesGeneralAndRestoresV) {
  uint64_t seed = 900;
  for (int32_t k = 1; k <= 4; ++k) {
    // m = k leaves V with no rows below its triangle; m = 9 adds them.
    for (int32_t m : {k, 9}) {
      for (int32_t n : {0, 1, 6}) {
        SCOPED_TRACE(testing::Message() << "k=" << k << " m=" << m << " n=" << n);
        // V holds arbitrary values on and above its diagonal (R of a QR).
        GuardedMat v = GuardedMat(rstest::random_matrix(m, k, ++seed));
        // Snapshot for the check after the small kernel, which must hand V back unchanged,
        // including the values on and above the diagonal.
        const GuardedMat v_before = v;
        std::vector<double> tau(k);
        for (int32_t i = 0; i < k; ++i) tau[i] = 1.1 + 0.2 * i;
        GuardedMat t(k, k, 3, rstest::kGuard);
        // The values on and above V's diagonal do not affect T, because this routine takes the
        // unit triangle as implied.
        rs::block_reflector_tfactor_colwise(m, k, v.data(), v.ld, tau.data(), t.data(), t.ld);
        const rstest::Mat c0 = rstest::random_matrix(m, n, ++seed);
        GuardedMat a = GuardedMat(c0), b = GuardedMat(c0);
        GuardedVec w1(static_cast<int64_t>(k) * n, rstest::kGuard),
            w2(static_cast<int64_t>(k) * n, rstest::kGuard);
        rs::block_reflector_apply_left_small(m, n, k, v.data(), v.ld, t.data(), t.ld, a.data(),
                                             a.ld, w1.data());
        EXPECT_TRUE(rstest::same_bits(v, v_before));
        // The small kernel takes no trans argument and corresponds to 'T' here, the transposed H.
        // Passing 'N' would compare two different products.
        rs::block_reflector_apply_colwise('L', 'T', m, n, k, v.data(), v.ld, t.data(), t.ld,
                                          b.data(), b.ld, w2.data());
        EXPECT_LE(qrtest::max_diff(a, b, m, n), 1e-14);
        EXPECT_TRUE(a.guards_intact());
        EXPECT_TRUE(w1.guards_intact());
      }
    }
  }
}

}  // namespace
