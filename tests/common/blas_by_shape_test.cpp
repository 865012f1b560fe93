// The library's BLAS calls that pick BLIS's kernel set by shape: every
// option letter and both sides of each rule against the program's own BLAS
// (the LAPACK oracle's OpenBLAS), on guarded operands with a leading
// dimension beyond the rows; beta = 0 must overwrite C whatever it held,
// alpha = 0 must set B to zero.
// On a processor with AVX-512 the small shapes run on BLIS's AVX2 set
// through its expert interface and the others on its AVX-512 set; elsewhere
// every call is the plain BLAS call.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>

#include "common/blas.h"
#include "common/blas_kernel_set.h"
#include "common/common_tuning.h"
#include "support/guarded.h"
#include "support/matrices.h"

namespace {

using rstest::GuardedMat;

// max |x - y| over the block; infinite when either holds a NaN.
double max_diff(const GuardedMat& x, const GuardedMat& y) {
  double d = 0.0;
  for (int32_t j = 0; j < x.n; ++j)
    for (int32_t i = 0; i < x.m; ++i) {
      const double e = std::fabs(x(i, j) - y(i, j));
      d = std::isnan(e) ? HUGE_VAL : std::fmax(d, e);
    }
  return d;
}

struct GemmShape {
  int32_t m, n, k;
};

TEST(BlasByShape, RulesAtTheirBounds) {
  // 64 * 64 * 64 is the work bound; a thin side of kAvx2GemmMaxThinSide.
  EXPECT_TRUE(rs::gemm_takes_avx2_set(64, 64, 64));
  EXPECT_FALSE(rs::gemm_takes_avx2_set(64, 64, 65));
  EXPECT_FALSE(rs::gemm_takes_avx2_set(65, 64, 64));
  EXPECT_TRUE(rs::gemm_takes_avx2_set(2000, rs::kAvx2GemmMaxThinSide, 2000));
  EXPECT_TRUE(rs::gemm_takes_avx2_set(rs::kAvx2GemmMaxThinSide, 2000, 2000));
  EXPECT_FALSE(rs::gemm_takes_avx2_set(2000, rs::kAvx2GemmMaxThinSide + 1, 2000));
  EXPECT_EQ(rs::avx2_set_for_small_calls(),
            RYNSOLVE_PRIVATE_BLAS && rs::blas_kernel_set() == rs::BlasKernelSet::kAvx512);
}

TEST(BlasByShape, GemmMatchesTheProgramsBlas) {
  // Small (AVX2 set where the rules apply), thin, and large (AVX-512 set).
  const GemmShape shapes[] = {{1, 1, 1},    {7, 5, 3},     {40, 33, 17},  {64, 64, 64},
                              {65, 64, 64}, {300, 16, 90}, {16, 300, 90}, {150, 170, 130}};
  const double betas[] = {0.0, 1.0, -0.5};
  uint64_t seed = 1;
  for (const GemmShape& s : shapes)
    for (char ta : {'N', 'T'})
      for (char tb : {'N', 'T'})
        for (double beta : betas) {
          SCOPED_TRACE(testing::Message() << "m " << s.m << " n " << s.n << " k " << s.k << " "
                                          << ta << tb << " beta " << beta);
          const int32_t ar = ta == 'N' ? s.m : s.k, ac = ta == 'N' ? s.k : s.m;
          const int32_t br = tb == 'N' ? s.k : s.n, bc = tb == 'N' ? s.n : s.k;
          const GuardedMat a(rstest::random_matrix(ar, ac, seed++), 3);
          const GuardedMat b(rstest::random_matrix(br, bc, seed++), 5);
          GuardedMat c(rstest::random_matrix(s.m, s.n, seed++), 2);
          // With beta = 0 C's entries are not read: NaN must not survive.
          if (beta == 0.0)
            for (int32_t j = 0; j < s.n; ++j)
              for (int32_t i = 0; i < s.m; ++i) c(i, j) = rstest::kPoison;
          GuardedMat ref = c;
          rs::blas::dgemm_by_shape(ta, tb, s.m, s.n, s.k, 0.75, a.data(), a.ld, b.data(), b.ld,
                                   beta, c.data(), c.ld);
          rs::blas::dgemm(ta, tb, s.m, s.n, s.k, 0.75, a.data(), a.ld, b.data(), b.ld, beta,
                          ref.data(), ref.ld);
          EXPECT_TRUE(c.guards_intact());
          EXPECT_LE(max_diff(c, ref), 16 * s.k * rstest::kEps);
        }
}

struct TrsmCase {
  char side;
  int32_t m, n;
};

TEST(BlasByShape, TrsmMatchesTheProgramsBlas) {
  // Triangle orders up to kAvx2TrsmMaxOrder (one solve), above it (one
  // split) and several times above it (splits within splits, halves not a
  // multiple of kTrsmSplitAlign, thin other dimension).
  const int32_t at = rs::kAvx2TrsmMaxOrder, big = rs::kAvx2TrsmMaxOrder + 30;
  const int32_t huge = 5 * rs::kAvx2TrsmMaxOrder + 3;
  const TrsmCase cases[] = {{'L', 1, 1},    {'L', 37, 20},  {'R', 20, 37},   {'L', at, 7},
                            {'R', 7, at},   {'L', big, 9},  {'R', 9, big},   {'L', big, 260},
                            {'L', huge, 5}, {'R', 5, huge}, {'R', 70, huge}, {'L', huge, 90}};
  uint64_t seed = 100;
  for (const TrsmCase& t : cases)
    for (char uplo : {'L', 'U'})
      for (char ta : {'N', 'T'})
        for (char diag : {'N', 'U'})
          for (double alpha : {-1.25, 0.0}) {
            SCOPED_TRACE(testing::Message() << t.side << uplo << ta << diag << " m " << t.m << " n "
                                            << t.n << " alpha " << alpha);
            const int32_t order = t.side == 'L' ? t.m : t.n;
            // Well conditioned triangle: diagonal near 2, small off-diagonal.
            rstest::Mat tri = rstest::random_matrix(order, order, seed++);
            for (int32_t j = 0; j < order; ++j)
              for (int32_t i = 0; i < order; ++i)
                tri(i, j) = i == j ? 2.0 + 0.5 * tri(i, j) : tri(i, j) / order;
            const GuardedMat a(tri, 4);
            GuardedMat b(rstest::random_matrix(t.m, t.n, seed++), 3);
            // With alpha = 0 B's entries are not read: NaN must not survive.
            if (alpha == 0.0)
              for (int32_t j = 0; j < t.n; ++j)
                for (int32_t i = 0; i < t.m; ++i) b(i, j) = rstest::kPoison;
            GuardedMat ref = b;
            rs::blas::dtrsm_by_shape(t.side, uplo, ta, diag, t.m, t.n, alpha, a.data(), a.ld,
                                     b.data(), b.ld);
            rs::blas::dtrsm(t.side, uplo, ta, diag, t.m, t.n, alpha, a.data(), a.ld, ref.data(),
                            ref.ld);
            EXPECT_TRUE(b.guards_intact());
            EXPECT_LE(max_diff(b, ref), 64 * order * rstest::kEps);
          }
}

}  // namespace
