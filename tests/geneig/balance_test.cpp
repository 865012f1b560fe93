// Balancing and its undoing: the balanced matrix is exactly D^-1 P' A P D
// for the recorded permutation and factors, matches dgebal where both
// searches agree, keeps NaN positions unscaled; the undoing applies the
// recorded transformations to the rows of the vectors.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "geneig/geneig_balance.h"
#include "support/general_matrices.h"
#include "support/lapack_geneig_oracle.h"

namespace {

using geneigtest::at;
using geneigtest::Dense;

struct Balanced {
  Dense a;
  std::vector<double> record;
  int32_t ilo = -1, ihi = -1;
};

Balanced balance(int n, const Dense& input) {
  Balanced b{input, std::vector<double>(static_cast<size_t>(n), -7.0)};
  rs::geneig_balance(n, b.a.data(), n, b.record.data(), &b.ilo, &b.ihi);
  return b;
}

// The permutation of the record: p[i] = original index at position i.
std::vector<int> permutation(int n, const Balanced& b) {
  std::vector<int> p(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) p[i] = i;
  auto apply = [&](int i) { std::swap(p[i], p[static_cast<int>(b.record[i])]); };
  for (int i = n - 1; i >= b.ihi; --i) apply(i);
  for (int i = 0; i < b.ilo; ++i) apply(i);
  return p;
}

// D^-1 P' A P D from the record, checked bit for bit against the result,
// with the triangular structure outside the active block.
void expect_exact_similarity(int n, const Dense& input, const Balanced& b) {
  ASSERT_LE(0, b.ilo);
  ASSERT_LE(b.ilo, b.ihi);
  ASSERT_LE(b.ihi, n);
  const std::vector<int> p = permutation(n, b);
  std::vector<double> d(static_cast<size_t>(n), 1.0);
  for (int i = b.ilo; i < b.ihi; ++i) {
    d[i] = b.record[i];
    int e = 0;
    EXPECT_EQ(std::frexp(d[i], &e), 0.5) << "factor " << i << " is not a power of two";
  }
  Dense expect(input.size());
  for (int j = 0; j < n; ++j)
    for (int i = 0; i < n; ++i) {
      const double x = input[p[i] + static_cast<size_t>(p[j]) * n];
      expect[i + static_cast<size_t>(j) * n] = (x / d[i]) * d[j];
    }
  for (size_t k = 0; k < expect.size(); ++k) {
    ASSERT_TRUE(std::isnan(expect[k]) ? std::isnan(b.a[k]) : expect[k] == b.a[k])
        << "entry " << k % n << "," << k / n;
  }
  for (int j = 0; j < b.ilo; ++j)
    for (int i = j + 1; i < n; ++i) EXPECT_EQ(b.a[i + static_cast<size_t>(j) * n], 0.0);
  for (int i = b.ihi; i < n; ++i)
    for (int j = 0; j < i; ++j) EXPECT_EQ(b.a[i + static_cast<size_t>(j) * n], 0.0);
}

struct Case {
  std::string name;
  int n;
  std::function<Dense()> make;
  bool oracle;  // dgebal's search reaches the same result
};

std::vector<Case> cases() {
  using namespace geneigtest;
  return {
      {"random", 20, [] { return random_dense(20, 1); }, true},
      {"graded 1e8", 24, [] { return graded(24, 8, 2); }, true},
      {"graded 1e20", 16, [] { return graded(16, 20, 3); }, true},
      {"upper triangular", 9,
       [] {
         Dense a = random_dense(9, 4);
         for (int j = 0; j < 9; ++j)
           for (int i = j + 1; i < 9; ++i) at(a, 9, i, j) = 0;
         return a;
       },
       true},
      {"permuted triangular", 12, [] { return permuted_triangular(12, 5); }, false},
      {"last row isolated", 8,
       [] {
         Dense a = random_dense(8, 6);
         for (int j = 0; j < 7; ++j) at(a, 8, 7, j) = 0;
         return a;
       },
       true},
      {"first column isolated", 8,
       [] {
         Dense a = graded(8, 6, 7);
         for (int i = 1; i < 8; ++i) at(a, 8, i, 0) = 0;
         return a;
       },
       true},
      {"zero", 5, [] { return Dense(25, 0.0); }, true},
      {"order 1", 1, [] { return Dense{4.0}; }, true},
  };
}

TEST(GeneigBalance, ExactSimilarityAndDgebal) {
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.name);
    const int n = c.n;
    const Dense input = c.make();
    const Balanced b = balance(n, input);
    expect_exact_similarity(n, input, b);
    if (!c.oracle) continue;
    Dense oa = input;
    std::vector<double> scale(static_cast<size_t>(n));
    int ilo = 0, ihi = 0;
    ASSERT_EQ(geneigtest::lapack::gebal(n, oa.data(), n, &ilo, &ihi, scale.data()), 0);
    if (ilo > ihi) ihi = ilo = 0;  // LAPACK reports a fully isolated matrix as ilo = ihi = 1
    if (b.ihi == 0) {
      EXPECT_LE(ihi - ilo, 1);
    } else {
      EXPECT_EQ(b.ilo, ilo - 1);
      EXPECT_EQ(b.ihi, ihi);
    }
    for (int i = 0; i < n; ++i) {
      const bool isolated = i < b.ilo || i >= b.ihi;
      EXPECT_EQ(b.record[i], isolated ? scale[i] - 1 : scale[i]) << i;
    }
    EXPECT_EQ(b.a, oa);
  }
}

TEST(GeneigBalance, TriangularIsFullyIsolated) {
  const int n = 7;
  Dense a = geneigtest::kahan(n, 1.0);
  const Balanced b = balance(n, a);
  EXPECT_EQ(b.ilo, 0);
  EXPECT_EQ(b.ihi, 0);
  for (int i = 0; i < n; ++i) EXPECT_EQ(b.record[i], i);
  EXPECT_EQ(b.a, a);
}

TEST(GeneigBalance, LastRowIsolatedWithoutExchange) {
  const int n = 6;
  Dense a = geneigtest::random_dense(n, 8);
  for (int j = 0; j + 1 < n; ++j) at(a, n, n - 1, j) = 0;
  const Balanced b = balance(n, a);
  EXPECT_EQ(b.ihi, n - 1);
  EXPECT_EQ(b.record[n - 1], n - 1);
}

TEST(GeneigBalance, AlreadyBalancedKeepsFactorsOne) {
  const int n = 10;
  const Dense a = geneigtest::random_dense(n, 9);
  const Balanced b = balance(n, a);
  EXPECT_EQ(b.ilo, 0);
  EXPECT_EQ(b.ihi, n);
  for (double f : b.record) EXPECT_EQ(f, 1.0);
  EXPECT_EQ(b.a, a);
}

// A NaN in the active block: the step ends, the NaN's row and column keep
// factor 1 (every test on them fails) while the others are balanced.
TEST(GeneigBalance, NaNPositionIsNeverScaled) {
  const int n = 12;
  Dense a = geneigtest::graded(n, 10, 10);
  at(a, n, 4, 4) = std::numeric_limits<double>::quiet_NaN();
  const Balanced b = balance(n, a);
  ASSERT_EQ(b.ilo, 0);
  ASSERT_EQ(b.ihi, n);
  EXPECT_EQ(b.record[4], 1.0);
  int scaled = 0;
  for (int i = 0; i < n; ++i) scaled += b.record[i] != 1.0;
  EXPECT_GT(scaled, 0);
  expect_exact_similarity(n, a, b);
}

// Undoing: rows of the active block times their factors, then the
// exchanges from the top (ilo-1 down to 0) and from the bottom (ihi up).
TEST(GeneigBalance, UndoAppliesFactorsThenExchanges) {
  const int n = 6;
  const std::vector<double> record = {3, 0, 4.0, 0.25, 1, 2};  // ilo 2, ihi 5
  Dense v = geneigtest::random_dense(n, 11);
  Dense expect = v;
  auto row_swap = [&](int i, int k) {
    for (int j = 0; j < n; ++j) std::swap(at(expect, n, i, j), at(expect, n, k, j));
  };
  for (int j = 0; j < n; ++j) {
    at(expect, n, 2, j) *= 4.0;
    at(expect, n, 3, j) *= 0.25;
  }
  row_swap(1, 0);
  row_swap(0, 3);
  row_swap(5, 2);
  rs::geneig_balance_undo(n, 2, 5, record.data(), v.data());
  EXPECT_EQ(v, expect);

  // ilo = ihi = 0: exchanges only, in increasing order.
  const std::vector<double> perm = {2, 0, 1, 3, 5, 4};
  Dense w = geneigtest::random_dense(n, 12), wexp = w;
  expect = wexp;
  for (int i = 0; i < n; ++i) row_swap(i, static_cast<int>(perm[i]));
  rs::geneig_balance_undo(n, 0, 0, perm.data(), w.data());
  EXPECT_EQ(w, expect);
}

}  // namespace
