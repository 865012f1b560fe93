// Orthonormal bases: the random replacements against dlarnv with
// distribution 2 (numbers and seeds bit for bit), orthonormality and span
// after restarts, status kStatusNoIndependentVector after kBasisRestarts
// failed replacements, and the dropping and overlapping column moves of
// the projection against a basis.  Bases of unit vectors make dependence
// exact (the projections then cancel without rounding), so the tests do not
// rest on rounding luck.
#include "sparse/orthonormalise.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "common/status.h"
#include "dense_toolkit_support.h"
#include "sparse/sparse_tuning.h"

namespace {

using dktest::Exact;

struct Seed {
  int32_t s[4];
};
constexpr Seed kSeed = {{1, 2, 3, 5}};

// count numbers of dlarnv(2) from seed; seed advances as dlarnv leaves it.
std::vector<double> oracle_numbers(Seed& seed, int count) {
  std::vector<double> x(count);
  const int idist = 2;
  if (count > 0) dlarnv_(&idist, seed.s, &count, x.data());
  return x;
}

bool same_seed(const Seed& a, const int32_t* b) {
  return a.s[0] == b[0] && a.s[1] == b[1] && a.s[2] == b[2] && a.s[3] == b[3];
}

double* col(Exact& v, int32_t n, int32_t j) { return v.data() + static_cast<int64_t>(j) * n; }

// max |V(:, 0..c-1)' V(:, 0..c-1) - I|
double orthonormality_error(const Exact& v, int32_t n, int32_t c, int32_t ld) {
  double e = 0.0;
  for (int32_t i = 0; i < c; ++i)
    for (int32_t j = 0; j < c; ++j) {
      double s = 0.0;
      for (int32_t r = 0; r < n; ++r)
        s += v[static_cast<int64_t>(i) * ld + r] * v[static_cast<int64_t>(j) * ld + r];
      e = std::max(e, std::fabs(s - (i == j ? 1.0 : 0.0)));
    }
  return e;
}

// || y - B B' y || / ||y|| for the c orthonormal columns B (leading dim ld).
double outside_span(const double* y, const double* b, int32_t n, int32_t c, int32_t ld) {
  std::vector<double> r(y, y + n);
  for (int pass = 0; pass < 2; ++pass) {
    for (int32_t j = 0; j < c; ++j) {
      const double* bj = b + static_cast<int64_t>(j) * ld;
      double h = 0.0;
      for (int32_t i = 0; i < n; ++i) h += bj[i] * r[i];
      for (int32_t i = 0; i < n; ++i) r[i] -= h * bj[i];
    }
  }
  double nr = 0.0, ny = 0.0;
  for (int32_t i = 0; i < n; ++i) {
    nr += r[i] * r[i];
    ny += y[i] * y[i];
  }
  return std::sqrt(nr / ny);
}

void fill_random(double* x, int32_t n, std::mt19937_64& gen) {
  std::uniform_real_distribution<double> val(-1.0, 1.0);
  for (int32_t i = 0; i < n; ++i) x[i] = val(gen);
}

// ---- basis_extend_orthonormal ----------------------------------------------

TEST(BasisExtend, EmptyRangeDoesNothing) {
  Exact v(4, 2.0);
  int32_t seed[4] = {1, 2, 3, 5};
  EXPECT_EQ(rs::basis_extend_orthonormal(3, 2, v.data(), seed, 2, nullptr), rs::kStatusOk);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(v[i], 2.0);
  EXPECT_TRUE(same_seed(kSeed, seed));
}

// A first column of norm 3 is scaled to norm 1: no projection, no draw.
TEST(BasisExtend, FirstColumnIsScaled) {
  Exact v(3);
  v[0] = 1.0;
  v[1] = -2.0;
  v[2] = 2.0;
  int32_t seed[4] = {1, 2, 3, 5};
  EXPECT_EQ(rs::basis_extend_orthonormal(0, 0, v.data(), seed, 3, nullptr), rs::kStatusOk);
  EXPECT_NEAR(v[0], 1.0 / 3.0, 1e-16);
  EXPECT_NEAR(v[1], -2.0 / 3.0, 1e-16);
  EXPECT_NEAR(v[2], 2.0 / 3.0, 1e-16);
  EXPECT_TRUE(same_seed(kSeed, seed));
}

// A zero first column is replaced by n numbers of the stream, the numbers
// of dlarnv(2) scaled by the reciprocal of their norm (to the rounding of
// the norm: the library's BLAS is its own, not this program's).
TEST(BasisExtend, ZeroColumnTakesTheRandomStream) {
  for (int32_t n : {1, 63, 64, 65, 100, 200}) {
    Exact v(n, 0.0);
    int32_t seed[4] = {1, 2, 3, 5};
    ASSERT_EQ(rs::basis_extend_orthonormal(0, 0, v.data(), seed, n, nullptr), rs::kStatusOk);
    Seed oracle = kSeed;
    const std::vector<double> r = oracle_numbers(oracle, n);
    EXPECT_TRUE(same_seed(oracle, seed)) << n;
    const double t = rs::blas::dnrm2(n, r.data(), 1);
    const double w = std::sqrt(t * t);  // the norm estimated without projection
    for (int32_t i = 0; i < n; ++i)
      ASSERT_NEAR(v[i], r[i] * (1.0 / w), 4.0 * rstest::kEps * std::fabs(r[i] / w))
          << "n=" << n << " i=" << i;
  }
}

// Column 0 = e0 and column 1 = 2*e0: an exact zero remainder, so column 1
// is replaced (one draw of n numbers) and then orthonormalised.
TEST(BasisExtend, MultipleOfAnEarlierColumnIsReplaced) {
  const int32_t n = 9;
  Exact v(2 * n, 0.0);
  v[0] = 1.0;
  v[n] = 2.0;
  int32_t seed[4] = {1, 2, 3, 5};
  Exact work(1);
  ASSERT_EQ(rs::basis_extend_orthonormal(1, 1, v.data(), seed, n, work.data()), rs::kStatusOk);
  Seed oracle = kSeed;
  const std::vector<double> r = oracle_numbers(oracle, n);
  EXPECT_TRUE(same_seed(oracle, seed));
  EXPECT_EQ(v[0], 1.0);
  EXPECT_EQ(v[n], 0.0);  // the e0 part cancels exactly
  EXPECT_LT(orthonormality_error(v, n, 2, n), 4 * rstest::kEps);
  // The new column is the replacement's remainder: r without its e0 part.
  std::vector<double> tail(r);
  tail[0] = 0.0;
  EXPECT_LT(outside_span(tail.data(), col(v, n, 1), n, 1, n), 8 * rstest::kEps);
}

// Remainders keeping half and 0.8 of their norm: a second pass for the
// first, one pass for the second; both end as e1 without a draw.
TEST(BasisExtend, RemaindersOfHalfAndFourFifthsNorm) {
  const int32_t n = 4;
  for (double keep : {0.5, 0.8}) {
    Exact v(2 * n, 0.0);
    v[0] = 1.0;
    v[n + 0] = std::sqrt(1.0 - keep * keep);
    v[n + 1] = keep;
    int32_t seed[4] = {1, 2, 3, 5};
    Exact work(1);
    ASSERT_EQ(rs::basis_extend_orthonormal(1, 1, v.data(), seed, n, work.data()), rs::kStatusOk);
    EXPECT_TRUE(same_seed(kSeed, seed));
    EXPECT_EQ(v[n + 0], 0.0);
    EXPECT_NEAR(v[n + 1], 1.0, 2 * rstest::kEps) << keep;
    EXPECT_EQ(v[n + 2], 0.0);
  }
}

// Unit vectors e0..e4 first; then random columns with three dependent ones
// (zero, 2*e1 - 3*e4, e0 + e2 + 0.5*e3) whose remainders vanish exactly.
// Every dependent column takes one replacement, in order, from one stream:
// the seed ends where dlarnv leaves it after 3n numbers, and each replaced
// column lies in the span of the columns before it and its replacement.
TEST(BasisExtend, OrthonormalAndSpanPreservedAfterRestarts) {
  const int32_t n = 30, j1 = 19;
  Exact v(static_cast<int64_t>(n) * (j1 + 2), 0.0);
  std::mt19937_64 gen(77);
  for (int32_t j = 0; j < 5; ++j) col(v, n, j)[j] = 1.0;
  for (int32_t j = 5; j <= j1 + 1; ++j) fill_random(col(v, n, j), n, gen);
  const int32_t planted[3] = {7, 10, 14};
  for (int32_t i = 0; i < n; ++i) col(v, n, 7)[i] = 0.0;
  for (int32_t j : {10, 14}) {
    double* c = col(v, n, j);
    for (int32_t i = 0; i < n; ++i) c[i] = 0.0;
  }
  col(v, n, 10)[1] = 2.0;
  col(v, n, 10)[4] = -3.0;
  col(v, n, 14)[0] = 1.0;
  col(v, n, 14)[2] = 1.0;
  col(v, n, 14)[3] = 0.5;
  const std::vector<double> original(v.data(), v.data() + v.size());

  int32_t seed[4] = {1, 2, 3, 5};
  Exact work(j1);
  ASSERT_EQ(rs::basis_extend_orthonormal(5, j1, v.data(), seed, n, work.data()), rs::kStatusOk);
  Seed oracle = kSeed;
  const std::vector<double> stream = oracle_numbers(oracle, 3 * n);
  EXPECT_TRUE(same_seed(oracle, seed));

  EXPECT_LT(orthonormality_error(v, n, j1 + 1, n), 4.0 * n * rstest::kEps);
  for (int64_t i = 0; i < 5 * n; ++i) ASSERT_EQ(v[i], original[i]);  // e0..e4 untouched
  for (int64_t i = (j1 + 1) * static_cast<int64_t>(n); i < v.size(); ++i)
    ASSERT_EQ(v[i], original[i]);  // the column after j1 untouched
  int32_t replaced = 0;
  for (int32_t j = 5; j <= j1; ++j) {
    const bool is_planted =
        std::find(std::begin(planted), std::end(planted), j) != std::end(planted);
    const double* y = is_planted ? stream.data() + static_cast<int64_t>(replaced++) * n
                                 : original.data() + static_cast<int64_t>(j) * n;
    EXPECT_LT(outside_span(y, v.data(), n, j + 1, n), 16.0 * n * rstest::kEps) << "column " << j;
    // ... and column j is not in the span of the columns before it.
    EXPECT_GT(outside_span(col(v, n, j), v.data(), n, j, n), 0.5) << "column " << j;
  }
}

// More columns than rows: once e0..e5 span R^6, every replacement cancels
// exactly; after kBasisRestarts draws the routine gives up with
// kStatusNoIndependentVector, the seed advanced by kBasisRestarts*n
// numbers, the column holding the last (zero) remainder and the next one
// untouched.
TEST(BasisExtend, GivesUpAfterTheRestartLimit) {
  const int32_t n = 6;
  Exact v(static_cast<int64_t>(n) * (n + 2), 0.0);
  for (int32_t j = 0; j < n; ++j) col(v, n, (j * 5) % n)[j] = 1.0;  // a permutation
  std::mt19937_64 gen(5);
  fill_random(col(v, n, n), n, gen);
  fill_random(col(v, n, n + 1), n, gen);
  const std::vector<double> original(v.data(), v.data() + v.size());
  int32_t seed[4] = {1, 2, 3, 5};
  Exact work(n + 1);
  EXPECT_EQ(rs::basis_extend_orthonormal(n, n + 1, v.data(), seed, n, work.data()),
            rs::kStatusNoIndependentVector);
  EXPECT_EQ(rs::kStatusNoIndependentVector, 11);
  Seed oracle = kSeed;
  oracle_numbers(oracle, rs::kBasisRestarts * n);
  EXPECT_TRUE(same_seed(oracle, seed));
  for (int64_t i = 0; i < static_cast<int64_t>(n) * n; ++i) ASSERT_EQ(v[i], original[i]);
  for (int32_t i = 0; i < n; ++i) EXPECT_EQ(col(v, n, n)[i], 0.0);
  for (int32_t i = 0; i < n; ++i) EXPECT_EQ(col(v, n, n + 1)[i], original[(n + 1) * n + i]);
}

// The same with a random orthonormal basis of R^n: the remainders are
// rounding noise, which the second pass finds dependent.
TEST(BasisExtend, GivesUpWithARandomFullBasis) {
  const int32_t n = 12;
  Exact v(static_cast<int64_t>(n) * (n + 1), 0.0);
  std::mt19937_64 gen(15);
  for (int32_t j = 0; j <= n; ++j) fill_random(col(v, n, j), n, gen);
  int32_t seed[4] = {7, 11, 13, 17};
  Exact work(n);
  ASSERT_EQ(rs::basis_extend_orthonormal(0, n - 1, v.data(), seed, n, work.data()), rs::kStatusOk);
  EXPECT_LT(orthonormality_error(v, n, n, n), 4.0 * n * rstest::kEps);
  EXPECT_EQ(rs::basis_extend_orthonormal(n, n, v.data(), seed, n, work.data()),
            rs::kStatusNoIndependentVector);
}

// With no rows nothing is drawn, but every restart counts.
TEST(BasisExtend, NoRowsEndsInTheRestartLimit) {
  int32_t seed[4] = {1, 2, 3, 5};
  double dummy = 0.0;
  EXPECT_EQ(rs::basis_extend_orthonormal(0, 0, &dummy, seed, 0, nullptr),
            rs::kStatusNoIndependentVector);
  EXPECT_TRUE(same_seed(kSeed, seed));
}

// ---- basis_orthonormalize_against ------------------------------------------

TEST(BasisAgainst, DropsAnExactMultiple) {
  const int32_t n = 5;
  Exact x(2 * n, 0.0);
  x[0] = 1.0;
  x[n] = 2.0;
  Exact work(2);
  EXPECT_EQ(rs::basis_orthonormalize_against(2, x.data(), n, 0, nullptr, n, work.data()), 1);
  EXPECT_EQ(x[0], 1.0);
  for (int32_t i = 1; i < n; ++i) EXPECT_EQ(x[i], 0.0);
}

// The drop test is absolute: 1e-16*e1 against Q = e0 is dropped although it
// is independent.
TEST(BasisAgainst, DropIsAbsolute) {
  const int32_t n = 3;
  Exact q(n, 0.0), x(n, 0.0);
  q[0] = 1.0;
  x[1] = 1e-16;
  ASSERT_LT(1e-16, rs::kBasisDropNorm);
  Exact work(1);
  EXPECT_EQ(rs::basis_orthonormalize_against(1, x.data(), n, 1, q.data(), n, work.data()), 0);
  EXPECT_EQ(rs::basis_orthonormalize_against(0, x.data(), n, 1, q.data(), n, work.data()), 0);
}

// Q = e0..e4; X (leading dimension 13, sized exactly (p-1)*ldx + n) holds
// 3e6, 2e1 (in span Q), e7 + e6, 5e6 (a multiple of the first kept), e8,
// 4e2 (last, in span Q).  Kept: e6, e7, e8 in that order; the later columns
// move left over the dropped ones without reading past the block.
TEST(BasisAgainst, DropsAndMovesOverlappingColumns) {
  const int32_t n = 10, ldx = 13, k = 5, p = 6;
  Exact q(static_cast<int64_t>(n) * k, 0.0);
  for (int32_t j = 0; j < k; ++j) q[static_cast<int64_t>(j) * n + j] = 1.0;
  Exact x(static_cast<int64_t>(p - 1) * ldx + n, 0.0);
  auto at = [&](int32_t i, int32_t j) -> double& { return x[static_cast<int64_t>(j) * ldx + i]; };
  at(6, 0) = 3.0;
  at(1, 1) = 2.0;
  at(7, 2) = 1.0;
  at(6, 2) = 1.0;
  at(6, 3) = 5.0;
  at(8, 4) = 1.0;
  at(2, 5) = 4.0;
  Exact work(std::max(k, p));
  ASSERT_EQ(rs::basis_orthonormalize_against(p, x.data(), ldx, k, q.data(), n, work.data()), 3);
  for (int32_t j = 0; j < 3; ++j)
    for (int32_t i = 0; i < n; ++i) EXPECT_EQ(at(i, j), i == 6 + j ? 1.0 : 0.0) << i << " " << j;
}

// Random blocks: all columns kept, orthonormal, orthogonal to Q, and the
// original columns in the span of Q and the kept ones; k = 0 orthonormalises
// X among its own columns.
TEST(BasisAgainst, RandomBlocks) {
  const int32_t n = 25, ldx = 27;
  for (int32_t k : {0, 6}) {
    std::mt19937_64 gen(99 + k);
    const int32_t p = 8;
    Exact q(static_cast<int64_t>(n) * std::max(k, 1), 0.0);
    for (int32_t j = 0; j < k; ++j) fill_random(col(q, n, j), n, gen);
    int32_t seed[4] = {1, 1, 1, 1};
    Exact qwork(std::max(k, 1));
    if (k > 0) {
      ASSERT_EQ(rs::basis_extend_orthonormal(0, k - 1, q.data(), seed, n, qwork.data()), 0);
    }
    Exact x(static_cast<int64_t>(p - 1) * ldx + n, 0.0);
    for (int32_t j = 0; j < p; ++j) fill_random(x.data() + static_cast<int64_t>(j) * ldx, n, gen);
    const std::vector<double> original(x.data(), x.data() + x.size());
    Exact work(std::max(k, p));
    ASSERT_EQ(rs::basis_orthonormalize_against(p, x.data(), ldx, k, q.data(), n, work.data()), p);
    EXPECT_LT(orthonormality_error(x, n, p, ldx), 4.0 * n * rstest::kEps);
    // Orthogonal to Q, and each original column in span(Q, X).
    std::vector<double> both(static_cast<size_t>(n) * (k + p));
    for (int32_t j = 0; j < k; ++j)
      std::copy_n(col(q, n, j), n, both.data() + static_cast<int64_t>(j) * n);
    for (int32_t j = 0; j < p; ++j)
      std::copy_n(x.data() + static_cast<int64_t>(j) * ldx, n,
                  both.data() + static_cast<int64_t>(k + j) * n);
    for (int32_t j = 0; j < k; ++j)
      for (int32_t c = 0; c < p; ++c) {
        double s = 0.0;
        for (int32_t i = 0; i < n; ++i)
          s += q[static_cast<int64_t>(j) * n + i] * x[static_cast<int64_t>(c) * ldx + i];
        EXPECT_LT(std::fabs(s), 4.0 * n * rstest::kEps);
      }
    for (int32_t j = 0; j < p; ++j)
      EXPECT_LT(outside_span(original.data() + static_cast<int64_t>(j) * ldx, both.data(), n,
                             k + j + 1, n),
                16.0 * n * rstest::kEps);
  }
}

}  // namespace
