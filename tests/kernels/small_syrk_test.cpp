// The lower rank-k update against the BLAS dsyrk, the AVX2 body directly
// and through the dispatch on both sides of its crossovers: lower triangle
// to rounding, the strictly upper triangle and the padding bit for bit
// untouched, C unread when beta = 0, A unread when alpha = 0; other
// letters go to the BLAS.
#include "kernels/small_syrk.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>

#include "common/blas.h"
#include "kernels/gemm_nt_tile.h"
#include "kernels/kernels_tuning.h"
#include "small_nt_common.h"

namespace {

using nttest::GuardedMat;
using rs::kSyrkSmallMaxDepth;
using rs::kSyrkSmallMaxOrder;
using rs::nt_tile::kTileCols;
using rs::nt_tile::kTileRows;
constexpr double kEps = rstest::kEps;
constexpr uint64_t kUpperBits = 0x7FF8000000ABCDEFull;

using SyrkFn = void (*)(int32_t, int32_t, double, const double*, int32_t, double, double*, int32_t);

void via_dispatch(int32_t n, int32_t k, double alpha, const double* a, int32_t lda, double beta,
                  double* c, int32_t ldc) {
  rs::syrk('L', 'N', n, k, alpha, a, lda, beta, c, ldc);
}

void check(SyrkFn f, int32_t n, int32_t k, double alpha, double beta, uint64_t seed) {
  SCOPED_TRACE(nttest::shape(n, n, k, alpha, beta));
  GuardedMat a = nttest::random_block(n, k, 3, seed);
  GuardedMat c = nttest::random_block(n, n, 2, seed + 1);
  for (int32_t j = 0; j < n; ++j)
    for (int32_t i = 0; i < j; ++i) c(i, j) = std::bit_cast<double>(kUpperBits);
  if (alpha == 0.0)
    for (int32_t j = 0; j < k; ++j)
      for (int32_t i = 0; i < n; ++i) a(i, j) = rstest::kPoison;
  GuardedMat ref = c;
  if (beta == 0.0)
    for (int32_t j = 0; j < n; ++j)
      for (int32_t i = j; i < n; ++i) c(i, j) = rstest::kPoison;
  f(n, k, alpha, a.data(), a.ld, beta, c.data(), c.ld);
  if (n > 0) rs::blas::dsyrk('L', 'N', n, k, alpha, a.data(), a.ld, beta, ref.data(), ref.ld);
  ASSERT_TRUE(c.guards_intact());
  for (int32_t j = 0; j < n; ++j) {
    for (int32_t i = 0; i < j; ++i)
      ASSERT_EQ(std::bit_cast<uint64_t>(c(i, j)), kUpperBits) << "upper written " << i << "," << j;
    for (int32_t i = j; i < n; ++i) {
      double mag = 0.0;
      if (alpha != 0.0)
        for (int32_t l = 0; l < k; ++l) mag += std::fabs(a(i, l) * a(j, l));
      const double tol = 2.0 * (k + 2) * kEps * (std::fabs(alpha) * mag + std::fabs(ref(i, j)));
      ASSERT_FALSE(std::isnan(c(i, j))) << i << "," << j;
      ASSERT_LE(std::fabs(c(i, j) - ref(i, j)), tol) << i << "," << j;
    }
  }
}

TEST(SmallSyrk, Avx2BodyMatchesBlasOnEveryTileEdge) {
  SKIP_WITHOUT_AVX2();
  const int32_t ns[] = {0,
                        1,
                        2,
                        3,
                        kTileCols - 1,
                        kTileCols,
                        kTileCols + 1,
                        kTileRows - 1,
                        kTileRows,
                        kTileRows + 1,
                        2 * kTileRows + 3,
                        3 * kTileRows + kTileCols};
  uint64_t seed = 1;
  for (int32_t n : ns)
    for (int32_t k : {0, 1, 2, 13})
      for (double alpha : {-1.0, 0.5, 0.0})
        for (double beta : {1.0, 0.0, -2.0}) check(rs::syrk_avx2, n, k, alpha, beta, seed += 2);
}

// Around the crossovers of either kernel set (the AVX2 body below and at
// them, the BLAS above).
TEST(SmallSyrk, DispatchMatchesBlasAroundTheCrossovers) {
  const std::pair<int32_t, int32_t> shapes[] = {
      {kSyrkSmallMaxOrder - 1, 7},
      {kSyrkSmallMaxOrder, kSyrkSmallMaxDepth},
      {kSyrkSmallMaxOrder + 1, 5},
      {9, kSyrkSmallMaxDepth + 1},
      {kSyrkSmallMaxOrder / 2, kSyrkSmallMaxDepth / 2},
      // The bounds on BLIS's AVX-512 set.
      {rs::kSyrkSmallMaxOrderAvx512, rs::kSyrkSmallMaxDepthAvx512},
      {rs::kSyrkSmallMaxOrderAvx512 + 1, 40},
      {40, rs::kSyrkSmallMaxDepthAvx512 + 1}};
  uint64_t seed = 500;
  for (auto [n, k] : shapes)
    for (double alpha : {-1.0, 0.5})
      for (double beta : {1.0, 0.0}) check(via_dispatch, n, k, alpha, beta, seed += 2);
}

// Other letters go to the BLAS (whose rounding depends on the alignment of
// its operands, so the comparison is to rounding): the upper triangle of
// A' * A, the strictly lower one left as it was.
TEST(SmallSyrk, OtherLettersMatchBlas) {
  const int32_t n = 10, k = 6;
  GuardedMat a = nttest::random_block(k, n, 1, 77);
  GuardedMat c = nttest::random_block(n, n, 1, 78);
  GuardedMat ref = c;
  rs::syrk('U', 'T', n, k, -1.0, a.data(), a.ld, 1.0, c.data(), c.ld);
  rs::blas::dsyrk('U', 'T', n, k, -1.0, a.data(), a.ld, 1.0, ref.data(), ref.ld);
  EXPECT_TRUE(c.guards_intact());
  for (int32_t j = 0; j < n; ++j)
    for (int32_t i = 0; i < n; ++i)
      EXPECT_NEAR(c(i, j), ref(i, j), 16.0 * (k + 2) * kEps * (1.0 + std::fabs(ref(i, j))));
}

}  // namespace
