// Export of a split factor, on small cases whose row and column parts are
// derived by hand.
#include "supernodal/split_factor_export.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "split_test_support.h"
#include "supernodal/supernodal_tuning.h"

namespace {

using splittest::SplitLayout;

constexpr int32_t kGuard = 3;
constexpr int32_t kUnwritten = -99;
constexpr double kUnwrittenValue = -99.5;
const double kNan = std::numeric_limits<double>::quiet_NaN();

struct RowEntry {
  int32_t position, column;
  double value;
};

struct Case {
  const char* name;
  // Structure: n columns, the last ns supernodal.
  int32_t n, ns;
  std::vector<int32_t> first;
  std::vector<std::vector<int32_t>> lower, upper;
  bool symmetric;
  std::vector<double> lower_values, upper_values;  // plain form
  // Leading part (first matrix, N0 columns).
  std::vector<int32_t> lead_colptr, lead_rowind;
  std::vector<double> lead_values;
  int32_t k0;
  std::vector<int32_t> pivot_indices;
  // Expected.
  std::vector<int32_t> row_start, row_count;
  int32_t row_part_size;
  std::vector<RowEntry> row_entries;  // every other row-part entry stays unwritten
  std::vector<int32_t> colptr, rowind;
  std::vector<double> values;
  std::vector<int32_t> pivot_order, permutation;
};

// The common structure of the first cases: n = 4, N0 = 1, supernodes {0, 1}
// (rows 0 1 2: one external row, which is supernode {2}) and {2}.
//   leading column 0: (row 0, 2), (row 2, 4), (row 1, 6)
//   supernode 0, plain, leading dimension 3: column 0 = (4, 0.5, 0.25),
//   column 1 = (3, lambda11, lambda21); upper (position 0 = column 2):
//   rows (7, 9); supernode 1: (16).
// Row part with k0 = 1 = N0: row 0 holds the whole leading column (3
// entries, then 5 free: the next row at 8); row 1 = (1, 1/4), (2, 3),
// (3, 7): 3 entries from 8; row 2 = (2, 1/lambda11), (3, 9) from 16; row 3 =
// (3, 1/16) from 23.  With k0 = 0 row 0 keeps only its pivot (next row at
// 6) and its other entries go to column 0 of the column part, scaled by
// 1/2 and renumbered 1 + inverse_pivot_order[r - 1].
// The exchange pivot_indices = (1, 1, 0) swaps local 0 and 1: pivot order
// (1, 0, 2), its own inverse.  A pivot index is relative to the supernode's
// first column, so no exchange is pivot_indices = (0, 1, 0), and all zeros
// exchange the two columns of supernode 0 just as (1, 1, 0) does.
const std::vector<int32_t> kLeadColptr{0, 3};
const std::vector<int32_t> kLeadRowind{0, 2, 1};
const std::vector<double> kLeadValues{2.0, 4.0, 6.0};

const Case kCases[] = {
    {"k0_is_N0_with_exchange",
     4,
     3,
     {0, 2, 3},
     {{0, 1, 2}, {2}},
     {{}, {}},
     true,
     {4.0, 0.5, 0.25, 3.0, 8.0, 1e-15, 16.0},
     {7.0, 9.0},
     kLeadColptr,
     kLeadRowind,
     kLeadValues,
     1,
     {1, 1, 0},
     {0, 8, 16, 23},
     {3, 3, 2, 1},
     29,
     {{0, 0, 0.5},
      {1, 2, 4.0},
      {2, 1, 6.0},
      {8, 1, 0.25},
      {9, 2, 3.0},
      {10, 3, 7.0},
      {16, 2, 0.125},
      {17, 3, 9.0},
      {23, 3, 0.0625}},
     // Column 1 (local 0): row 1 -> 1 + 1 = 2 (own row), row 2 -> 1 +
     // inverse_pivot_order[2] = 3; lambda21 = 1e-15 is dropped.
     {0, 0, 2, 2, 2},
     {2, 3},
     {0.5, 0.25},
     {1, 0, 2},
     {10, 12, 11, 13}},
    {"all_zero_pivot_indices_exchange",
     4,
     3,
     {0, 2, 3},
     {{0, 1, 2}, {2}},
     {{}, {}},
     true,
     {4.0, 0.5, 0.25, 3.0, 8.0, 1e-15, 16.0},
     {7.0, 9.0},
     kLeadColptr,
     kLeadRowind,
     kLeadValues,
     1,
     {0, 0, 0},
     {0, 8, 16, 23},
     {3, 3, 2, 1},
     29,
     {{0, 0, 0.5},
      {1, 2, 4.0},
      {2, 1, 6.0},
      {8, 1, 0.25},
      {9, 2, 3.0},
      {10, 3, 7.0},
      {16, 2, 0.125},
      {17, 3, 9.0},
      {23, 3, 0.0625}},
     // Column 1 (local 0): row 1 -> 1 + 1 = 2 (own row), row 2 -> 1 +
     // inverse_pivot_order[2] = 3; lambda21 = 1e-15 is dropped.
     {0, 0, 2, 2, 2},
     {2, 3},
     {0.5, 0.25},
     {1, 0, 2},
     {10, 12, 11, 13}},
    {"k0_zero_with_exchange",
     4,
     3,
     {0, 2, 3},
     {{0, 1, 2}, {2}},
     {{}, {}},
     true,
     {4.0, 0.5, 0.25, 3.0, 8.0, 1e-15, 16.0},
     {7.0, 9.0},
     kLeadColptr,
     kLeadRowind,
     kLeadValues,
     0,
     {1, 1, 0},
     {0, 6, 14, 21},
     {1, 3, 2, 1},
     27,
     {{0, 0, 0.5},
      {6, 1, 0.25},
      {7, 2, 3.0},
      {8, 3, 7.0},
      {14, 2, 0.125},
      {15, 3, 9.0},
      {21, 3, 0.0625}},
     // Column 0: (row 2, 4) -> 1 + inverse[1] = 1, 4/2; (row 1, 6) -> 1 +
     // inverse[0] = 2, 6/2.
     {0, 2, 4, 4, 4},
     {1, 2, 2, 3},
     {2.0, 3.0, 0.5, 0.25},
     {1, 0, 2},
     {10, 12, 11, 13}},
    // A pivot of exactly 1e-14 is dropped but keeps its reserved entry
    // (row 2 still counts 2 and holds only (3, 9), position 17 stays
    // free); a NaN below it is dropped too.  No exchange: the pivot order
    // is the identity and the permutation the row permutation.
    {"dropped_pivot_no_exchange",
     4,
     3,
     {0, 2, 3},
     {{0, 1, 2}, {2}},
     {{}, {}},
     true,
     {4.0, 0.5, 0.25, 3.0, 1e-14, kNan, 16.0},
     {7.0, 9.0},
     kLeadColptr,
     kLeadRowind,
     kLeadValues,
     1,
     {0, 1, 0},
     {0, 8, 16, 23},
     {3, 3, 2, 1},
     29,
     {{0, 0, 0.5},
      {1, 2, 4.0},
      {2, 1, 6.0},
      {8, 1, 0.25},
      {9, 2, 3.0},
      {10, 3, 7.0},
      {16, 3, 9.0},
      {23, 3, 0.0625}},
     {0, 0, 2, 2, 2},
     {2, 3},
     {0.5, 0.25},
     {0, 1, 2},
     {10, 11, 12, 13}},
    {"k0_zero_no_exchange",
     4,
     3,
     {0, 2, 3},
     {{0, 1, 2}, {2}},
     {{}, {}},
     true,
     {4.0, 0.5, 0.25, 3.0, 8.0, 1e-15, 16.0},
     {7.0, 9.0},
     kLeadColptr,
     kLeadRowind,
     kLeadValues,
     0,
     {0, 1, 0},
     {0, 6, 14, 21},
     {1, 3, 2, 1},
     27,
     {{0, 0, 0.5},
      {6, 1, 0.25},
      {7, 2, 3.0},
      {8, 3, 7.0},
      {14, 2, 0.125},
      {15, 3, 9.0},
      {21, 3, 0.0625}},
     {0, 2, 4, 4, 4},
     {2, 1, 2, 3},
     {2.0, 3.0, 0.5, 0.25},
     {0, 1, 2},
     {10, 11, 12, 13}},
    // Separate upper lists: supernode 0 has no external lower row (h = 2)
    // but the upper position column 2.
    {"separate_upper_lists",
     4,
     3,
     {0, 2, 3},
     {{0, 1}, {2}},
     {{2}, {}},
     false,
     {4.0, 0.5, 3.0, 8.0, 16.0},
     {7.0, 9.0},
     kLeadColptr,
     kLeadRowind,
     kLeadValues,
     0,
     {0, 1, 0},
     {0, 6, 14, 21},
     {1, 3, 2, 1},
     27,
     {{0, 0, 0.5},
      {6, 1, 0.25},
      {7, 2, 3.0},
      {8, 3, 7.0},
      {14, 2, 0.125},
      {15, 3, 9.0},
      {21, 3, 0.0625}},
     {0, 2, 3, 3, 3},
     {2, 1, 2},
     {2.0, 3.0, 0.5},
     {0, 1, 2},
     {10, 11, 12, 13}},
    // n = 5, N0 = 1, k0 = 0; supernodes {0, 1} (rows 0 1 3, pivots (1, 1):
    // swap 0 and 1) and {2, 3} (pivots (1, 1): swap 2 and 3).  Pivot order
    // (1, 0, 3, 2), its own inverse.  The leading column's row 4 (local 3)
    // becomes 1 + inverse[3] = 3, 8/4 = 2; supernode 0's external row 3
    // becomes 1 + inverse[3] = 3; supernode 1's own row 3 stays 1 + 3 = 4.
    // Zeros are dropped; row 2 (local 1) holds its pivot and the upper
    // entry (column 1 + 3 = 4, 5).
    {"exchanges_in_two_supernodes",
     5,
     4,
     {0, 2, 4},
     {{0, 1, 3}, {2, 3}},
     {{}, {}},
     true,
     {2.0, 0.0, 6.0, 0.0, 2.0, 0.0, 2.0, 1.0, 0.0, 2.0},
     {0.0, 5.0},
     {0, 2},
     {0, 4},
     {4.0, 8.0},
     0,
     {1, 1, 1, 1},
     {0, 6, 12, 19, 25},
     {1, 1, 2, 1, 1},
     31,
     {{0, 0, 0.25}, {6, 1, 0.5}, {12, 2, 0.5}, {13, 4, 5.0}, {19, 3, 0.5}, {25, 4, 0.5}},
     {0, 1, 2, 2, 3, 3},
     {3, 3, 4},
     {2.0, 6.0, 1.0},
     {1, 0, 3, 2},
     {10, 12, 11, 14, 13}},
};

TEST(SplitExport, HandDerivedRowAndColumnParts) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    SplitLayout l(c.n, c.ns, c.first, c.lower, c.upper, c.symmetric, 2, 0);
    ASSERT_EQ(l.lower_values.size(), c.lower_values.size());
    ASSERT_EQ(l.upper_values.size(), c.upper_values.size());
    l.lower_values = c.lower_values;
    l.upper_values = c.upper_values;
    for (int32_t i = 0; i < c.ns; ++i) l.pivot_indices[i] = c.pivot_indices[i];
    for (int32_t i = 0; i < c.n; ++i) {
      l.row_permutation[i] = 10 + i;
      l.column_permutation[i] = 20 + i;
    }
    l.bind();
    l.f.leading_columns = c.k0;
    l.f.export_value = 77;

    std::vector<int32_t> lead_colptr = c.lead_colptr, lead_rowind = c.lead_rowind;
    std::vector<double> lead_values = c.lead_values;
    int32_t max_d = 0;
    for (size_t s = 0; s + 1 < c.first.size(); ++s)
      max_d = std::max(max_d, c.first[s + 1] - c.first[s]);
    std::vector<int32_t> pivot_order(c.ns + max_d + kGuard, kUnwritten);
    rs::CscMatrixRecord record;
    std::memset(static_cast<void*>(&record), 0, sizeof(record));
    record.first_colptr = lead_colptr.data();
    record.first_rowind = lead_rowind.data();
    record.first_values = lead_values.data();
    record.pivot_order = pivot_order.data();

    const int32_t nnz_column = static_cast<int32_t>(c.rowind.size());
    std::vector<int32_t> row_start(c.n + kGuard, kUnwritten), row_count(c.n + kGuard, kUnwritten);
    std::vector<int32_t> row_index(c.row_part_size + kGuard, kUnwritten);
    std::vector<double> row_value(c.row_part_size + kGuard, kUnwrittenValue);
    std::vector<int32_t> colptr(c.n + 1 + kGuard, kUnwritten),
        rowind(nnz_column + kGuard, kUnwritten);
    std::vector<double> values(nnz_column + kGuard, kUnwrittenValue);
    std::vector<int32_t> permutation(c.n + kGuard, kUnwritten),
        column_permutation(c.n + kGuard, kUnwritten);
    int32_t export_value = 0, leading = -1;
    rs::split_factor_export_csc(&l.f, &record, row_start.data(), row_count.data(), row_index.data(),
                                row_value.data(), colptr.data(), rowind.data(), values.data(),
                                &export_value, &leading, permutation.data(),
                                column_permutation.data());

    EXPECT_EQ(export_value, 77);
    EXPECT_EQ(leading, c.k0);
    auto head = [](const std::vector<int32_t>& v, size_t k) {
      return std::vector<int32_t>(v.begin(), v.begin() + k);
    };
    EXPECT_EQ(head(row_start, c.n), c.row_start);
    EXPECT_EQ(head(row_count, c.n), c.row_count);
    std::vector<int32_t> want_index(c.row_part_size + kGuard, kUnwritten);
    std::vector<double> want_value(c.row_part_size + kGuard, kUnwrittenValue);
    for (const RowEntry& e : c.row_entries) {
      want_index[e.position] = e.column;
      want_value[e.position] = e.value;
    }
    EXPECT_EQ(row_index, want_index);
    EXPECT_EQ(row_value, want_value);
    EXPECT_EQ(head(colptr, c.n + 1), c.colptr);
    EXPECT_EQ(head(rowind, nnz_column), c.rowind);
    EXPECT_EQ(std::vector<double>(values.begin(), values.begin() + nnz_column), c.values);
    for (int32_t g = 0; g < kGuard; ++g) {
      EXPECT_EQ(row_start[c.n + g], kUnwritten);
      EXPECT_EQ(colptr[c.n + 1 + g], kUnwritten);
      EXPECT_EQ(rowind[nnz_column + g], kUnwritten);
      EXPECT_EQ(values[nnz_column + g], kUnwrittenValue);
      EXPECT_EQ(permutation[c.n + g], kUnwritten);
      EXPECT_EQ(column_permutation[c.n + g], kUnwritten);
      EXPECT_EQ(pivot_order[c.ns + max_d + g], kUnwritten);
    }
    EXPECT_EQ(head(pivot_order, c.ns), c.pivot_order);
    EXPECT_EQ(l.inverse_pivot_order.size(), static_cast<size_t>(c.ns));
    for (int32_t i = 0; i < c.ns; ++i) EXPECT_EQ(l.inverse_pivot_order[c.pivot_order[i]], i);
    EXPECT_EQ(head(permutation, c.n), c.permutation);
    for (int32_t i = 0; i < c.n; ++i) EXPECT_EQ(column_permutation[i], 20 + i);
  }
}

TEST(SplitExport, DropToleranceIsOneEMinusFourteen) {
  EXPECT_EQ(std::bit_cast<uint64_t>(rs::kSplitExportDropTolerance), 0x3D06849B86A12B9Bull);
  EXPECT_EQ(rs::kSplitExportDropTolerance, 1e-14);
  EXPECT_EQ(rs::kSplitExportFreeEntries, 5);
}

}  // namespace
