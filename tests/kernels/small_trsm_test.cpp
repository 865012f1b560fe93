// The right-side solve with L' against the BLAS dtrsm, the AVX2 body
// directly and through the dispatch on both sides of its crossovers, on
// well and moderately ill-conditioned L: residual X L' - alpha B and the
// difference from the BLAS (taken through L', so that the bound does not
// depend on the conditioning) to rounding; the strictly upper triangle of
// L never read, nothing outside B written; alpha = 0 reads neither.
#include "kernels/small_trsm.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "common/blas.h"
#include "kernels/gemm_nt_tile.h"
#include "kernels/kernels_tuning.h"
#include "small_nt_common.h"

namespace {

using nttest::GuardedMat;
using rs::kTrsmSmallMaxOrder;
using rs::kTrsmSmallMaxRows;
using rs::nt_tile::kTileCols;
using rs::nt_tile::kTileRows;
constexpr double kEps = rstest::kEps;

using TrsmFn = void (*)(int32_t, int32_t, double, const double*, int32_t, double*, int32_t);

void via_dispatch(int32_t m, int32_t n, double alpha, const double* l, int32_t lda, double* b,
                  int32_t ldb) {
  rs::trsm('R', 'L', 'T', 'N', m, n, alpha, l, lda, b, ldb);
}

// Lower triangle with the strictly upper part poisoned.  Well conditioned:
// diagonal in [1, 2), off-diagonal entries below 1/n.  Ill conditioned:
// the diagonal graded from 1 down to 1e-5, off-diagonal entries up to 0.3.
GuardedMat lower_triangle(int32_t n, bool ill, uint64_t seed) {
  GuardedMat l(n, n, 2, rstest::kPoison);
  std::mt19937_64 gen(seed);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  for (int32_t j = 0; j < n; ++j) {
    const double grade = ill && n > 1 ? std::pow(10.0, -5.0 * j / (n - 1)) : 1.0;
    l(j, j) = grade * (1.0 + std::fabs(u(gen)));
    for (int32_t i = j + 1; i < n; ++i) l(i, j) = ill ? 0.3 * u(gen) : u(gen) / n;
  }
  return l;
}

void check(TrsmFn f, int32_t m, int32_t n, double alpha, bool ill, uint64_t seed) {
  SCOPED_TRACE(nttest::shape(m, n, 0, alpha, 0.0) + (ill ? " ill" : " well"));
  GuardedMat l = lower_triangle(n, ill, seed);
  GuardedMat b = nttest::random_block(m, n, 3, seed + 1);
  const GuardedMat b0 = b;
  if (alpha == 0.0) {
    for (int32_t j = 0; j < n; ++j)
      for (int32_t i = j; i < n; ++i) l(i, j) = rstest::kPoison;
    for (int32_t j = 0; j < n; ++j)
      for (int32_t i = 0; i < m; ++i) b(i, j) = rstest::kPoison;
  }
  GuardedMat ref = b0;
  const GuardedMat l0 = l;
  f(m, n, alpha, l.data(), l.ld, b.data(), b.ld);
  ASSERT_TRUE(b.guards_intact());
  ASSERT_TRUE(rstest::same_bits(l, l0)) << "L written";
  if (alpha == 0.0) {
    for (int32_t j = 0; j < n; ++j)
      for (int32_t i = 0; i < m; ++i) ASSERT_EQ(b(i, j), 0.0);
    return;
  }
  if (m > 0 && n > 0)
    rs::blas::dtrsm('R', 'L', 'T', 'N', m, n, alpha, l.data(), l.ld, ref.data(), ref.ld);
  for (int32_t i = 0; i < m; ++i)
    for (int32_t j = 0; j < n; ++j) {
      // (X L')(i, j) = sum over c <= j of X(i, c) L(j, c)
      double r = -alpha * b0(i, j), d = 0.0, mag = std::fabs(alpha * b0(i, j));
      for (int32_t c = 0; c <= j; ++c) {
        r += b(i, c) * l(j, c);
        d += (b(i, c) - ref(i, c)) * l(j, c);
        mag += (std::fabs(b(i, c)) + std::fabs(ref(i, c))) * std::fabs(l(j, c));
      }
      ASSERT_FALSE(std::isnan(b(i, j))) << i << "," << j;
      const double tol = 4.0 * (n + 2) * kEps * mag;
      ASSERT_LE(std::fabs(r), tol) << "residual " << i << "," << j;
      ASSERT_LE(std::fabs(d), tol) << "against the BLAS " << i << "," << j;
      if (!ill) {
        ASSERT_LE(std::fabs(b(i, j) - ref(i, j)), 8.0 * (n + 2) * kEps * (1.0 + mag));
      }
    }
}

TEST(SmallTrsm, Avx2BodyMatchesBlasOnEveryTileEdge) {
  SKIP_WITHOUT_AVX2();
  const int32_t ms[] = {0, 1, 2, 3, kTileRows - 1, kTileRows, kTileRows + 1, 2 * kTileRows + 3};
  const int32_t ns[] = {0, 1, 2, 3, kTileCols - 1, kTileCols, kTileCols + 1, 2 * kTileCols + 3, 31};
  uint64_t seed = 1;
  for (int32_t m : ms)
    for (int32_t n : ns)
      for (double alpha : {1.0, -1.0, 0.5, 0.0})
        for (bool ill : {false, true}) check(rs::trsm_avx2, m, n, alpha, ill, seed += 2);
}

TEST(SmallTrsm, DispatchMatchesBlasAroundTheCrossovers) {
  const std::pair<int32_t, int32_t> shapes[] = {{kTrsmSmallMaxRows, kTrsmSmallMaxOrder},
                                                {kTrsmSmallMaxRows - 1, kTrsmSmallMaxOrder - 1},
                                                {kTrsmSmallMaxRows + 1, 7},
                                                {9, kTrsmSmallMaxOrder + 1}};
  uint64_t seed = 700;
  for (auto [m, n] : shapes)
    for (bool ill : {false, true}) check(via_dispatch, m, n, 1.0, ill, seed += 2);
}

// Other letters go to the BLAS (whose rounding depends on the alignment of
// its operands, so the comparison is to rounding).
TEST(SmallTrsm, OtherLettersMatchBlas) {
  const int32_t m = 7, n = 5;
  GuardedMat l = lower_triangle(m, false, 31);
  GuardedMat b = nttest::random_block(m, n, 1, 32);
  GuardedMat ref = b;
  rs::trsm('L', 'L', 'N', 'N', m, n, 2.0, l.data(), l.ld, b.data(), b.ld);
  rs::blas::dtrsm('L', 'L', 'N', 'N', m, n, 2.0, l.data(), l.ld, ref.data(), ref.ld);
  for (int32_t j = 0; j < n; ++j)
    for (int32_t i = 0; i < m; ++i)
      EXPECT_NEAR(b(i, j), ref(i, j), 64.0 * m * kEps * (1.0 + std::fabs(ref(i, j))))
          << i << "," << j;
  EXPECT_TRUE(b.guards_intact());
}

// Hand-made: X [2 0; 1 4]' = [2 9] gives X = [1 2].
TEST(SmallTrsm, SmallExact) {
  SKIP_WITHOUT_AVX2();
  const double l[4] = {2.0, 1.0, rstest::kPoison, 4.0};
  double x[2] = {2.0, 9.0};
  rs::trsm_avx2(1, 2, 1.0, l, 2, x, 1);
  EXPECT_EQ(x[0], 1.0);
  EXPECT_EQ(x[1], 2.0);
}

}  // namespace
