// One-stage and two-stage tridiagonal reductions: d, e and tau against
// LAPACK's dsytrd, the similarity Q'AQ = T with Q from qr_apply_q, the
// eigenvalues of the two-stage result against dsyevd, special inputs, and
// guard zones around every array.
#include "symeig/tridiag_reduce.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "common/blas.h"
#include "common/constants.h"
#include "kernels/qr_apply_q.h"
#include "support/guarded.h"
#include "support/lapack_reduction_oracle.h"
#include "support/matrices.h"
#include "symeig/symeig_tuning.h"
#include "symeig/tridiag_reduce_two_stage.h"

namespace {

using rstest::GuardedVec;
using rstest::Mat;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
// A NaN with a recognisable payload for guard zones.
const double kGuard = rs::from_bits(0x7FF8DEADBEEF0001ull);

using rstest::same_bits;

// Random symmetric matrix in the lower triangle of an n by n array with
// leading dimension n + 3; the strictly upper triangle and the guard rows
// hold the guard NaN.
Mat poisoned_symmetric(int32_t n, uint64_t seed) {
  Mat r = rstest::random_matrix(n, n, seed, n + 3);
  for (int32_t j = 0; j < n; ++j) {
    for (int32_t i = 0; i < j; ++i) r(i, j) = kGuard;
    for (int32_t i = n; i < r.ld; ++i) r(i, j) = kGuard;
  }
  return r;
}

// Full symmetric n by n copy (leading dimension n) of a lower triangle.
Mat full_from_lower(const Mat& a, int32_t n) {
  Mat f(n, n);
  for (int32_t j = 0; j < n; ++j)
    for (int32_t i = j; i < n; ++i) f(i, j) = f(j, i) = a(i, j);
  return f;
}

double max_abs_lower(const Mat& a, int32_t n) {
  double s = 0;
  for (int32_t j = 0; j < n; ++j)
    for (int32_t i = j; i < n; ++i) s = std::fmax(s, std::fabs(a(i, j)));
  return s;
}

void expect_guards(const Mat& a, int32_t n) {
  for (int32_t j = 0; j < n; ++j) {
    for (int32_t i = 0; i < j; ++i) ASSERT_TRUE(same_bits(a(i, j), kGuard)) << i << "," << j;
    for (int32_t i = n; i < a.ld; ++i) ASSERT_TRUE(same_bits(a(i, j), kGuard)) << i << "," << j;
  }
}

// ---------------------------------------------------------------------------
// One-stage reduction

TEST(TridiagReduce, HandMadeOrderThree) {
  // Lower triangle [2; 3 1; 4 5 6]: the reflector maps (3, 4) to (-5, 0)
  // with tau = 1.6 and v = (1, 0.5); the trailing block [1 5; 5 6] becomes
  // [9 -1; -1 -2].
  Mat a(3, 3);
  a(0, 0) = 2;
  a(1, 0) = 3;
  a(2, 0) = 4;
  a(1, 1) = 1;
  a(2, 1) = 5;
  a(2, 2) = 6;
  a(0, 1) = a(0, 2) = a(1, 2) = kGuard;
  double d[3], e[2], tau[2];
  rs::symeig_tridiag_reduce(3, a.data(), 3, d, e, tau, nullptr);
  const double want_d[3] = {2, 9, -2}, want_e[2] = {-5, -1}, want_tau[2] = {1.6, 0};
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(d[i], want_d[i], 1e-14) << i;
  for (int i = 0; i < 2; ++i) EXPECT_NEAR(e[i], want_e[i], 1e-14) << i;
  for (int i = 0; i < 2; ++i) EXPECT_NEAR(tau[i], want_tau[i], 1e-15) << i;
  EXPECT_NEAR(a(2, 0), 0.5, 1e-16);  // essential part of the reflector
  EXPECT_TRUE(same_bits(a(0, 1), kGuard) && same_bits(a(0, 2), kGuard) &&
              same_bits(a(1, 2), kGuard));
}

TEST(TridiagReduce, OrderOneWritesOnlyTheDiagonal) {
  double a = 3.25;
  GuardedVec d(1), e(0), tau(0), work(0);
  rs::symeig_tridiag_reduce(1, &a, 1, d.data(), e.data(), tau.data(), work.data());
  EXPECT_EQ(d[0], 3.25);
  EXPECT_TRUE(d.guards_intact() && e.guards_intact() && tau.guards_intact() &&
              work.guards_intact());
  rs::symeig_tridiag_reduce(0, &a, 1, d.data(), e.data(), tau.data(), work.data());
  EXPECT_EQ(d[0], 3.25);
}

// d, e and tau against dsytrd('L') over the blocking cases: unblocked only
// (n <= 32, work untouched), one panel plus a one-column tail (33), two
// panels (65), several panels with a longer tail (150).
TEST(TridiagReduce, MatchesDsytrd) {
  for (int32_t n : {2, 3, 5, 32, 33, 64, 65, 150}) {
    SCOPED_TRACE(n);
    Mat a = poisoned_symmetric(n, 100 + n);
    Mat ref = full_from_lower(a, n);
    const double anrm = max_abs_lower(a, n);
    const int32_t nb = rs::tridiag_reduce_block_size(n);
    GuardedVec d(n), e(n - 1), tau(n - 1), work(static_cast<size_t>(n) * nb);
    rs::symeig_tridiag_reduce(n, a.data(), a.ld, d.data(), e.data(), tau.data(), work.data());
    expect_guards(a, n);
    EXPECT_TRUE(d.guards_intact() && e.guards_intact() && tau.guards_intact() &&
                work.guards_intact());
    if (n <= nb) {
      EXPECT_TRUE(work.untouched());
    }

    std::vector<double> rd(n), re(n), rtau(n);
    ASSERT_EQ(rstest::oracle_dsytrd(n, ref.data(), n, rd.data(), re.data(), rtau.data()), 0);
    // The entries of T are not backward quantities: two correct reductions
    // whose products round in another order drift apart along the
    // reflector chain (the similarity test below bounds the backward error).
    const double tol = 256 * n * rstest::kEps * anrm;
    for (int32_t i = 0; i < n; ++i) EXPECT_NEAR(d[i], rd[i], tol) << "d " << i;
    for (int32_t i = 0; i + 1 < n; ++i) EXPECT_NEAR(e[i], re[i], tol) << "e " << i;
    for (int32_t i = 0; i + 1 < n; ++i) EXPECT_NEAR(tau[i], rtau[i], 64 * n * rstest::kEps) << i;
    // The reflectors' essential parts agree with LAPACK's as well.
    double vdiff = 0;
    for (int32_t j = 0; j + 2 < n; ++j)
      for (int32_t i = j + 2; i < n; ++i) vdiff = std::fmax(vdiff, std::fabs(a(i, j) - ref(i, j)));
    EXPECT_LE(vdiff, 64 * n * rstest::kEps);
  }
}

// Q'AQ = T with Q = diag(1, Q1) formed by applying the stored reflectors to
// the identity through qr_apply_q.
TEST(TridiagReduce, SimilarityWithQFromApplyQ) {
  for (int32_t n : {4, 33, 97, 200}) {
    SCOPED_TRACE(n);
    Mat a = poisoned_symmetric(n, 7 * n);
    Mat full = full_from_lower(a, n);
    const int32_t nb = rs::tridiag_reduce_block_size(n);
    std::vector<double> d(n), e(n), tau(n), work(static_cast<size_t>(n) * nb);
    rs::symeig_tridiag_reduce(n, a.data(), a.ld, d.data(), e.data(), tau.data(), work.data());

    Mat q(n, n);
    for (int32_t i = 0; i < n; ++i) q(i, i) = 1.0;
    std::vector<double> qwork(static_cast<size_t>(96) * (n + 96));
    rs::qr_apply_q('L', 'N', n - 1, n, n - 1, a.data() + 1, a.ld, tau.data(), q.data() + 1, n,
                   qwork.data());
    // R = Q' * full * Q - T
    Mat aq(n, n), t(n, n);
    rs::blas::dgemm('N', 'N', n, n, n, 1.0, full.data(), n, q.data(), n, 0.0, aq.data(), n);
    rs::blas::dgemm('T', 'N', n, n, n, 1.0, q.data(), n, aq.data(), n, 0.0, t.data(), n);
    for (int32_t i = 0; i < n; ++i) {
      t(i, i) -= d[i];
      if (i + 1 < n) {
        t(i + 1, i) -= e[i];
        t(i, i + 1) -= e[i];
      }
    }
    EXPECT_LE(rstest::frobenius(t) / (rstest::frobenius(full) * n * rstest::kEps), 4.0);
    EXPECT_LE(rstest::orthogonality(q) / (n * rstest::kEps), 4.0);
  }
}

// An already tridiagonal matrix: every tau is 0, d and e are its diagonal
// and sub-diagonal, and A keeps its lower triangle bit for bit, through the
// panels (n = 70) as well as in the unblocked tail.
TEST(TridiagReduce, AlreadyTridiagonal) {
  for (int32_t n : {10, 70}) {
    SCOPED_TRACE(n);
    Mat a(n, n, n + 1, 0.0);
    for (int32_t i = 0; i < n; ++i) {
      a(i, i) = 1.0 + 0.25 * i;
      if (i + 1 < n) a(i + 1, i) = -0.5 - 0.125 * i;
      for (int32_t k = 0; k < i; ++k) a(k, i) = kGuard;
    }
    Mat before = a;
    std::vector<double> d(n), e(n), tau(n, kGuard), work(static_cast<size_t>(n) * 32);
    rs::symeig_tridiag_reduce(n, a.data(), a.ld, d.data(), e.data(), tau.data(), work.data());
    for (int32_t i = 0; i < n; ++i) EXPECT_EQ(d[i], before(i, i));
    for (int32_t i = 0; i + 1 < n; ++i) {
      EXPECT_EQ(e[i], before(i + 1, i));
      EXPECT_EQ(tau[i], 0.0);
    }
    for (size_t k = 0; k < a.a.size(); ++k) ASSERT_TRUE(same_bits(a.a[k], before.a[k])) << k;
  }
}

// ---------------------------------------------------------------------------
// Two-stage reduction

struct TwoStageCase {
  int32_t n, kd;
};

// Eigenvalues of the tridiagonal result against dsyevd of the input, over
// kd in {1, 2, 3, 8, 32}, n = kd, a short last panel (pn < kd) and the
// smallest orders; the workspace is exactly n(3kd+1) doubles with guards
// behind it, the upper triangle and the guard rows of A are poisoned.
TEST(TridiagReduceTwoStage, EigenvaluesMatchDsyevd) {
  const TwoStageCase cases[] = {{1, 1},   {2, 1},   {2, 2},   {3, 2},   {10, 1},
                                {9, 3},   {11, 3},  {8, 8},   {29, 8},  {40, 8},
                                {32, 32}, {50, 32}, {64, 32}, {97, 32}, {130, 32}};
  for (const TwoStageCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "n " << c.n << " kd " << c.kd);
    const int32_t n = c.n;
    Mat a = poisoned_symmetric(n, 31 * n + c.kd);
    Mat ref = full_from_lower(a, n);
    const double anrm = max_abs_lower(a, n);
    GuardedVec d(n), e(n - 1), work(static_cast<size_t>(n) * (3 * c.kd + 1));
    rs::symeig_tridiag_reduce_two_stage(n, a.data(), a.ld, c.kd, d.data(), e.data(), work.data());
    expect_guards(a, n);
    EXPECT_TRUE(d.guards_intact() && e.guards_intact() && work.guards_intact());

    std::vector<double> w(n), ee(d.data(), d.data() + n), sub(n, 0.0);
    for (int32_t i = 0; i + 1 < n; ++i) sub[i] = e[i];
    ASSERT_EQ(rstest::oracle_dsterf(n, ee.data(), sub.data()), 0);
    ASSERT_EQ(rstest::oracle_dsyevd('N', n, ref.data(), n, w.data()), 0);
    for (int32_t i = 0; i < n; ++i) EXPECT_NEAR(ee[i], w[i], 8 * n * rstest::kEps * anrm) << i;
  }
}

// kd = 1: the first stage alone gives the tridiagonal form, that of the
// one-stage reduction (the same reflectors, applied as blocks of one) up to
// rounding, which grows down the diagonal.
// The tridiagonal entries are not well conditioned functions of the input:
// the two reductions, equal in exact arithmetic, round differently (their
// BLAS calls differ), and the entries of random 40 by 40 inputs then differ
// by up to 1e-10 on every BLAS kernel set.  The entries are compared to
// 1e-9, ten times that, the tridiagonals' eigenvalues (well conditioned) to
// 1e-12.
TEST(TridiagReduceTwoStage, BandOneMatchesOneStage) {
  const int32_t n = 40;
  for (uint64_t seed : {5, 6, 7, 8, 9}) {
    SCOPED_TRACE(testing::Message() << "seed " << seed);
    Mat a = poisoned_symmetric(n, seed);
    Mat b = a;
    std::vector<double> d1(n), e1(n), tau(n), w1(static_cast<size_t>(n) * 32);
    std::vector<double> d2(n), e2(n), w2(static_cast<size_t>(n) * 4);
    rs::symeig_tridiag_reduce(n, a.data(), a.ld, d1.data(), e1.data(), tau.data(), w1.data());
    rs::symeig_tridiag_reduce_two_stage(n, b.data(), b.ld, 1, d2.data(), e2.data(), w2.data());
    for (int32_t i = 0; i < n; ++i) EXPECT_NEAR(d2[i], d1[i], 1e-9) << i;
    for (int32_t i = 0; i + 1 < n; ++i) EXPECT_NEAR(e2[i], e1[i], 1e-9) << i;
    ASSERT_EQ(rstest::oracle_dsterf(n, d1.data(), e1.data()), 0);
    ASSERT_EQ(rstest::oracle_dsterf(n, d2.data(), e2.data()), 0);
    for (int32_t i = 0; i < n; ++i) EXPECT_NEAR(d2[i], d1[i], 1e-12) << i;
  }
}

// Tridiagonal and diagonal inputs: every reflector has tau = 0 and the
// output is the input's diagonal and sub-diagonal, bit for bit.
TEST(TridiagReduceTwoStage, TridiagonalAndDiagonalInputsPassThrough) {
  for (bool diagonal : {false, true}) {
    for (const TwoStageCase c : {TwoStageCase{30, 3}, TwoStageCase{70, 32}, TwoStageCase{16, 16}}) {
      SCOPED_TRACE(testing::Message() << "diag " << diagonal << " n " << c.n << " kd " << c.kd);
      const int32_t n = c.n;
      Mat a(n, n, n, 0.0);
      for (int32_t i = 0; i < n; ++i) {
        a(i, i) = 2.0 - 0.375 * i;
        if (i + 1 < n && !diagonal) a(i + 1, i) = 0.75 + 0.0625 * i;
        for (int32_t k = 0; k < i; ++k) a(k, i) = kGuard;
      }
      Mat before = a;
      std::vector<double> d(n), e(n, kGuard), work(static_cast<size_t>(n) * (3 * c.kd + 1));
      rs::symeig_tridiag_reduce_two_stage(n, a.data(), a.ld, c.kd, d.data(), e.data(), work.data());
      for (int32_t i = 0; i < n; ++i) EXPECT_EQ(d[i], before(i, i)) << i;
      for (int32_t i = 0; i + 1 < n; ++i) EXPECT_EQ(e[i], before(i + 1, i)) << i;
    }
  }
}

}  // namespace
