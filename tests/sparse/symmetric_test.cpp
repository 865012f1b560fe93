// One-triangle symmetric storage and the exact symmetry test.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "common/status.h"
#include "sparse/csc_symmetric.h"
#include "sparse_test_support.h"

namespace {

using sptest::Csc;
using sptest::kNaN;
using sptest::Mat;

// One triangle of a random symmetric pattern: per column random rows of
// the triangle in random order (the diagonal sometimes absent, a row
// sometimes repeated when asked for), inside an offset window.
Csc random_triangle(int32_t n, bool lower, bool repeats, int32_t offset, uint64_t seed) {
  Csc a = sptest::random_csc({n, n, 2 * n, repeats, offset}, seed);
  Csc t;
  t.m = t.n = n;
  t.colptr.assign(1, offset);
  t.rowind.assign(static_cast<size_t>(offset), 0);
  t.values.assign(static_cast<size_t>(offset), kNaN);
  for (int32_t j = 0; j < n; ++j) {
    for (int32_t k = a.colptr[j]; k < a.colptr[j + 1]; ++k) {
      const int32_t r = a.rowind[k];
      // The diagonal passes either way. Filtering keeps the drawn order, so rows stay unsorted,
      // and a column may end up empty.
      if (lower ? r >= j : r <= j) {
        t.rowind.push_back(r);
        t.values.push_back(a.values[k]);
      }
    }
    t.colptr.push_back(static_cast<int32_t>(t.rowind.size()));
  }
  return t;
}

// The full symmetric matrix of a stored triangle (repeats add up).
Mat full_of(const Csc& t) {
  const Mat d = sptest::dense_sum(t);
  Mat s(t.n, t.n);
  // Off the diagonal only one of d(i, j) and d(j, i) can be nonzero, so adding them copies without
  // rounding. The diagonal is taken once because the sum would double it.
  for (int32_t j = 0; j < t.n; ++j)
    for (int32_t i = 0; i < t.n; ++i) s(i, j) = i == j ? d(i, i) : d(i, j) + d(j, i);
  return s;
}

TEST(Symmetric, Norm1FromTheLowerTriangle) {
  uint64_t seed = 500;
  for (int32_t n : {1, 2, 5, 17}) {
    for (int32_t offset : {0, 5}) {
      const Csc t = random_triangle(n, true, false, offset, seed++);
      const Mat s = full_of(t);
      // NaN in work exposes a routine that adds to it before clearing it, since EXPECT_NEAR fails
      // on NaN.
      std::vector<double> work(static_cast<size_t>(n), kNaN);
      const double norm = rs::csc_sym_norm1(n, t.cp(), t.ri(), t.va(), work.data());
      double expect = 0.0;
      for (int32_t i = 0; i < n; ++i) {
        double row = 0.0;
        // In a symmetric matrix row sums equal column sums, so the largest one is the 1-norm, and
        // work should hold the sums themselves.
        for (int32_t j = 0; j < n; ++j) row += std::fabs(s(i, j));
        EXPECT_NEAR(work[static_cast<size_t>(i)], row, sptest::tol(n)) << "row " << i;
        expect = std::max(expect, row);
      }
      EXPECT_NEAR(norm, expect, sptest::tol(n));
    }
  }
  // (0,0) = 4, (1,0) = -1, (1,1) = 2: norm 5, work (5, 3).
  const int32_t cp[] = {0, 2, 3};
  // The stored -1 counts in both rows: 4 + 1 = 5 and 1 + 2 = 3. Small whole numbers add exactly,
  // so EXPECT_EQ is used.
  const int32_t ri[] = {0, 1, 1};
  const double va[] = {4.0, -1.0, 2.0};
  double work[2];
  EXPECT_EQ(rs::csc_sym_norm1(2, cp, ri, va, work), 5.0);
  EXPECT_EQ(work[0], 5.0);
  EXPECT_EQ(work[1], 3.0);
  // n = 1, an empty last column, and n = 0 (work untouched).
  const int32_t cp1[] = {0, 1};
  const double neg[] = {-3.0};
  EXPECT_EQ(rs::csc_sym_norm1(1, cp1, ri, neg, work), 3.0);
  const int32_t cp_empty[] = {0, 1, 1};
  EXPECT_EQ(rs::csc_sym_norm1(2, cp_empty, ri, va, work), 4.0);
  work[0] = 9.0;
  EXPECT_EQ(rs::csc_sym_norm1(0, cp, ri, va, work), 0.0);
  EXPECT_EQ(work[0], 9.0);
}

class Expand : public sptest::PoolTest {};

TEST_F(Expand, BothTrianglesFromTheUpperOne) {
  uint64_t seed = 520;
  for (int32_t n : {0, 1, 3, 12}) {
    for (int32_t offset : {0, 5}) {
      const Csc t = random_triangle(n, false, true, offset, seed++);
      // The fill is junk the routine must not rely on. The element past n gives the n = 0 round a
      // real buffer.
      std::vector<int32_t> work(static_cast<size_t>(n) + 1, 12345);
      int32_t* cp = nullptr;
      int32_t* ri = nullptr;
      double* va = nullptr;
      ASSERT_EQ(rs::csc_sym_expand(n, t.cp(), t.ri(), t.va(), &cp, &ri, &va, work.data(), pool_),
                rs::kStatusOk);
      const int64_t nnz = cp[n];
      // The three results share one block that starts at va: 8 * nnz bytes of values, 4 * nnz of
      // rows, then n + 1 column pointers. With n = 2 and nnz = 4, ri starts at byte 32, cp at byte
      // 48, and the block is 60 bytes long.
      EXPECT_EQ(reinterpret_cast<char*>(ri), reinterpret_cast<char*>(va) + 8 * nnz);
      EXPECT_EQ(reinterpret_cast<char*>(cp), reinterpret_cast<char*>(va) + 12 * nnz);
      EXPECT_EQ(host().live_bytes(), 4 * (n + 1) + 12 * nnz);
      // Equality is exact despite repeats: a mirrored position receives its repeats in the same
      // order as the stored one, so both sums round alike.
      EXPECT_EQ(sptest::max_diff(sptest::dense_of(n, n, cp, ri, va), full_of(t)), 0.0);
      // Stored entries first in stored order, then mirrors by source column.
      for (int32_t j = 0; j < n; ++j) {
        std::vector<int32_t> order;
        for (int32_t k = t.colptr[j]; k < t.colptr[j + 1]; ++k) order.push_back(t.rowind[k]);
        // An entry (j, l) shows up in column j as row l, and ascending l puts these mirrors in
        // ascending order. The diagonal is left out because the stored pass has already taken it.
        for (int32_t l = 0; l < n; ++l)
          for (int32_t k = t.colptr[l]; k < t.colptr[l + 1]; ++k)
            if (t.rowind[k] == j && l != j) order.push_back(l);
        EXPECT_EQ(std::vector<int32_t>(ri + cp[j], ri + cp[j + 1]), order);
      }
      release(va);
    }
  }
  // (0,0) = 4, (0,1) = -1, (1,1) = 2.
  const int32_t cp0[] = {0, 1, 3};
  const int32_t ri0[] = {0, 0, 1};
  const double va0[] = {4.0, -1.0, 2.0};
  int32_t work[2];
  int32_t* cp = nullptr;
  int32_t* ri = nullptr;
  double* va = nullptr;
  ASSERT_EQ(rs::csc_sym_expand(2, cp0, ri0, va0, &cp, &ri, &va, work, pool_), rs::kStatusOk);
  EXPECT_EQ(std::vector<int32_t>(cp, cp + 3), (std::vector<int32_t>{0, 2, 4}));
  EXPECT_EQ(std::vector<int32_t>(ri, ri + 4), (std::vector<int32_t>{0, 1, 0, 1}));
  EXPECT_EQ(std::vector<double>(va, va + 4), (std::vector<double>{4.0, -1.0, -1.0, 2.0}));
  release(va);
}

TEST(Symmetric, LowerToDenseAndUpperToPacked) {
  uint64_t seed = 540;
  for (int32_t n : {1, 4, 13}) {
    const Csc lo = random_triangle(n, true, true, 5, seed++);
    // An entry of the other triangle is ignored.
    Csc lo_extra = lo;
    // For n = 1, row 0 of the last column is the diagonal and would count, so the extra entry
    // needs n > 1.
    if (n > 1) {
      lo_extra.rowind.push_back(0);
      lo_extra.values.push_back(99.0);
      lo_extra.colptr.back() += 1;
    }
    // The 7.0 above the diagonal must survive, while positions on or below it without an entry
    // must become 0.0, as last has them.
    Mat d(n, n, 0, 7.0);
    rs::csc_lower_to_dense(n, lo_extra.cp(), lo_extra.ri(), lo_extra.va(), d.data());
    const Mat last = sptest::dense_last(lo);
    for (int32_t j = 0; j < n; ++j)
      for (int32_t i = 0; i < n; ++i)
        EXPECT_EQ(d(i, j), i >= j ? last(i, j) : 7.0) << i << "," << j;

    const Csc up = random_triangle(n, false, true, 5, seed++);
    Csc up_extra = up;
    if (n > 2) {  // (2, 1) below the diagonal of column 1: ignored
      // colptr[2] is the end of column 1, so the entry joins that column. Both inserts use the old
      // pointer, hence the pointers are raised only afterwards.
      up_extra.rowind.insert(up_extra.rowind.begin() + up_extra.colptr[2], 2);
      up_extra.values.insert(up_extra.values.begin() + up_extra.colptr[2], 99.0);
      for (int32_t j = 2; j <= n; ++j) up_extra.colptr[static_cast<size_t>(j)] += 1;
    }
    std::vector<double> p(static_cast<size_t>(n) * (n + 1) / 2, kNaN);
    rs::csc_upper_to_packed(n, up_extra.cp(), up_extra.ri(), up_extra.va(), p.data());
    const Mat ul = sptest::dense_last(up);
    // Column c starts after c * (c + 1) / 2 elements, so (1, 2) lies at 3 + 1 = 4. Positions
    // without an entry must read 0.0, not the NaN fill.
    for (int32_t c = 0; c < n; ++c)
      for (int32_t r = 0; r <= c; ++r)
        EXPECT_EQ(p[static_cast<size_t>(c) * (c + 1) / 2 + r], ul(r, c));
  }
}

// Split into strictly upper + diagonal in place (from a window), then the
// split product equals the full symmetric product.
TEST(Symmetric, SplitAndSplitProduct) {
  uint64_t seed = 560;
  for (int32_t n : {1, 2, 9, 25}) {
    // No repeats here: full_of adds them whereas the split keeps the later diagonal, so the
    // expected values would differ.
    Csc t = random_triangle(n, false, false, 5, seed++);
    // Taken now because the split overwrites t. The 55.0 appended next is therefore absent from s
    // and is put in separately further down.
    const Mat s = full_of(t);
    // A diagonal entry appended to the last column: the later one stands.
    if (n > 1) {
      t.rowind.push_back(n - 1);
      t.values.push_back(55.0);
      t.colptr.back() += 1;
    }
    std::vector<double> diag(static_cast<size_t>(n), kNaN);
    rs::csc_split_upper_diagonal(n, t.colptr.data(), t.rowind.data(), t.values.data(), diag.data());
    EXPECT_EQ(t.colptr[0], 0);
    for (int32_t j = 0; j < n; ++j) {
      for (int32_t k = t.colptr[j]; k < t.colptr[j + 1]; ++k) EXPECT_LT(t.rowind[k], j);
      const double expect_d = (n > 1 && j == n - 1) ? 55.0 : s(j, j);
      EXPECT_EQ(diag[static_cast<size_t>(j)], expect_d);
    }
    Mat s2 = s;
    if (n > 1) s2(n - 1, n - 1) = 55.0;
    const std::vector<double> x = sptest::random_vector(n, seed++);
    std::vector<double> y(static_cast<size_t>(n), kNaN);
    rs::csc_split_matvec(n, t.cp(), t.ri(), t.va(), diag.data(), x.data(), y.data());
    EXPECT_LE(sptest::max_diff(y, sptest::dense_times(s2, x, false)), sptest::tol(2 * n));
  }
  // A lower entry is dropped; a column without diagonal leaves 0.0.
  std::vector<int32_t> cp = {5, 6, 8};
  // Column 0 is entry 5 alone, in row 1, below the diagonal and dropped. Column 1 is entries 6 and
  // 7, both in row 0: repeats off the diagonal are kept apart, giving pointers 0, 0, 2.
  std::vector<int32_t> ri = {0, 0, 0, 0, 0, 1, 0, 0};
  std::vector<double> va = {9, 9, 9, 9, 9, 3.0, 2.0, 1.5};
  std::vector<double> diag(2, kNaN);
  rs::csc_split_upper_diagonal(2, cp.data(), ri.data(), va.data(), diag.data());
  EXPECT_EQ(cp, (std::vector<int32_t>{0, 0, 2}));
  EXPECT_EQ(diag, (std::vector<double>{0.0, 0.0}));
  EXPECT_EQ(va[0], 2.0);
  EXPECT_EQ(va[1], 1.5);
}

TEST(Symmetric, IsSymmetricTable) {
  struct Case {
    const char* name;
    int32_t m, n;
    std::vector<int32_t> colptr, rowind;
    std::vector<double> values;
    int32_t expect;
  };
  // Values must be equal as numbers: 0.0 matches -0.0, but NaN does not match NaN. A NaN on the
  // diagonal passes, having no partner to differ from. In "first partner compared", (1,0) = 1.0
  // meets 2.0 first in column 1, and the later 1.0 does not rescue it. A non-square shape or a row
  // equal to n gives 0, an empty matrix 1.
  const Case cases[] = {
      {"2x3", 2, 3, {0, 0, 0, 0}, {}, {}, 0},
      {"equal pair", 2, 2, {0, 2, 3}, {0, 1, 0}, {4.0, 1.0, 1.0}, 1},
      {"near pair", 2, 2, {0, 1, 2}, {1, 0}, {1.0, 1.0000001}, 0},
      {"NaN pair", 2, 2, {0, 1, 2}, {1, 0}, {kNaN, kNaN}, 0},
      {"NaN diagonal", 2, 2, {0, 1, 2}, {0, 1}, {kNaN, 1.0}, 1},
      {"signed zeros", 2, 2, {0, 1, 2}, {1, 0}, {0.0, -0.0}, 1},
      {"row = n", 2, 2, {0, 1, 1}, {2}, {1.0}, 0},
      {"partner absent", 2, 2, {0, 0, 1}, {0}, {1.0}, 0},
      {"partner column empty", 2, 2, {0, 1, 1}, {1}, {1.0}, 0},
      {"first partner compared", 2, 2, {0, 1, 3}, {1, 0, 0}, {1.0, 2.0, 1.0}, 0},
      {"window", 2, 2, {5, 6, 7}, {0, 0, 0, 0, 0, 1, 0}, {9, 9, 9, 9, 9, 3.0, 3.0}, 1},
      {"empty", 0, 0, {0}, {}, {}, 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(rs::csc_is_symmetric(c.m, c.n, c.colptr.data(), c.rowind.data(), c.values.data()),
              c.expect)
        << c.name;
  }
}

}  // namespace
