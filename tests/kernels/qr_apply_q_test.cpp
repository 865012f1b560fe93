// Product with Q against LAPACK's dormqr on both paths (one reflector at a
// time below one block, block reflectors from one block on).
#include "kernels/qr_apply_q.h"

#include <gtest/gtest.h>

#include <vector>

#include "householder_test_util.h"
#include "kernels/qr_generate_q.h"
#include "support/lapack_qr_oracle.h"

namespace {

using qrtest::GuardedMat;
using qrtest::GuardedVec;

struct Factored {
  GuardedMat a;
  std::vector<double> tau;
};

// LAPACK's QR of a random nq by k matrix: reflectors and R in a, scalars in tau.
Factored factored(int32_t nq, int32_t k, uint64_t seed) {
  rstest::Mat a = rstest::random_matrix(nq, k, seed);
  // For k = 0 one spare entry keeps tau.data() a usable pointer, and dgeqrf is skipped.
  std::vector<double> tau(k > 0 ? k : 1);
  if (k > 0) qrtest::lapack::geqrf(nq, k, a.data(), a.ld, tau.data());
  // The guard zones are added only after LAPACK has run, so later damage to them comes from the
  // routine under test.
  return {GuardedMat(a), tau};
}

TEST(QrApplyQ, MatchesDormqrAllSidesAndTransposes) {
  uint64_t seed = 7000;
  // 63 stays on the one-reflector path, 64 is exactly one block and 100 leaves a partial one. 511
  // and 512 are the two arguments between which BlockSizes sees the block size change.
  for (int32_t k : {1, 5, 63, 64, 100, 511, 512}) {
    const int32_t nq = k + 5;
    Factored f = factored(nq, k, ++seed);
    // All four side and transpose combinations reuse this one factor, so a change to A in one call
    // would also spoil the next.
    const GuardedMat a_before = f.a;
    for (char side : {'L', 'R'}) {
      for (char trans : {'N', 'T'}) {
        SCOPED_TRACE(testing::Message() << side << trans << " k=" << k);
        const bool left = side == 'L';
        // Q has order nq and must meet the matching dimension of C: C is nq by 7 on the left and 6
        // by nq on the right.
        const int32_t m = left ? nq : 6, n = left ? 7 : nq;
        const rstest::Mat c0 = rstest::random_matrix(m, n, ++seed);
        GuardedMat c = GuardedMat(c0);
        // The workspace has exactly the length the query reports, so a query that is one double
        // short shows up as a damaged guard.
        GuardedVec work(rs::qr_apply_q_work(side, m, n, k), rstest::kGuard);
        rs::qr_apply_q(side, trans, m, n, k, f.a.data(), f.a.ld, f.tau.data(), c.data(), c.ld,
                       work.data());
        rstest::Mat ref = c0;
        // The oracle reads the same f.a after our call. The bitwise check of A below therefore
        // also vouches for the reference.
        ASSERT_EQ(qrtest::lapack::ormqr(side, trans, m, n, k, f.a.data(), f.a.ld, f.tau.data(),
                                        ref.data(), ref.ld),
                  0);
        // Q is orthogonal and does not enlarge C, so an absolute bound serves for every k.
        EXPECT_LE(qrtest::max_diff(c, ref, m, n), 1e-13);
        EXPECT_TRUE(rstest::same_bits(f.a, a_before)) << "A changed";
        EXPECT_TRUE(c.guards_intact());
        EXPECT_TRUE(work.guards_intact());
      }
    }
  }
}

TEST(QrApplyQ, BlockSizes) {
  EXPECT_EQ(rs::qr_apply_q_block_size(511), 64);
  EXPECT_EQ(rs::qr_apply_q_block_size(512), 96);
}

TEST(QrApplyQ, InconsistentSizesReturnSilently) {
  Factored f = factored(8, 4, 1);
  struct Case {
    char side;
    // Passed in place of the real leading dimension f.a.ld, so a case can claim one that is too
    // small.
    int32_t m, n, k, lda;
  };
  const Case cases[] = {
      {'L', 3, 5, 4, 8},  // k > m
      {'L', 8, 5, 4, 7},  // lda < m
      {'R', 5, 3, 4, 8},  // k > n
      {'R', 5, 8, 4, 7},  // lda < n
      {'L', 8, 5, 0, 8},  // k = 0
      {'L', 0, 5, 4, 8}, {'R', 5, 0, 4, 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.side << " " << c.m << "x" << c.n << " k=" << c.k);
    GuardedMat cc = GuardedMat(rstest::random_matrix(c.m, c.n, 2));
    const GuardedMat before = cc;
    // The known fill lets untouched() show that the return came before the first write to the
    // workspace.
    GuardedVec work(200, rstest::kGuard);
    rs::qr_apply_q(c.side, 'N', c.m, c.n, c.k, f.a.data(), c.lda, f.tau.data(), cc.data(), cc.ld,
                   work.data());
    EXPECT_TRUE(rstest::same_bits(cc, before));
    EXPECT_TRUE((work.guards_intact() && work.untouched(rstest::kGuard)));
  }
}

// Q*I is the generated Q; 'N' then 'T' is the identity map; a reflector with
// tau = 0 leaves C unchanged; letters outside 'L'/'N' select the right side
// and the transpose.
TEST(QrApplyQ, IdentitiesAndLetters) {
  // 10 takes the path of single reflectors, 70 the one of block reflectors.
  for (int32_t k : {10, 70}) {
    const int32_t m = k + 3;
    Factored f = factored(m, k, 30 + k);
    GuardedMat c = GuardedMat(rstest::Mat(m, m));
    for (int32_t i = 0; i < m; ++i) c(i, i) = 1.0;
    // Sized for the m by m product and used again for the two products with only 4 columns.
    GuardedVec work(rs::qr_apply_q_work('L', m, m, k), rstest::kGuard);
    rs::qr_apply_q('L', 'N', m, m, k, f.a.data(), f.a.ld, f.tau.data(), c.data(), c.ld,
                   work.data());
    GuardedMat q = f.a;
    std::vector<double> gw(32 * static_cast<size_t>(k));
    rs::qr_generate_q(m, k, k, q.data(), q.ld, f.tau.data(), gw.data());
    // qr_generate_q forms just the first k columns of Q, so only those of the m by m product are
    // compared.
    EXPECT_LE(qrtest::max_diff(c, q, m, k), 1e-14);

    const rstest::Mat c0 = rstest::random_matrix(m, 4, 3);
    GuardedMat b = GuardedMat(c0);
    rs::qr_apply_q('L', 'N', m, 4, k, f.a.data(), f.a.ld, f.tau.data(), b.data(), b.ld,
                   work.data());
    rs::qr_apply_q('L', 'T', m, 4, k, f.a.data(), f.a.ld, f.tau.data(), b.data(), b.ld,
                   work.data());
    EXPECT_LE(qrtest::max_diff(b, c0, m, 4), 1e-14);

    const rstest::Mat d0 = rstest::random_matrix(5, m, 4);
    GuardedMat x = GuardedMat(d0), y = GuardedMat(d0);
    std::vector<double> w2(rs::qr_apply_q_work('R', 5, m, k));
    rs::qr_apply_q('R', 'T', 5, m, k, f.a.data(), f.a.ld, f.tau.data(), x.data(), x.ld, w2.data());
    // A bitwise match needs the same operations in the same order, so the unknown letters must
    // follow the very path of 'R' with 'T'.
    rs::qr_apply_q('?', '?', 5, m, k, f.a.data(), f.a.ld, f.tau.data(), y.data(), y.ld, w2.data());
    EXPECT_TRUE(rstest::same_bits(x, y));
  }
  Factored f = factored(6, 1, 9);
  // With tau = 0 the reflector I - tau*v*v' is the identity although the v stored in A is not
  // zero, so C must come back exactly.
  f.tau[0] = 0.0;
  const rstest::Mat c0 = rstest::random_matrix(6, 3, 10);
  GuardedMat c = GuardedMat(c0);
  // One reflector applied from the left needs one double per column of C, here 3.
  GuardedVec work(3, rstest::kGuard);
  rs::qr_apply_q('L', 'N', 6, 3, 1, f.a.data(), f.a.ld, f.tau.data(), c.data(), c.ld, work.data());
  EXPECT_EQ(qrtest::max_diff(c, c0, 6, 3), 0.0);
}

}  // namespace
