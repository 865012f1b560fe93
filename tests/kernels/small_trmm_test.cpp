// The plain-loop triangular product against the BLAS dtrmm, every option
// and sizes on both sides of the crossovers: results to rounding, the
// triangle's other half and a unit diagonal never read, B's padding never
// written; and the dispatch trmm() on both of its paths.
#include "kernels/small_trmm.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "common/blas.h"
#include "kernels/kernels_tuning.h"

namespace {

constexpr double kEps = std::numeric_limits<double>::epsilon();
const double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr uint64_t kPadBits = 0x7FF8DEAD0000BEEFull;

struct Case {
  char side, uplo, trans, diag;
  int32_t m, n;
  double alpha;
};

std::string describe(const Case& c) {
  return std::string(1, c.side) + c.uplo + c.trans + c.diag + " m " + std::to_string(c.m) + " n " +
         std::to_string(c.n) + " alpha " + std::to_string(c.alpha);
}

// A (order k, leading dimension k + 2) with the named triangle random and
// the rest NaN (the diagonal too when unit); B (leading dimension m + 3)
// random with NaN-pattern padding.
struct Operands {
  int32_t k, lda, ldb;
  std::vector<double> a, b;
  Operands(const Case& c, uint64_t seed) {
    k = c.side == 'L' ? c.m : c.n;
    lda = k + 2;
    ldb = c.m + 3;
    std::mt19937_64 gen(seed);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    a.assign(static_cast<size_t>(lda) * (k > 0 ? k : 1), kNaN);
    for (int32_t j = 0; j < k; ++j)
      for (int32_t i = 0; i < k; ++i) {
        const bool in = c.uplo == 'U' ? i < j : i > j;
        if (in) a[i + static_cast<size_t>(j) * lda] = u(gen);
        if (i == j && c.diag == 'N') a[i + static_cast<size_t>(j) * lda] = 1.0 + 0.5 * u(gen);
      }
    b.assign(static_cast<size_t>(ldb) * (c.n > 0 ? c.n : 1), std::bit_cast<double>(kPadBits));
    for (int32_t j = 0; j < c.n; ++j)
      for (int32_t i = 0; i < c.m; ++i) b[i + static_cast<size_t>(j) * ldb] = u(gen);
  }
  // |op(A)| |B| (or |B| |op(A)|) at (i, j), the scale of that entry's error.
  double magnitude(const Case& c, int32_t i, int32_t j) const {
    auto op = [&](int32_t r, int32_t s) {
      const int32_t p = c.trans == 'T' ? s : r, q = c.trans == 'T' ? r : s;
      if (p == q) return c.diag == 'U' ? 1.0 : std::fabs(a[p + static_cast<size_t>(q) * lda]);
      const bool in = c.uplo == 'U' ? p < q : p > q;
      return in ? std::fabs(a[p + static_cast<size_t>(q) * lda]) : 0.0;
    };
    double s = 0.0;
    for (int32_t l = 0; l < k; ++l) {
      s += c.side == 'L' ? op(i, l) * std::fabs(b[l + static_cast<size_t>(j) * ldb])
                         : std::fabs(b[i + static_cast<size_t>(l) * ldb]) * op(l, j);
    }
    return std::fabs(c.alpha) * s;
  }
};

// Runs f on a copy of B and checks it against the BLAS on another copy.
template <typename F>
void check(const Case& c, uint64_t seed, F f) {
  SCOPED_TRACE(describe(c));
  Operands o(c, seed);
  const std::vector<double> a0 = o.a;
  std::vector<double> ours = o.b, ref = o.b;
  f(c, o.a.data(), o.lda, ours.data(), o.ldb);
  rs::blas::dtrmm(c.side, c.uplo, c.trans, c.diag, c.m, c.n, c.alpha, o.a.data(), o.lda, ref.data(),
                  o.ldb);
  for (size_t i = 0; i < a0.size(); ++i)
    ASSERT_EQ(std::bit_cast<uint64_t>(o.a[i]), std::bit_cast<uint64_t>(a0[i])) << "A written";
  for (int32_t j = 0; j < c.n; ++j) {
    for (int32_t i = 0; i < o.ldb; ++i) {
      const size_t p = i + static_cast<size_t>(j) * o.ldb;
      if (i >= c.m) {
        ASSERT_EQ(std::bit_cast<uint64_t>(ours[p]), kPadBits) << "padding written";
        continue;
      }
      ASSERT_FALSE(std::isnan(ours[p])) << "NaN at " << i << "," << j;
      const double tol = 2.0 * (o.k + 1) * kEps * o.magnitude(c, i, j);
      ASSERT_LE(std::fabs(ours[p] - ref[p]), tol) << i << "," << j;
    }
  }
}

std::vector<Case> cases() {
  std::vector<Case> r;
  const std::pair<int32_t, int32_t> shapes[] = {{1, 1},   {1, 5},  {4, 4},  {5, 3},   {7, 8},
                                                {16, 16}, {3, 33}, {33, 3}, {32, 64}, {40, 9}};
  for (char side : {'L', 'R'})
    for (char uplo : {'U', 'L'})
      for (char trans : {'N', 'T'})
        for (char diag : {'U', 'N'})
          for (auto [m, n] : shapes)
            for (double alpha : {1.0, -1.0, 0.75})
              r.push_back({side, uplo, trans, diag, m, n, alpha});
  return r;
}

TEST(SmallTrmm, MatchesBlasForEveryOption) {
  uint64_t seed = 1;
  for (const Case& c : cases())
    check(c, seed++, [](const Case& c, const double* a, int32_t lda, double* b, int32_t ldb) {
      rs::trmm_small(c.side, c.uplo, c.trans, c.diag, c.m, c.n, c.alpha, a, lda, b, ldb);
    });
}

// Both paths of the dispatch: sizes below and above the crossovers.
TEST(SmallTrmm, DispatchMatchesBlasOnBothPaths) {
  const int32_t big = rs::kTrmmSmallMaxOrder + 8;
  const std::vector<Case> table = {
      {'L', 'L', 'T', 'U', 8, 8, 1.0},
      {'L', 'U', 'N', 'N', 16, 300, 1.0},
      // Left work between kTrmmSmallLeftMaxWorkAvx512 and kTrmmSmallLeftMaxWork.
      {'L', 'U', 'N', 'N', 8, 128, 1.0},
      {'L', 'L', 'T', 'N', 8, 64, -1.0},
      {'L', 'L', 'N', 'U', big, 20, 1.0},
      {'R', 'L', 'N', 'U', 8, 8, 1.0},
      {'R', 'U', 'T', 'N', 200, 32, -1.0},
      {'R', 'U', 'N', 'N', 30, big, 1.0},
  };
  uint64_t seed = 900;
  for (const Case& c : table)
    check(c, seed++, [](const Case& c, const double* a, int32_t lda, double* b, int32_t ldb) {
      rs::trmm(c.side, c.uplo, c.trans, c.diag, c.m, c.n, c.alpha, a, lda, b, ldb);
    });
}

// alpha = 0 sets B to zero without reading A or B; empty sizes touch nothing.
TEST(SmallTrmm, ZeroAlphaAndEmptySizes) {
  std::vector<double> a(9, kNaN), b(6, kNaN);
  rs::trmm_small('L', 'U', 'N', 'N', 3, 2, 0.0, a.data(), 3, b.data(), 3);
  for (double x : b) EXPECT_EQ(x, 0.0);
  std::vector<double> untouched(4, 7.0);
  rs::trmm_small('R', 'L', 'T', 'N', 0, 2, 1.0, a.data(), 3, untouched.data(), 1);
  rs::trmm_small('L', 'L', 'T', 'N', 2, 0, 1.0, a.data(), 3, untouched.data(), 2);
  for (double x : untouched) EXPECT_EQ(x, 7.0);
}

// A hand-made case: [1 2; 0 3] * [1; 1] = [3; 3] and [1 1] * [1 2; 0 3] = [1 5].
TEST(SmallTrmm, SmallExact) {
  const double a[4] = {1.0, kNaN, 2.0, 3.0};  // upper, column-major
  double x[2] = {1.0, 1.0};
  rs::trmm_small('L', 'U', 'N', 'N', 2, 1, 1.0, a, 2, x, 2);
  EXPECT_EQ(x[0], 3.0);
  EXPECT_EQ(x[1], 3.0);
  double y[2] = {1.0, 1.0};  // a 1 by 2 row
  rs::trmm_small('R', 'U', 'N', 'N', 1, 2, 1.0, a, 2, y, 1);
  EXPECT_EQ(y[0], 1.0);
  EXPECT_EQ(y[1], 5.0);
}

}  // namespace
