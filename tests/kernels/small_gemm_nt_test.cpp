// The AVX2 register kernel C := alpha * A * B' + beta * C against the BLAS
// dgemm: every edge shape of the register tiles, k = 0 and 1, padded
// leading dimensions, the special alpha and beta; no write outside C,
// C unread when beta = 0, A and B unread when alpha = 0.
#include "kernels/small_gemm_nt.h"

#include <gtest/gtest.h>

#include <cmath>

#include "common/blas.h"
#include "kernels/gemm_nt_tile.h"
#include "small_nt_common.h"

namespace {

using nttest::GuardedMat;
using rs::nt_tile::kTileCols;
using rs::nt_tile::kTileRows;
constexpr double kEps = rstest::kEps;

// Kernel and BLAS start from the same C, and the results are compared entry by entry. B is n by k
// because the product uses its transpose.
void check(int32_t m, int32_t n, int32_t k, double alpha, double beta, uint64_t seed) {
  SCOPED_TRACE(nttest::shape(m, n, k, alpha, beta));
  GuardedMat a = nttest::random_block(m, k, 2, seed);
  GuardedMat b = nttest::random_block(n, k, 3, seed + 1);
  GuardedMat c = nttest::random_block(m, n, 5, seed + 2);
  if (alpha == 0.0) {
    for (int32_t j = 0; j < k; ++j) {
      for (int32_t i = 0; i < m; ++i) a(i, j) = rstest::kPoison;
      for (int32_t i = 0; i < n; ++i) b(i, j) = rstest::kPoison;
    }
  }
  // Copied before C is poisoned, so the reference starts from ordinary numbers even when beta = 0.
  GuardedMat ref = c;
  if (beta == 0.0)
    for (int32_t j = 0; j < n; ++j)
      for (int32_t i = 0; i < m; ++i) c(i, j) = rstest::kPoison;
  rs::gemm_nt_avx2(m, n, k, alpha, a.data(), a.ld, b.data(), b.ld, beta, c.data(), c.ld);
  if (m > 0 && n > 0)
    rs::blas::dgemm('N', 'T', m, n, k, alpha, a.data(), a.ld, b.data(), b.ld, beta, ref.data(),
                    ref.ld);
  ASSERT_TRUE(c.guards_intact());
  for (int32_t j = 0; j < n; ++j)
    for (int32_t i = 0; i < m; ++i) {
      // Sum of |a| |b| behind this entry, so that cancellation in the product does not shrink the
      // bound. Skipped for alpha = 0, where the poison in A and B would enter it.
      double mag = 0.0;
      if (alpha != 0.0)
        for (int32_t l = 0; l < k; ++l) mag += std::fabs(a(i, l) * b(j, l));
      // With k = 17 the factor is 38 eps. With k = 0 and beta = 0 the bound is zero, so C must be
      // exactly zero.
      const double tol = 2.0 * (k + 2) * kEps * (std::fabs(alpha) * mag + std::fabs(ref(i, j)));
      ASSERT_FALSE(std::isnan(c(i, j))) << i << "," << j;
      ASSERT_LE(std::fabs(c(i, j) - ref(i, j)), tol) << i << "," << j;
    }
}

TEST(SmallGemmNt, MatchesBlasOnEveryTileEdge) {
  SKIP_WITHOUT_AVX2();
  const int32_t ms[] = {
      0, 1, 2, 3, 4, 5, kTileRows - 1, kTileRows, kTileRows + 1, 2 * kTileRows + 3};
  const int32_t ns[] = {0, 1, 2, 3, kTileCols - 1, kTileCols, kTileCols + 1, 2 * kTileCols + 3};
  // Each check draws from three consecutive seeds, hence the step of 3: the first call uses 4, 5
  // and 6, the next starts at 7.
  uint64_t seed = 1;
  for (int32_t m : ms)
    for (int32_t n : ns)
      for (int32_t k : {0, 1, 2, 17})
        for (double alpha : {-1.0, 0.5, 0.0})
          for (double beta : {1.0, 0.0, -2.0}) check(m, n, k, alpha, beta, seed += 3);
}

// Hand-made: [1 2; 3 4] * [1 0; 1 1]' - [1 1; 1 1] = [0 2; 2 6].
TEST(SmallGemmNt, SmallExact) {
  SKIP_WITHOUT_AVX2();
  // Arrays are column-major, so c[1] is row 1 of column 0. A * B' is [1 3; 3 7] before C is
  // subtracted; such small integers carry no rounding, which permits exact comparison.
  const double a[4] = {1.0, 3.0, 2.0, 4.0};
  const double b[4] = {1.0, 1.0, 0.0, 1.0};
  double c[4] = {1.0, 1.0, 1.0, 1.0};
  rs::gemm_nt_avx2(2, 2, 2, 1.0, a, 2, b, 2, -1.0, c, 2);
  EXPECT_EQ(c[0], 0.0);
  EXPECT_EQ(c[1], 2.0);
  EXPECT_EQ(c[2], 2.0);
  EXPECT_EQ(c[3], 6.0);
}

}  // namespace
