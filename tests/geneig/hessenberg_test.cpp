// Hessenberg reduction: Q' A Q = H with Q from dorghr on the stored
// reflectors, orthogonality, the Hessenberg shape, agreement with dgehrd,
// the scalars outside the block, and the rows and columns left alone,
// across panel widths, full panels and tails.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "common/blas.h"
#include "common/constants.h"
#include "geneig/geneig_hessenberg.h"
#include "geneig/geneig_tuning.h"
#include "support/general_matrices.h"
#include "support/lapack_geneig_oracle.h"

namespace {

bool rstest_same(double a, double b) { return rs::to_bits(a) == rs::to_bits(b); }

using geneigtest::at;
using geneigtest::Dense;
constexpr double kEps = std::numeric_limits<double>::epsilon();
const double kGuard = rs::from_bits(0x7FF8DEADBEEF0007ull);

// Random matrix that is upper triangular outside [ilo, ihi), as balancing
// leaves it.
Dense structured(int n, int ilo, int ihi, uint64_t seed) {
  Dense a = geneigtest::random_dense(n, seed);
  for (int j = 0; j < ilo; ++j)
    for (int i = j + 1; i < n; ++i) at(a, n, i, j) = 0;
  for (int i = ihi; i < n; ++i)
    for (int j = 0; j < i; ++j) at(a, n, i, j) = 0;
  return a;
}

TEST(GeneigHessenberg, BlockSize) {
  EXPECT_EQ(rs::geneig_hessenberg_block(0, rs::kGeneigHessenbergLargeAbove),
            rs::kGeneigHessenbergBlockSmall);
  EXPECT_EQ(rs::geneig_hessenberg_block(0, rs::kGeneigHessenbergLargeAbove + 1),
            rs::kGeneigHessenbergBlockLarge);
  EXPECT_EQ(rs::geneig_hessenberg_block(7, 7 + rs::kGeneigHessenbergLargeAbove + 1),
            rs::kGeneigHessenbergBlockLarge);
}

TEST(GeneigHessenberg, SimilarityOrthogonalityAndDgehrd) {
  struct Size {
    int n, ilo, ihi;
  };
  const int nb = rs::kGeneigHessenbergBlockSmall;
  const Size sizes[] = {
      {1, 0, 1},
      {2, 0, 2},
      {3, 0, 3},
      {10, 0, 10},
      {nb, 0, nb},
      {nb + 1, 0, nb + 1} /* one full panel, empty tail */,
      {nb + 2, 0, nb + 2},
      {150, 4, 141},
      {2 * nb + 1, 0, 2 * nb + 1},
      {12, 3, 9},
      {9, 4, 5},
      {9, 4, 6},
      {rs::kGeneigHessenbergLargeAbove + 3, 2, rs::kGeneigHessenbergLargeAbove + 3},
  };
  for (const Size& s : sizes) {
    SCOPED_TRACE(testing::Message() << s.n << " [" << s.ilo << ", " << s.ihi << ")");
    const int n = s.n;
    const Dense a0 = structured(n, s.ilo, s.ihi, 100 + n);
    Dense a = a0;
    std::vector<double> tau(static_cast<size_t>(n) + 2, kGuard);
    const int blk = rs::geneig_hessenberg_block(s.ilo, s.ihi);
    std::vector<double> work(static_cast<size_t>(n) * blk + blk * blk + 2, kGuard);
    rs::geneig_hessenberg_reduce(n, s.ilo, s.ihi, a.data(), n, tau.data() + 1, work.data() + 1);
    EXPECT_TRUE(rstest_same(tau[0], kGuard) && rstest_same(tau[n + 1], kGuard));
    EXPECT_TRUE(rstest_same(work[0], kGuard) && rstest_same(work.back(), kGuard));
    for (int i = 0; i < s.ilo; ++i) EXPECT_EQ(tau[1 + i], 0.0);
    for (int i = s.ihi; i < n; ++i) EXPECT_EQ(tau[1 + i], 0.0);
    if (s.ihi >= 1) {
      EXPECT_TRUE(rstest_same(tau[s.ihi], kGuard)) << "tau(ihi-1) written";
    }

    // Q from dorghr on our reflectors; H the Hessenberg part.
    Dense q = a;
    ASSERT_EQ(
        geneigtest::lapack::orghr(n, s.ilo + 1, std::max(s.ihi, 1), q.data(), n, tau.data() + 1),
        0);
    Dense h = a;
    for (int j = 0; j < n; ++j)
      for (int i = j + 2; i < n; ++i) at(h, n, i, j) = 0;
    // R := Q' A0 Q - H
    Dense t(a.size()), r(a.size());
    rs::blas::dgemm('T', 'N', n, n, n, 1.0, q.data(), n, a0.data(), n, 0.0, t.data(), n);
    rs::blas::dgemm('N', 'N', n, n, n, 1.0, t.data(), n, q.data(), n, 0.0, r.data(), n);
    for (size_t k = 0; k < r.size(); ++k) r[k] -= h[k];
    const double anorm = geneigtest::frobenius(n, a0.data(), n);
    EXPECT_LE(geneigtest::frobenius(n, r.data(), n) / (anorm * n * kEps), 4.0);
    // Q'Q - I
    rs::blas::dgemm('T', 'N', n, n, n, 1.0, q.data(), n, q.data(), n, 0.0, t.data(), n);
    for (int i = 0; i < n; ++i) at(t, n, i, i) -= 1.0;
    EXPECT_LE(geneigtest::frobenius(n, t.data(), n) / (n * kEps), 4.0);

    // dgehrd gives the same H up to rounding.
    Dense oa = a0;
    std::vector<double> otau(static_cast<size_t>(std::max(n - 1, 1)));
    ASSERT_EQ(
        geneigtest::lapack::gehrd(n, s.ilo + 1, std::max(s.ihi, 1), oa.data(), n, otau.data()), 0);
    double diff = 0;
    for (int j = 0; j < n; ++j)
      for (int i = 0; i <= std::min(j + 1, n - 1); ++i)
        diff = std::max(diff, std::fabs(at(h, n, i, j) - at(oa, n, i, j)));
    EXPECT_LE(diff / geneigtest::max_abs(n, a0.data(), n), 200 * n * kEps);

    // Columns before ilo keep their zeros below the diagonal, rows from ihi
    // their zeros left of it, and the block of rows ihi.. below columns
    // ilo.. is untouched.
    for (int j = 0; j < s.ilo; ++j)
      for (int i = j + 1; i < n; ++i) EXPECT_EQ(at(a, n, i, j), 0.0);
    for (int i = s.ihi; i < n; ++i)
      for (int j = 0; j < n; ++j) EXPECT_EQ(at(a, n, i, j), at(a0, n, i, j)) << i << "," << j;
  }
}

}  // namespace
