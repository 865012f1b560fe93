// Column selection with row renumbering, and in-place row renumbering.
#include <gtest/gtest.h>

#include <numeric>
#include <vector>

#include "sparse/csc_permute.h"
#include "sparse/csc_symmetric.h"
#include "sparse/sparse_tuning.h"
#include "sparse_test_support.h"

namespace {

using sptest::Csc;
using sptest::Mat;

// Selections: a permutation, repeats and omissions; maps: identity,
// reversal, many-to-one.  Long columns reach the grouped copy.
TEST(Permute, SelectsColumnsAndRenumbersRows) {
  // The size of colperm is k, the number of result columns. An entry names a source column and may
  // occur several times or not at all, so k can be below, equal to or above n.
  struct Case {
    std::vector<int32_t> colperm;
    int map;  // 0 identity, 1 reversal, 2 r/2
  };
  const int32_t m = 40, n = 4;
  const Case cases[] = {{{2, 0, 1, 3}, 1}, {{1, 1}, 0}, {{3}, 2}, {{}, 0}, {{0, 2, 2, 3, 1, 0}, 1}};
  uint64_t seed = 400;
  for (int32_t offset : {0, 5}) {
    // With offset 5 the column pointers of a start at 5 rather than 0, so the results show whether
    // positions are taken relative to the source column's start.
    const Csc a = sptest::random_csc({m, n, 2 * rs::kPermuteGroup + 5, true, offset}, seed++);
    for (const Case& c : cases) {
      std::vector<int32_t> rowmap(m);
      // The three maps stay inside 0 to m - 1. With r / 2, rows 38 and 39 both become 19, so a
      // result column may hold the same row twice.
      for (int32_t r = 0; r < m; ++r) rowmap[r] = c.map == 0 ? r : (c.map == 1 ? m - 1 - r : r / 2);
      const int32_t k = static_cast<int32_t>(c.colperm.size());
      int64_t total = 0;
      // A repeated column counts each time it is selected: {1, 1} needs twice the length of column
      // 1.
      for (int32_t col : c.colperm) total += a.colptr[col + 1] - a.colptr[col];
      // The -7 fill shows whether every column pointer gets written. For the empty selection cp
      // has one element, which must become 0.
      std::vector<int32_t> cp(static_cast<size_t>(k) + 1, -7), ri(static_cast<size_t>(total)),
          rp(static_cast<size_t>(total));
      std::vector<int32_t> cq(static_cast<size_t>(k) + 1, -7);
      std::vector<double> va(static_cast<size_t>(total));
      rs::csc_permute_columns(k, a.cp(), a.ri(), a.va(), rowmap.data(), c.colperm.data(), cp.data(),
                              ri.data(), va.data());
      rs::csc_permute_columns_pattern(k, a.cp(), a.ri(), rowmap.data(), c.colperm.data(), cq.data(),
                                      rp.data());
      EXPECT_EQ(cp, cq);
      EXPECT_EQ(ri, rp);
      // Together with the column lengths checked below, this forces cp[0] to be 0 even when a
      // starts at 5.
      EXPECT_EQ(cp[static_cast<size_t>(k)], total);
      for (int32_t i = 0; i < k; ++i) {
        const int32_t src = c.colperm[static_cast<size_t>(i)];
        // This has to be an ASSERT, because the loop below uses the result's length to index the
        // source column.
        ASSERT_EQ(cp[i + 1] - cp[i], a.colptr[src + 1] - a.colptr[src]);
        for (int32_t t = 0; t < cp[i + 1] - cp[i]; ++t) {
          // Entry t of the source column stays entry t of the result. Rows are renumbered but not
          // sorted, so reversal turns ascending rows into descending ones.
          EXPECT_EQ(ri[cp[i] + t], rowmap[a.rowind[a.colptr[src] + t]]);
          EXPECT_EQ(va[cp[i] + t], a.values[a.colptr[src] + t]);
        }
      }
    }
  }
}

// colperm q with rowmap q^-1 on a symmetric matrix gives P A P' , again
// symmetric, equal to the dense symmetric permutation.
TEST(Permute, SymmetricPermutation) {
  const int32_t n = 9;
  Mat s = rstest::random_matrix(n, n, 410);
  for (int32_t j = 0; j < n; ++j)
    for (int32_t i = 0; i < n; ++i) {
      // Modulo 4 the test equals 3 * (i + j), so an entry is cleared when i + j is a multiple of
      // 4. This pattern is itself symmetric: (1, 3) and (3, 1) both go.
      if ((i * 7 + j * 3) % 4 == 0) s(i, j) = 0.0;
      s(j, i) = s(i, j);
    }
  Csc a;
  a.m = a.n = n;
  for (int32_t j = 0; j < n; ++j) {
    for (int32_t i = n - 1; i >= 0; --i)
      if (s(i, j) != 0.0) {
        a.rowind.push_back(i);
        a.values.push_back(s(i, j));
      }
    a.colptr.push_back(static_cast<int32_t>(a.rowind.size()));
  }
  const std::vector<int32_t> q = {4, 8, 0, 2, 7, 1, 6, 3, 5};
  std::vector<int32_t> qinv(n);
  // Entry (r, c) of A moves to row qinv[r], in the column whose q is c. Since q[0] = 4 and q[3] =
  // 2, result entry (0, 3) is s(4, 2).
  for (int32_t i = 0; i < n; ++i) qinv[static_cast<size_t>(q[static_cast<size_t>(i)])] = i;
  std::vector<int32_t> cp(n + 1), ri(a.rowind.size());
  std::vector<double> va(a.values.size());
  rs::csc_permute_columns(n, a.cp(), a.ri(), a.va(), qinv.data(), q.data(), cp.data(), ri.data(),
                          va.data());
  EXPECT_EQ(rs::csc_is_symmetric(n, n, cp.data(), ri.data(), va.data()), 1);
  Mat expect(n, n);
  for (int32_t j = 0; j < n; ++j)
    for (int32_t i = 0; i < n; ++i)
      expect(i, j) = s(q[static_cast<size_t>(i)], q[static_cast<size_t>(j)]);
  // The difference must be exactly 0.0, since values are only moved and never recomputed.
  EXPECT_EQ(sptest::max_diff(sptest::dense_of(n, n, cp.data(), ri.data(), va.data()), expect), 0.0);
  int32_t only[1] = {-7};
  rs::csc_permute_columns(0, a.cp(), a.ri(), a.va(), qinv.data(), q.data(), only, ri.data(),
                          va.data());
  EXPECT_EQ(only[0], 0);
}

// Renumbering touches only the window's entries; the identity changes
// nothing.
TEST(Permute, RenumberRowsInPlace) {
  const Csc a = sptest::random_csc({10, 4, 6, true, 5}, 420);
  std::vector<int32_t> map(10);
  std::iota(map.begin(), map.end(), 0);
  std::vector<int32_t> rows = a.rowind;
  rs::csc_renumber_rows(a.n, a.cp(), rows.data(), map.data());
  EXPECT_EQ(rows, a.rowind);
  // Because 3 and 10 share no factor, this map is a permutation: 0 goes to 1, 3 to 0 and 4 to 3.
  for (int32_t r = 0; r < 10; ++r) map[static_cast<size_t>(r)] = (r * 3 + 1) % 10;
  rows[0] = 77;  // outside the window: never read through the map
  rs::csc_renumber_rows(a.n, a.cp(), rows.data(), map.data());
  EXPECT_EQ(rows[0], 77);
  // The identity pass left rows equal to a.rowind, so the expected value is the map applied once
  // to the original row.
  for (int32_t p = a.colptr[0]; p < a.colptr[a.n]; ++p) EXPECT_EQ(rows[p], map[a.rowind[p]]);
}

}  // namespace
