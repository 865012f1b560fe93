// Transposes, the symmetrised pattern, block extraction and dense column
// scaling.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <vector>

#include "common/status.h"
#include "sparse/csc_block.h"
#include "sparse/csc_transpose.h"
#include "sparse_test_support.h"

namespace {

using sptest::Csc;
using sptest::kNaN;
using sptest::Mat;

// Transpose of a random matrix with the given scaling, through the routine.
Csc transpose(const Csc& a, int32_t plain, char job, const double* w) {
  // The result is a.n by a.m, so it needs a.m + 1 column pointers. The -7 and NaN fills make
  // elements the routine leaves unwritten show up in the checks.
  Csc c;
  c.m = a.n;
  c.n = a.m;
  c.colptr.assign(static_cast<size_t>(a.m) + 1, -7);
  c.rowind.assign(static_cast<size_t>(a.nnz()), -7);
  c.values.assign(static_cast<size_t>(a.nnz()), kNaN);
  rs::csc_transpose(a.m, a.n, a.cp(), a.ri(), a.va(), plain, job, w, c.colptr.data(),
                    c.rowind.data(), c.values.data());
  return c;
}

bool rows_ascending(const Csc& c) {
  for (int32_t j = 0; j < c.n; ++j)
    for (int32_t k = c.colptr[j] + 1; k < c.colptr[j + 1]; ++k)
      if (c.rowind[k - 1] > c.rowind[k]) return false;
  return true;
}

// Fields are m, n, max_len, repeats, offset. The set includes a single row, a single column that
// may hold 9 entries in 6 rows, and matrices without rows or without columns.
const sptest::RandomShape kShapes[] = {{9, 6, 7, true, 0},    {1, 5, 3, true, 0},
                                       {30, 4, 25, false, 0}, {6, 1, 9, true, 0},
                                       {0, 3, 0, false, 0},   {4, 0, 0, false, 0}};

// The letter table of the scaling: plain copies (w never read), 'R' scales
// the result's rows by w[i], every other job its columns by w[r].
TEST(Transpose, JobLetterTable) {
  struct Row {
    int32_t plain;
    char job;
    int which;  // 0 copy, 1 rows of the result, 2 columns of the result
  };
  // The 7 shows that plain need only be nonzero, and 'r' that the letter is case-sensitive: it
  // scales columns just as 'N' does.
  const Row rows[] = {{1, 'R', 0}, {7, 'N', 0}, {0, 'R', 1}, {0, 'r', 2},
                      {0, 'N', 2}, {0, 'C', 2}, {0, '\0', 2}};
  uint64_t seed = 3;
  for (const auto& s : kShapes) {
    const Csc a = sptest::random_csc(s, seed++);
    const Mat d = sptest::dense_sum(a);
    const std::vector<double> wn = sptest::random_vector(a.n, seed++);  // one per column of A
    const std::vector<double> wm = sptest::random_vector(a.m, seed++);  // one per row of A
    for (const Row& r : rows) {
      const double* w = r.which == 0 ? nullptr : (r.which == 1 ? wn.data() : wm.data());
      const Csc c = transpose(a, r.plain, r.job, w);
      EXPECT_TRUE(rows_ascending(c));
      EXPECT_EQ(c.colptr[0], 0);
      EXPECT_EQ(c.colptr[static_cast<size_t>(a.m)], a.nnz());
      Mat expect(a.n, a.m);
      for (int32_t i = 0; i < a.n; ++i)
        for (int32_t j = 0; j < a.m; ++j) {
          // Row i of the result is column i of A, hence wn[i] with one weight per column of A;
          // column j of the result is row j of A, hence wm[j].
          const double scale = r.which == 0 ? 1.0 : (r.which == 1 ? wn[i] : wm[j]);
          expect(i, j) = d(j, i) * scale;
        }
      // Repeats are scaled and then added in c, but added and then scaled in expect, so rounding
      // differs and can grow with the number of repeats a column may hold.
      EXPECT_LE(sptest::max_diff(sptest::dense_sum(c), expect), sptest::tol(s.max_len))
          << s.m << "x" << s.n << " job " << r.job;
    }
  }
}

// Transposing twice sorts the rows of every column and changes nothing
// else; the pattern transpose agrees with the valued one.
TEST(Transpose, TwiceSortsTheRows) {
  uint64_t seed = 30;
  for (const auto& s : kShapes) {
    const Csc a = sptest::random_csc(s, seed++);
    const Csc t = transpose(a, 1, 'N', nullptr);
    const Csc tt = transpose(t, 1, 'N', nullptr);
    EXPECT_TRUE(rows_ascending(tt));
    EXPECT_EQ(tt.colptr, a.colptr);
    for (int32_t j = 0; j < a.n; ++j) {
      // Sorting moves entries, and the order among repeats is not checked, so columns are compared
      // as multisets of (row, value). Plain copies do no arithmetic, so the values must match
      // exactly.
      std::multiset<std::pair<int32_t, double>> was, now;
      for (int32_t k = a.colptr[j]; k < a.colptr[j + 1]; ++k)
        was.insert({a.rowind[k], a.values[k]});
      for (int32_t k = tt.colptr[j]; k < tt.colptr[j + 1]; ++k)
        now.insert({tt.rowind[k], tt.values[k]});
      EXPECT_EQ(was, now);
    }
    std::vector<int32_t> cp(static_cast<size_t>(a.m) + 1), ri(static_cast<size_t>(a.nnz()));
    rs::csc_transpose_pattern(a.m, a.n, a.cp(), a.ri(), cp.data(), ri.data());
    EXPECT_EQ(cp, t.colptr);
    EXPECT_EQ(ri, t.rowind);
  }
  // A row without entries gives an empty column of the transpose.
  const int32_t colptr[] = {0, 2};
  const int32_t rowind[] = {2, 0};
  const double values[] = {1.0, 2.0};
  int32_t cp[4], ri[2];
  double va[2];
  rs::csc_transpose(3, 1, colptr, rowind, values, 1, 'N', nullptr, cp, ri, va);
  // Rows 2 and 0 hold one entry each and row 1 none, so the counts 1, 0, 1 add up to the pointers
  // 0, 1, 1, 2.
  EXPECT_EQ(std::vector<int32_t>(cp, cp + 4), (std::vector<int32_t>{0, 1, 1, 2}));
}

// The pattern of A + A' without the diagonal: each off-diagonal position
// once, A's column first in stored order, then A''s ascending.
TEST(Transpose, SymmetrizedPattern) {
  uint64_t seed = 50;
  for (int32_t n : {1, 2, 7, 30}) {
    const Csc a = sptest::random_csc({n, n, 6, true, 0}, seed++);
    // An off-diagonal entry adds at most two positions, itself and its mirror, so 2 * nnz bounds
    // the result. The extra element avoids an empty buffer when nnz is 0.
    std::vector<int32_t> cp(static_cast<size_t>(n) + 1, -7),
        ri(2 * static_cast<size_t>(a.nnz()) + 1, -7);
    std::vector<int32_t> wcp(static_cast<size_t>(n) + 1), wri(static_cast<size_t>(a.nnz()) + 1);
    std::vector<int32_t> marker(static_cast<size_t>(n), 12345);
    rs::csc_symmetrize_pattern(n, a.cp(), a.ri(), cp.data(), ri.data(), wcp.data(), wri.data(),
                               marker.data());
    // A second check, independent of order: hit flags both (i, j) and (j, i) in a dense n by n
    // map, so repeats and pairs stored both ways count once.
    std::vector<uint8_t> hit(static_cast<size_t>(n) * n, 0);
    for (int32_t j = 0; j < a.n; ++j)
      for (int32_t k = a.colptr[j]; k < a.colptr[j + 1]; ++k)
        if (a.rowind[k] != j)
          hit[a.rowind[k] + static_cast<size_t>(j) * n] =
              hit[j + static_cast<size_t>(a.rowind[k]) * n] = 1;
    for (int32_t j = 0; j < n; ++j) {
      std::vector<int32_t> expect;  // A's rows in stored order, then A''s ascending
      for (int32_t k = a.colptr[j]; k < a.colptr[j + 1]; ++k)
        if (a.rowind[k] != j &&
            std::find(expect.begin(), expect.end(), a.rowind[k]) == expect.end())
          expect.push_back(a.rowind[k]);
      // Column r of A holding row j means A' has row r in column j. Walking r upward gives the
      // ascending order; rows already taken from A are passed over.
      for (int32_t r = 0; r < n; ++r) {
        bool stored = false;
        for (int32_t k = a.colptr[r]; k < a.colptr[r + 1]; ++k) stored |= a.rowind[k] == j;
        if (stored && r != j && std::find(expect.begin(), expect.end(), r) == expect.end())
          expect.push_back(r);
      }
      const std::vector<int32_t> got(ri.begin() + cp[j], ri.begin() + cp[j + 1]);
      EXPECT_EQ(got, expect) << "n " << n << " column " << j;
      int32_t count = 0;
      for (int32_t r = 0; r < n; ++r) count += hit[r + static_cast<size_t>(j) * n];
      EXPECT_EQ(cp[j + 1] - cp[j], count);
    }
  }
  // Both (1,0) and (0,1) stored, and a diagonal entry.
  const int32_t colptr[] = {0, 2, 4};
  // Column 0 stores rows 1, 0 and column 1 rows 0, 1. The diagonal entries drop out and the other
  // two mirror each other, leaving one row per column.
  const int32_t rowind[] = {1, 0, 0, 1};
  int32_t cp[3], ri[8], wcp[3], wri[4], marker[2];
  rs::csc_symmetrize_pattern(2, colptr, rowind, cp, ri, wcp, wri, marker);
  EXPECT_EQ(std::vector<int32_t>(cp, cp + 3), (std::vector<int32_t>{0, 1, 2}));
  EXPECT_EQ(ri[0], 1);
  EXPECT_EQ(ri[1], 0);
  int32_t only[1] = {-7};
  rs::csc_symmetrize_pattern(0, colptr, rowind, only, ri, wcp, wri, marker);
  EXPECT_EQ(only[0], 0);
}

class Block : public sptest::PoolTest {};

TEST_F(Block, ExtractsClampedRangesFromWindows) {
  // Ranges are half-open, [r0, r1) and [c0, c1), and may reach outside the matrix.
  struct Case {
    int32_t r0, r1, c0, c1;
    int32_t status;  // kByCount: 0, or 9 when the clamped block holds no entry
  };
  constexpr int32_t kByCount = -1;
  const int32_t m = 12, n = 9;
  // Rows -3 to 22 with columns -2 to 13 clamp to the whole matrix. Rows m to m + 3 clamp to [12,
  // 12), which is empty, and the reversed range 6 to 2 gives the same status as an empty one.
  const Case cases[] = {{2, 7, 1, 5, kByCount},
                        {-3, m + 10, -2, n + 4, kByCount},
                        {0, 1, 0, 1, kByCount},
                        {5, 5, 0, 3, rs::kStatusEmptySelection},
                        {6, 2, 0, 3, rs::kStatusEmptySelection},
                        {0, 3, 4, 4, rs::kStatusEmptySelection},
                        {m, m + 3, 0, 3, rs::kStatusEmptySelection},
                        {0, 3, n, n + 2, rs::kStatusEmptySelection},
                        {0, 3, -5, 0, rs::kStatusEmptySelection},
                        {3, 9, 8, 9, kByCount}};
  uint64_t seed = 70;
  for (int32_t offset : {0, 5}) {
    const Csc a = sptest::random_csc({m, n, 8, true, offset}, seed++);
    const Mat d = sptest::dense_sum(a);
    for (const Case& c : cases) {
      const int32_t c0 = std::max(c.c0, 0), c1 = std::min(c.c1, n);
      const int32_t r0 = std::max(c.r0, 0), r1 = std::min(c.r1, m);
      int64_t count = 0;
      if (c.status != rs::kStatusEmptySelection)
        for (int32_t j = c0; j < c1; ++j)
          for (int32_t k = a.colptr[j]; k < a.colptr[j + 1]; ++k)
            count += a.rowind[k] >= r0 && a.rowind[k] < r1;
      const int32_t expect_status = c.status == rs::kStatusEmptySelection || count == 0
                                        ? rs::kStatusEmptySelection
                                        : rs::kStatusOk;
      std::vector<int32_t> cp(static_cast<size_t>(std::max(c1 - c0, 0)) + 1, -7);
      int32_t* rows = nullptr;
      double* vals = nullptr;
      const int64_t calls = allocations();
      const int32_t status = rs::csc_extract_block(m, n, c.r0, c.r1, c.c0, c.c1, a.cp(), a.ri(),
                                                   a.va(), pool_, cp.data(), &rows, &vals);
      ASSERT_EQ(status, expect_status) << c.r0 << " " << c.r1 << " " << c.c0 << " " << c.c1;
      if (status != rs::kStatusOk) {
        // An empty selection has to be found before anything is allocated or written: the
        // allocation count stands still and cp keeps its fill.
        EXPECT_EQ(allocations(), calls);
        EXPECT_EQ(cp[0], -7);
        continue;
      }
      // An entry takes 8 bytes of value and 4 of row index; the column pointers live in the
      // caller's cp. The total is exact only because the previous round's block has been released.
      EXPECT_EQ(host().live_bytes(), 12 * count);
      Mat expect(r1 - r0, c1 - c0);
      for (int32_t j = c0; j < c1; ++j)
        for (int32_t i = r0; i < r1; ++i) expect(i - r0, j - c0) = d(i, j);
      EXPECT_EQ(sptest::max_diff(sptest::dense_of(r1 - r0, c1 - c0, cp.data(), rows, vals), expect),
                0.0);
      // Stored order of each source column is kept.
      for (int32_t l = 0, k = 0; l < c1 - c0; ++l)
        for (int32_t p = a.colptr[c0 + l]; p < a.colptr[c0 + l + 1]; ++p)
          if (a.rowind[p] >= r0 && a.rowind[p] < r1) {
            // k runs on across columns since the result is packed. Rows are relative to the range:
            // with r0 = 2, source row 6 becomes 4.
            EXPECT_EQ(rows[k++], a.rowind[p] - r0);
          }
      release(vals);
    }
  }
}

TEST(DenseScale, ScalesColumnsInGroupsAndInPlace) {
  for (int32_t n : {0, 1, 4, 5, 9}) {
    // lda exceeds m, so the two extra rows of a must not reach c, which has just m rows per
    // column.
    const int32_t m = 3, lda = 5;
    Mat a = rstest::random_matrix(lda, n, 90 + n);
    std::vector<double> d = sptest::random_vector(n, 91);
    if (n > 1) {
      // A zero factor must still be multiplied out: 0.0 * INFINITY and 0.0 * NaN are NaN, so
      // writing plain zeros for this column would fail.
      d[1] = 0.0;
      a(0, 1) = INFINITY;
      a(2, 1) = kNaN;
    }
    Mat c(m, n, 0, kNaN);
    rs::dense_scale_columns(m, n, a.data(), lda, d.data(), c.data());
    // Comparing bits tells -0.0 from 0.0; NaNs are matched separately because their bits may
    // differ.
    for (int32_t j = 0; j < n; ++j)
      for (int32_t i = 0; i < m; ++i)
        EXPECT_TRUE(rstest::same_bits(c(i, j), a(i, j) * d[j]) ||
                    (std::isnan(c(i, j)) && std::isnan(a(i, j) * d[j])))
            << i << "," << j;
    // In place when lda = m.
    Mat b = rstest::random_matrix(m, n, 92);
    const Mat b0 = b;
    rs::dense_scale_columns(m, n, b.data(), m, d.data(), b.data());
    for (int32_t j = 0; j < n; ++j)
      for (int32_t i = 0; i < m; ++i) EXPECT_EQ(b(i, j), b0(i, j) * d[j]);
  }
  double untouched = 7.0;
  // With m = 0 there is no element to read, so null inputs must be accepted and the output left as
  // it was.
  rs::dense_scale_columns(0, 3, nullptr, 1, nullptr, &untouched);
  EXPECT_EQ(untouched, 7.0);
}

}  // namespace
