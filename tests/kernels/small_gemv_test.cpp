// The small matrix-vector product against the BLAS dgemv, the AVX2 body
// directly (every row remainder, positive and negative strides) and
// through the dispatch on both sides of its crossover: results to
// rounding, entries of y between its strides and outside it untouched,
// y unread when beta = 0 and left alone when n = 0, A and x unread when alpha = 0.
#include "kernels/small_gemv.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdlib>
#include <random>
#include <vector>

#include "common/blas.h"
#include "kernels/kernels_tuning.h"
#include "small_nt_common.h"

namespace {

using nttest::GuardedMat;
using rstest::GuardedVec;
constexpr double kEps = rstest::kEps;

using GemvFn = void (*)(int32_t, int32_t, double, const double*, int32_t, const double*, int32_t,
                        double, double*, int32_t);

void via_dispatch(int32_t m, int32_t n, double alpha, const double* a, int32_t lda, const double* x,
                  int32_t incx, double beta, double* y, int32_t incy) {
  rs::gemv('N', m, n, alpha, a, lda, x, incx, beta, y, incy);
}

// Position of element i of a vector of length len with stride inc.
size_t at(int32_t i, int32_t len, int32_t inc) {
  return inc > 0 ? static_cast<size_t>(i) * inc : static_cast<size_t>(len - 1 - i) * -inc;
}

void check(GemvFn f, int32_t m, int32_t n, int32_t incx, int32_t incy, double alpha, double beta,
           uint64_t seed) {
  SCOPED_TRACE(nttest::shape(m, n, 0, alpha, beta) + " incx " + std::to_string(incx) + " incy " +
               std::to_string(incy));
  std::mt19937_64 gen(seed);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  GuardedMat a = nttest::random_block(m, n, 3, seed + 1);
  const size_t xlen = n > 0 ? 1 + static_cast<size_t>(n - 1) * std::abs(incx) : 0;
  const size_t ylen = m > 0 ? 1 + static_cast<size_t>(m - 1) * std::abs(incy) : 0;
  GuardedVec x(xlen, rstest::kGuard), y(ylen, rstest::kGuard);
  for (int32_t j = 0; j < n; ++j) x[at(j, n, incx)] = alpha == 0.0 ? rstest::kPoison : u(gen);
  if (alpha == 0.0)
    for (int32_t j = 0; j < n; ++j)
      for (int32_t i = 0; i < m; ++i) a(i, j) = rstest::kPoison;
  for (int32_t i = 0; i < m; ++i) y[at(i, m, incy)] = u(gen);
  GuardedVec ref = y;
  if (beta == 0.0 && n > 0)
    for (int32_t i = 0; i < m; ++i) y[at(i, m, incy)] = rstest::kPoison;
  f(m, n, alpha, a.data(), a.ld, x.data(), incx, beta, y.data(), incy);
  rs::blas::dgemv('N', m, n, alpha, a.data(), a.ld, x.data(), incx, beta, ref.data(), incy);
  ASSERT_TRUE(y.guards_intact());
  for (size_t p = 0; p < ylen; ++p) {
    if (rstest::is_guard(ref[p])) {
      ASSERT_TRUE(rstest::is_guard(y[p])) << "written at " << p;
    }
  }
  for (int32_t i = 0; i < m; ++i) {
    double mag = 0.0;
    if (alpha != 0.0)
      for (int32_t j = 0; j < n; ++j) mag += std::fabs(a(i, j) * x[at(j, n, incx)]);
    const double r = ref[at(i, m, incy)], v = y[at(i, m, incy)];
    const double tol = 2.0 * (n + 2) * kEps * (std::fabs(alpha) * mag + std::fabs(r));
    ASSERT_FALSE(std::isnan(v)) << i;
    ASSERT_LE(std::fabs(v - r), tol) << i;
  }
}

TEST(SmallGemv, Avx2BodyMatchesBlas) {
  SKIP_WITHOUT_AVX2();
  uint64_t seed = 1;
  for (int32_t m : {0, 1, 2, 3, 4, 5, 15, 16, 17, 35})
    for (int32_t n : {0, 1, 2, 3, 33})
      for (auto [incx, incy] : {std::pair{1, 1}, {3, 1}, {-2, 1}, {1, 2}, {2, -3}})
        for (double alpha : {-1.0, 0.5, 0.0})
          for (double beta : {1.0, 0.0, -2.0})
            check(rs::gemv_n_avx2, m, n, incx, incy, alpha, beta, seed += 2);
}

// The sweep's products (a row of A as x) and sizes around the crossover.
TEST(SmallGemv, DispatchMatchesBlasAroundTheCrossover) {
  const int32_t side = 64;
  static_assert(int64_t{side} * side == rs::kGemvSmallMaxWork);
  const std::pair<int32_t, int32_t> shapes[] = {{side, side}, {side, side + 1}, {side - 1, side},
                                                {47, 48},     {95, 1},          {1, 95}};
  uint64_t seed = 300;
  for (auto [m, n] : shapes)
    for (int32_t incx : {1, 97}) check(via_dispatch, m, n, incx, 1, -1.0, 1.0, seed += 2);
  check(via_dispatch, 20, 20, 1, 2, 0.5, -2.0, seed + 1);
}

// Transposed products go to the BLAS.
TEST(SmallGemv, TransposedMatchesBlas) {
  GuardedMat a = nttest::random_block(6, 9, 1, 5);
  std::vector<double> x(6, 0.25), y(9, 1.0), ref(9, 1.0);
  rs::gemv('T', 6, 9, -1.0, a.data(), a.ld, x.data(), 1, 1.0, y.data(), 1);
  rs::blas::dgemv('T', 6, 9, -1.0, a.data(), a.ld, x.data(), 1, 1.0, ref.data(), 1);
  // (The BLAS's own rounding depends on the alignment of its operands.)
  for (int32_t i = 0; i < 9; ++i) EXPECT_NEAR(y[i], ref[i], 16.0 * kEps * 6.0 * 2.0);
}

}  // namespace
