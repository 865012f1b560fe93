// The packed product C := alpha * op(A) * op(B) + beta * C against the BLAS
// dgemm: the four transposition pairs, every edge of the register tiles and
// of the k, m and n blocks, k = 0 and 1, padded leading dimensions, the
// special alpha and beta; no write outside C, C unread when beta = 0, A
// and B unread when alpha = 0; the dispatch on both sides of each
// crossover.
#include "kernels/packed_gemm.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>

#include "common/blas.h"
#include "kernels/gemm_nt_tile.h"
#include "kernels/kernels_tuning.h"
#include "small_nt_common.h"

namespace {

// The packed body's workspace, aligned as it requires.
double* packing_work() {
  static const std::unique_ptr<void, decltype(&std::free)> work(
      std::aligned_alloc(rs::kPackedGemmWorkAlign, rs::kPackedGemmWorkBytes), &std::free);
  return static_cast<double*>(work.get());
}

using nttest::GuardedMat;
using rs::kPackedGemmKc;
using rs::kPackedGemmMc;
using rs::kPackedGemmNc;
using rs::nt_tile::kTileCols;
using rs::nt_tile::kTileRows;
constexpr double kEps = rstest::kEps;

enum class Path { kPacked, kDispatch };

struct Shape {
  int32_t m, n, k;
};

void check(Path path, char ta, char tb, Shape s, double alpha, double beta, uint64_t seed) {
  const auto [m, n, k] = s;
  SCOPED_TRACE(std::string(1, ta) + std::string(1, tb) + " " + nttest::shape(m, n, k, alpha, beta));
  // A stored m by k ('N') or k by m ('T'), B k by n ('N') or n by k ('T').
  GuardedMat a =
      ta == 'N' ? nttest::random_block(m, k, 2, seed) : nttest::random_block(k, m, 3, seed);
  GuardedMat b =
      tb == 'N' ? nttest::random_block(k, n, 1, seed + 1) : nttest::random_block(n, k, 4, seed + 1);
  GuardedMat c = nttest::random_block(m, n, 5, seed + 2);
  auto opa = [&](int32_t i, int32_t l) { return ta == 'N' ? a(i, l) : a(l, i); };
  auto opb = [&](int32_t l, int32_t j) { return tb == 'N' ? b(l, j) : b(j, l); };
  GuardedMat ref = c;
  // magnitudes |op(A)| |op(B)| before A and B are poisoned
  std::vector<double> mag(static_cast<size_t>(m) * n, 0.0);
  for (int32_t j = 0; j < n; ++j)
    for (int32_t i = 0; i < m; ++i)
      for (int32_t l = 0; l < k; ++l)
        mag[static_cast<size_t>(i) + static_cast<size_t>(j) * m] +=
            std::fabs(opa(i, l) * opb(l, j));
  if (m > 0 && n > 0)
    rs::blas::dgemm(ta, tb, m, n, k, alpha, a.data(), a.ld, b.data(), b.ld, beta, ref.data(),
                    ref.ld);
  if (alpha == 0.0) {
    for (auto* x : {&a, &b})
      for (int32_t j = 0; j < x->n; ++j)
        for (int32_t i = 0; i < x->m; ++i) (*x)(i, j) = rstest::kPoison;
  }
  const GuardedMat c0 = c;
  if (beta == 0.0)
    for (int32_t j = 0; j < n; ++j)
      for (int32_t i = 0; i < m; ++i) c(i, j) = rstest::kPoison;
  if (path == Path::kPacked) {
    rs::gemm_packed_avx2(ta, tb, m, n, k, alpha, a.data(), a.ld, b.data(), b.ld, beta, c.data(),
                         c.ld, packing_work());
  } else {
    rs::gemm(ta, tb, m, n, k, alpha, a.data(), a.ld, b.data(), b.ld, beta, c.data(), c.ld);
  }
  ASSERT_TRUE(c.guards_intact());
  for (int32_t j = 0; j < n; ++j)
    for (int32_t i = 0; i < m; ++i) {
      const double tol =
          2.0 * (k + 2) * kEps *
          (std::fabs(alpha) * mag[static_cast<size_t>(i) + static_cast<size_t>(j) * m] +
           std::fabs(beta * c0(i, j)));
      ASSERT_FALSE(std::isnan(c(i, j))) << i << "," << j;
      ASSERT_LE(std::fabs(c(i, j) - ref(i, j)), tol) << i << "," << j;
    }
}

constexpr char kPairs[4][2] = {{'N', 'N'}, {'N', 'T'}, {'T', 'N'}, {'T', 'T'}};

TEST(PackedGemm, MatchesBlasOnEveryTileEdge) {
  SKIP_WITHOUT_AVX2();
  const int32_t ms[] = {0, 1, kTileRows - 1, kTileRows, kTileRows + 1, 2 * kTileRows + 5};
  const int32_t ns[] = {0, 1, kTileCols - 1, kTileCols, kTileCols + 1, 2 * kTileCols + 3};
  uint64_t seed = 1;
  for (const auto& p : kPairs)
    for (int32_t m : ms)
      for (int32_t n : ns)
        for (int32_t k : {0, 1, 2, 17})
          for (double alpha : {1.0, -1.0, 0.5, 0.0})
            for (double beta : {1.0, 0.0, -2.0})
              check(Path::kPacked, p[0], p[1], {m, n, k}, alpha, beta, seed += 3);
}

// Shapes crossing the k, m and n blocks (and the tile edges inside them).
TEST(PackedGemm, MatchesBlasAcrossBlockEdges) {
  SKIP_WITHOUT_AVX2();
  const Shape shapes[] = {{kPackedGemmMc + 5, 7, kPackedGemmKc + 1},
                          {kTileRows + 1, kPackedGemmNc + 3, 2 * kPackedGemmKc + 1},
                          {2 * kPackedGemmMc + 1, kPackedGemmNc + 3, 5},
                          {kPackedGemmMc, kPackedGemmNc, kPackedGemmKc}};
  uint64_t seed = 7;
  for (const auto& p : kPairs)
    for (const Shape& s : shapes) {
      check(Path::kPacked, p[0], p[1], s, -1.0, -2.0, seed += 3);
      check(Path::kPacked, p[0], p[1], s, 0.5, 0.0, seed += 3);
    }
  check(Path::kPacked, 'N', 'T', shapes[0], 1.0, 1.0, seed += 3);
}

// Hand-made: [1 2; 3 4] * [1 0; 1 1]' - [1 1; 1 1] = [0 2; 2 6], in every
// transposition pair.
TEST(PackedGemm, SmallExact) {
  SKIP_WITHOUT_AVX2();
  const double a[4] = {1.0, 3.0, 2.0, 4.0};   // A
  const double at[4] = {1.0, 2.0, 3.0, 4.0};  // A'
  const double b[4] = {1.0, 1.0, 0.0, 1.0};   // B with op(B) = B'
  const double bt[4] = {1.0, 0.0, 1.0, 1.0};  // B'
  for (const auto& p : kPairs) {
    double c[4] = {1.0, 1.0, 1.0, 1.0};
    rs::gemm_packed_avx2(p[0], p[1], 2, 2, 2, 1.0, p[0] == 'N' ? a : at, 2, p[1] == 'T' ? b : bt, 2,
                         -1.0, c, 2, packing_work());
    EXPECT_EQ(c[0], 0.0);
    EXPECT_EQ(c[1], 2.0);
    EXPECT_EQ(c[2], 2.0);
    EXPECT_EQ(c[3], 6.0);
  }
}

// The dispatcher on both sides of each crossover: k at
// kPackedGemmMinDepth - 1, kPackedGemmMinDepth, kPackedGemmMaxDepth and
// kPackedGemmMaxDepth + 1, m and n at kPackedGemmMinOrder - 1 and
// kPackedGemmMinOrder; a thin m or n with k large (on the BLAS).
TEST(PackedGemm, DispatchMatchesBlasAroundCrossovers) {
  const int32_t lo = rs::kPackedGemmMinDepth, hi = rs::kPackedGemmMaxDepth;
  const int32_t w = rs::kPackedGemmMinOrder;
  const Shape shapes[] = {{w, w + 1, lo - 1}, {w, w + 3, lo},       {w + 1, w, hi},
                          {w, w, hi + 1},     {w - 1, w, lo},       {w, w - 1, lo},
                          {lo, w, w},         {w, kTileCols + 1, w}};
  uint64_t seed = 11;
  for (const auto& p : kPairs)
    for (const Shape& s : shapes) check(Path::kDispatch, p[0], p[1], s, -1.0, 1.0, seed += 3);
  for (double alpha : {0.0, 0.5})
    for (double beta : {0.0, -2.0}) check(Path::kDispatch, 'N', 'T', shapes[1], alpha, beta, 5);
  for (int32_t m : {0, 1, kTileRows + 1})
    check(Path::kDispatch, 'T', 'N', {m, kTileCols + 1, 3}, 0.5, -2.0, 9);
}

}  // namespace
