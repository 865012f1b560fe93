// QR least squares against LAPACK's dgels, dgeqrf and dormqr.
#include "kernels/qr_solve.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "householder_test_util.h"
#include "kernels/block_reflector.h"
#include "kernels/qr_factor.h"
#include "support/lapack_qr_oracle.h"

namespace {

using qrtest::GuardedMat;
using qrtest::GuardedVec;

// Solves and factors random systems with the rs kernels, repeats the work through LAPACK on copies
// of the same input, and compares the results entry by entry. The least squares solver is run on
// raw matrices and on ones that qr_factor has already reduced, then on a singular R and on empty
// sizes. The last test covers the factorization that carries right-hand sides along. Guarded
// buffers sized by the work-size functions reveal writes outside the requested space.
struct Case {
  int32_t m, n, nrhs;
};

// Every case has m >= n, so dgels takes its QR path. A nonzero flag means that A and tau already
// hold a factorization, which is why qr_factor must run before the solve.
TEST(QrLeastSquares, MatchesDgelsBothFlags) {
  const Case cases[] = {{1, 1, 1}, {8, 5, 1}, {10, 4, 2}, {17, 17, 1}, {30, 17, 3}, {61, 22, 6}};
  uint64_t seed = 11000;
  for (const Case& c : cases) {
    for (int32_t flag : {0, 1}) {
      SCOPED_TRACE(testing::Message()
                   << c.m << "x" << c.n << " nrhs=" << c.nrhs << " flag=" << flag);
      const rstest::Mat a0 = rstest::random_matrix(c.m, c.n, ++seed);
      const rstest::Mat b0 = rstest::random_matrix(c.m, c.nrhs, ++seed);
      GuardedMat a = GuardedMat(a0), b = GuardedMat(b0);
      GuardedVec tau(c.n, rstest::kGuard);
      if (flag != 0) {
        std::vector<double> fw(rs::qr_factor_work(c.m, c.n));
        rs::qr_factor(c.m, c.n, a.data(), a.ld, tau.data(), fw.data());
      }
      // Taken after the optional factoring, so for flag 1 the snapshot holds the reflectors and R
      // that the solver may read but must leave bit-identical.
      const GuardedMat a_factored = a;
      const GuardedVec tau_before = tau;
      GuardedVec work(rs::qr_least_squares_work(c.n, c.nrhs), rstest::kGuard);
      EXPECT_EQ(rs::qr_least_squares(flag, c.m, c.n, a.data(), a.ld, tau.data(), c.nrhs, b.data(),
                                     b.ld, work.data()),
                0);
      rstest::Mat ra = a0, rb = b0;
      ASSERT_EQ(qrtest::lapack::gels(c.m, c.n, c.nrhs, ra.data(), ra.ld, rb.data(), rb.ld), 0);
      // All m rows are compared, not just the n rows of the solution: below them dgels leaves the
      // remaining part of Q'*B. The bound is looser than the one for the factors because solving
      // with R amplifies rounding.
      EXPECT_LE(qrtest::max_diff(b, rb, c.m, c.nrhs), 1e-11);
      if (flag != 0) {
        EXPECT_TRUE(rstest::same_bits(a, a_factored));
      } else {
        EXPECT_LE(qrtest::max_diff(a, ra, c.m, c.n), 1e-13);
      }
      EXPECT_TRUE(rstest::same_bits(tau, tau_before));  // flag 0: tau neither read nor written
      EXPECT_TRUE(b.guards_intact());
      EXPECT_TRUE(work.guards_intact());
    }
  }
}

// An exactly zero column gives R(i, i) = 0: status 5 (dgels reports the same
// column), B holds Q'*B and no solve has been done.
TEST(QrLeastSquares, ZeroDiagonalGivesStatus5) {
  // First, middle and last column of n = 6. Reflectors map a zero column to zero, so the diagonal
  // entry comes out exactly 0 and not merely small.
  for (int32_t zero_col : {0, 2, 5}) {
    SCOPED_TRACE(zero_col);
    const int32_t m = 12, n = 6, nrhs = 2;
    rstest::Mat a0 = rstest::random_matrix(m, n, 30 + zero_col);
    for (int32_t i = 0; i < m; ++i) a0(i, zero_col) = 0.0;
    const rstest::Mat b0 = rstest::random_matrix(m, nrhs, 40);
    GuardedMat a = GuardedMat(a0), b = GuardedMat(b0);
    GuardedVec tau(n, rstest::kGuard), work(rs::qr_least_squares_work(n, nrhs), rstest::kGuard);
    EXPECT_EQ(rs::qr_least_squares(0, m, n, a.data(), a.ld, tau.data(), nrhs, b.data(), b.ld,
                                   work.data()),
              5);
    rstest::Mat ra = a0, rb = b0;
    // LAPACK's info is the 1-based position of the zero diagonal, so zero_col = 2 gives 3, whereas
    // the kernel returns 5 for every column.
    EXPECT_EQ(qrtest::lapack::gels(m, n, nrhs, ra.data(), ra.ld, rb.data(), rb.ld), zero_col + 1);
    // B = Q'*B with our reflectors; their scalars from the panels' T.
    rstest::Mat f = a.mat();
    rstest::Mat fr = a0;
    std::vector<double> tr(n);
    std::vector<double> fw(rs::qr_factor_work(m, n));
    // The flag 0 call leaves tau unwritten, so a second factorization of the same input supplies
    // the scalars that dormqr needs.
    rs::qr_factor(m, n, fr.data(), fr.ld, tr.data(), fw.data());
    rstest::Mat qb = b0;
    qrtest::lapack::ormqr('L', 'T', m, nrhs, n, fr.data(), fr.ld, tr.data(), qb.data(), qb.ld);
    EXPECT_LE(qrtest::max_diff(b, qb, m, nrhs), 1e-13);
    EXPECT_LE(qrtest::max_diff(f, fr, m, n), 1e-13);
  }
}

TEST(QrLeastSquares, EmptySizes) {
  GuardedMat a = GuardedMat(rstest::random_matrix(5, 3, 1));
  const GuardedMat a0 = a;
  GuardedMat b = GuardedMat(rstest::random_matrix(5, 2, 2));
  const GuardedMat b0 = b;
  GuardedVec tau(3, rstest::kGuard), work(40, rstest::kGuard);
  // n = 0: status 0, nothing touched.
  EXPECT_EQ(
      rs::qr_least_squares(0, 5, 0, a.data(), a.ld, tau.data(), 2, b.data(), b.ld, work.data()), 0);
  EXPECT_TRUE(rstest::same_bits(a, a0));
  EXPECT_TRUE(rstest::same_bits(b, b0));
  // Work still holds its fill value throughout, so the early return comes before any scratch use.
  EXPECT_TRUE((work.guards_intact() && work.untouched(rstest::kGuard)));
  // nrhs = 0: A is factored, B untouched.
  GuardedVec w2(rs::qr_least_squares_work(3, 0), rstest::kGuard);
  EXPECT_EQ(rs::qr_least_squares(0, 5, 3, a.data(), a.ld, tau.data(), 0, b.data(), b.ld, w2.data()),
            0);
  // Shows only that A changed; the accuracy of the factors is checked in the other tests.
  EXPECT_FALSE(rstest::same_bits(a, a0));
  EXPECT_TRUE(rstest::same_bits(b, b0));
  EXPECT_TRUE(w2.guards_intact());
}

TEST(QrFactorWithRhs, AppliesQTransposeAsItFactors) {
  const Case cases[] = {{30, 20, 30}, {200, 150, 5}, {120, 96, 0}, {100, 97, 1}};
  uint64_t seed = 12000;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.m << "x" << c.n << " nrhs=" << c.nrhs);
    // A and B share one array: B is the nrhs columns behind A.
    rstest::Mat ab = rstest::random_matrix(c.m, c.n + c.nrhs, ++seed);
    if (c.nrhs == c.m) {
      for (int32_t j = 0; j < c.nrhs; ++j)
        for (int32_t i = 0; i < c.m; ++i) ab(i, c.n + j) = i == j ? 1.0 : 0.0;
    }
    GuardedMat g = GuardedMat(ab);
    GuardedVec tau(c.n, rstest::kGuard),
        work(rs::qr_factor_with_rhs_work(c.n, c.nrhs), rstest::kGuard);
    // B starts n*ld doubles into the array; the cast makes that product 64-bit. With nrhs = 0 the
    // pointer lies just behind A's last column.
    rs::qr_factor_with_rhs(c.m, c.n, g.data(), g.ld, c.nrhs,
                           g.data() + static_cast<int64_t>(c.n) * g.ld, tau.data(), work.data());
    rstest::Mat ref(c.m, c.n);
    for (int32_t j = 0; j < c.n; ++j)
      for (int32_t i = 0; i < c.m; ++i) ref(i, j) = ab(i, j);
    std::vector<double> tr(c.n);
    qrtest::lapack::geqrf(c.m, c.n, ref.data(), ref.ld, tr.data());
    // Entrywise agreement of R, reflectors and tau needs the same sign convention as LAPACK, since
    // QR alone fixes R only up to the signs of its rows.
    EXPECT_LE(qrtest::max_diff(g, ref, c.m, c.n), 1e-13);
    for (int32_t i = 0; i < c.n; ++i) EXPECT_NEAR(tau[i], tr[i], 1e-13);
    if (c.nrhs > 0) {
      rstest::Mat qb(c.m, c.nrhs);
      for (int32_t j = 0; j < c.nrhs; ++j)
        for (int32_t i = 0; i < c.m; ++i) qb(i, j) = ab(i, c.n + j);
      qrtest::lapack::ormqr('L', 'T', c.m, c.nrhs, c.n, ref.data(), ref.ld, tr.data(), qb.data(),
                            qb.ld);
      // Compared by hand because B begins at column n of g but at column 0 of qb.
      double d = 0.0;
      for (int32_t j = 0; j < c.nrhs; ++j)
        for (int32_t i = 0; i < c.m; ++i) d = std::fmax(d, std::fabs(g(i, c.n + j) - qb(i, j)));
      EXPECT_LE(d, 1e-13);
    }
    EXPECT_TRUE(g.guards_intact());
    EXPECT_TRUE(work.guards_intact());
  }
}

}  // namespace
