// Pivots of the supernodal factorisation and the log-determinant: singular
// pivots in both modes, negative and huge pivots, and the three layouts the
// log-determinant reads.
#include <algorithm>
#include <limits>

#include "common/constants.h"
#include "common/status.h"
#include "supernodal_test_support.h"

namespace sntest {
namespace {

// The matrix with row and column j cleared and a zero diagonal at j.
LowerCsc without_column(const LowerCsc& a, int32_t j) {
  std::vector<double> d = dense_from_lower(a);
  const int32_t n = a.n;
  // Clearing both the row and the column keeps the matrix symmetric and uncouples j, so
  // eliminating j changes no other column.
  for (int32_t i = 0; i < n; ++i) {
    d[i + static_cast<size_t>(j) * n] = 0.0;
    d[j + static_cast<size_t>(i) * n] = 0.0;
  }
  LowerCsc c = lower_from_dense(n, d);
  return c;
}

using Pivots = SupernodalTest;

TEST_F(Pivots, SingularPivotOutsideStrictModeIsMarkedAndSkipped) {
  const int32_t n = 42;
  for (int32_t j : {0, 7, 20, 41}) {
    const LowerCsc c = without_column(laplacian_2d(6, 7), j);
    Options o;
    o.panel_width = 3;
    BuiltFactor b = layout(c, partition_by_sizes(n, {5, 4, 8}), o);
    ASSERT_EQ(factor(&b), 0);
    const std::vector<double> l = factor_to_dense(b);
    EXPECT_TRUE(rs::is_singular_marker(l[j + static_cast<size_t>(j) * n])) << j;

    // The rest is the factor of the matrix with a unit pivot at j.
    LowerCsc unit = c;
    // Column j has no non-zero off-diagonal values, so a pivot of 1 leaves the other columns of
    // the reference unchanged. The loop relies on the zero diagonal being a stored entry of column
    // j.
    for (int32_t e = unit.colptr[j]; e < unit.colptr[j + 1]; ++e) {
      if (unit.rowind[e] == j) unit.values[e] = 1.0;
    }
    std::vector<double> ref = oracle_factor(unit);
    // The computed diagonal at j is copied into the reference, which takes that entry out of the
    // comparison.
    ref[j + static_cast<size_t>(j) * n] = l[j + static_cast<size_t>(j) * n];
    double worst = 0.0;
    for (size_t k = 0; k < ref.size(); ++k) worst = std::fmax(worst, std::fabs(ref[k] - l[k]));
    EXPECT_LE(worst, 16.0 * n * rstest::kEps * max_abs(ref));

    int32_t rank = 0;
    double logdet = 0.0;
    // The mask starts at 9, neither of the two values expected below, so an entry left unwritten
    // is noticed.
    std::vector<uint8_t> mask(n, 9);
    ASSERT_EQ(rs::supernodal_log_determinant(b.factor, &rank, mask.data(), &logdet), 0);
    EXPECT_EQ(rank, n - 1);
    double sum = 0.0;
    for (int32_t i = 0; i < n; ++i) {
      if (i != j) sum += std::log(ref[i + static_cast<size_t>(i) * n]);
      EXPECT_EQ(mask[i], i == j ? 0 : 1);
    }
    EXPECT_NEAR(logdet, 2.0 * sum, 1e-12 * n);
    destroy(&b);
  }
  expect_released();
}

TEST_F(Pivots, SingularPivotInStrictModeGives5) {
  context_->strict = 1;
  const LowerCsc c = without_column(laplacian_2d(5, 5), 12);
  Options o;
  o.panel_width = 2;
  BuiltFactor b = layout(c, partition_by_sizes(c.n, {3, 6}), o);
  EXPECT_EQ(factor(&b), rs::kStatusNotPositive);
  EXPECT_EQ(b.factor->threaded, -1);
  // A set error flag in the pool makes the next-task call return no task from it; the flag is
  // still set after the failed run.
  EXPECT_NE(b.factor->task_pool->error, 0);
  destroy(&b);
  expect_released();
}

TEST_F(Pivots, NegativePivotGives5InBothModes) {
  for (int32_t strict : {0, 1}) {
    context_->strict = strict;
    LowerCsc c = laplacian_3d(4, 4, 3);
    for (int32_t e = c.colptr[30]; e < c.colptr[31]; ++e) {
      // Elimination only subtracts squares from a diagonal entry, so earlier columns cannot bring
      // -50 back above zero. Unlike a zero pivot, it is refused outside strict mode as well.
      if (c.rowind[e] == 30) c.values[e] = -50.0;
    }
    Options o;
    o.panel_width = 4;
    BuiltFactor b = layout(c, partition_by_sizes(c.n, {7, 2, 9}), o);
    EXPECT_EQ(factor(&b), rs::kStatusNotPositive) << strict;
    destroy(&b);
  }
  expect_released();
}

TEST_F(Pivots, HugePivotGives8) {
  // The updates to column 17 are far too small to change a value of 1e38 in double precision, so
  // the first case shows that 1e38 itself is already refused.
  for (double big : {1e38, 3e40, std::numeric_limits<double>::infinity()}) {
    LowerCsc c = laplacian_2d(5, 6);
    for (int32_t e = c.colptr[17]; e < c.colptr[18]; ++e) {
      if (c.rowind[e] == 17) c.values[e] = big;
    }
    Options o;
    o.panel_width = 3;
    BuiltFactor b = layout(c, partition_by_sizes(c.n, {4, 5}), o);
    EXPECT_EQ(factor(&b), rs::kStatusPivotOverflow) << big;
    destroy(&b);
  }
  // Just below the bound the pivot is factored.
  LowerCsc c = laplacian_2d(5, 6);
  // Column 0 receives no updates, so 9.9e37 reaches the pivot test exactly as stored.
  for (int32_t e = c.colptr[0]; e < c.colptr[1]; ++e) {
    if (c.rowind[e] == 0) c.values[e] = 9.9e37;
  }
  Options o;
  o.panel_width = 3;
  BuiltFactor b = layout(c, partition_by_sizes(c.n, {4, 5}), o);
  EXPECT_EQ(factor(&b), 0);
  destroy(&b);
  expect_released();
}

TEST_F(Pivots, AllPivotsSingularGiveRankZero) {
  const int32_t n = 9;
  LowerCsc c = lower_from_dense(n, std::vector<double>(n * n, 0.0));
  Options o;
  o.panel_width = 2;
  BuiltFactor b = layout(c, partition_by_sizes(n, {3, 1, 5}), o);
  ASSERT_EQ(factor(&b), 0);
  int32_t rank = -1;
  double logdet = -1.0;
  std::vector<uint8_t> mask(n, 9);
  ASSERT_EQ(rs::supernodal_log_determinant(b.factor, &rank, mask.data(), &logdet), 0);
  EXPECT_EQ(rank, 0);
  EXPECT_EQ(logdet, 0.0);
  EXPECT_TRUE(std::all_of(mask.begin(), mask.end(), [](uint8_t m) { return m == 0; }));
  destroy(&b);
  expect_released();
}

TEST_F(Pivots, InfinitePivotMakesTheLogDeterminantFailAtItsSupernode) {
  const LowerCsc c = laplacian_2d(4, 4);
  Options o;
  o.panel_width = 2;
  BuiltFactor b = layout(c, partition_by_sizes(c.n, {5, 3, 8}), o);
  ASSERT_EQ(factor(&b), 0);
  // Column 6 lies in the second supernode (columns 5 .. 7), local column 1.
  const int32_t s = 1, local = 1;
  // Local column 1 lies in panel 0, whose diagonal block is 2 wide, so the pivot is at 1 * 2 + 1 =
  // 3 from the start of that panel.
  double* pivot = b.factor->factor_values + b.factor->value_offsets[s] +
                  rs::sn_panel_offset(rs::sn_rows(b.factor, s), 2, 0) + local * 2 + local;
  *pivot = std::numeric_limits<double>::infinity();
  int32_t rank = -7;
  double logdet = -7.0;
  std::vector<uint8_t> mask(c.n, 9);
  // The mask is written for the whole supernode, columns 6 and 7 included, before the overflow is
  // returned; rank and logdet keep the values they had on entry.
  EXPECT_EQ(rs::supernodal_log_determinant(b.factor, &rank, mask.data(), &logdet),
            rs::kStatusPivotOverflow);
  EXPECT_EQ(rank, -7);
  EXPECT_EQ(logdet, -7.0);
  // The first two supernodes were visited, the third not.
  for (int32_t j = 0; j < 8; ++j) EXPECT_EQ(mask[j], 1);
  for (int32_t j = 8; j < c.n; ++j) EXPECT_EQ(mask[j], 9);
  destroy(&b);
  expect_released();
}

// The two layouts other than panels, on hand-made records.
TEST(SupernodalLogDeterminant, PerColumnAndColumnMajorLayouts) {
  const double m = rs::kSingularMarker;
  // Two supernodes: columns {0, 1} with rows {0, 1, 3}, column {2, 3} with rows {2, 3}.
  int32_t first_column[] = {0, 2, 4};
  int64_t row_pointers[] = {0, 3, 5};
  // With column stride 3 the pivots of supernode 0 are values[0] and values[4]; supernode 1 starts
  // at 6 with stride 2, so its pivots are values[6] and values[9]. The 9s are off-diagonal fill
  // that must not enter the sum.
  int64_t value_offsets[] = {0, 6};
  // Column-major h by d blocks: supernode 0 is 3 by 2, supernode 1 is 2 by 2.
  double values[] = {4.0, 9, 9, 9, m, 9, 2.0, 9, 9, 0.5};
  rs::SupernodalFactor f{};
  f.order = 4;
  f.supernode_count = 2;
  f.panel_layout = 0;
  f.first_column = first_column;
  f.row_pointers = row_pointers;
  f.value_offsets = value_offsets;
  f.factor_values = values;
  int32_t rank = 0;
  double logdet = 0.0;
  uint8_t mask[4];
  ASSERT_EQ(rs::supernodal_log_determinant(&f, &rank, mask, &logdet), 0);
  EXPECT_EQ(rank, 3);
  EXPECT_DOUBLE_EQ(logdet, 2.0 * (std::log(4.0) + std::log(2.0) + std::log(0.5)));
  EXPECT_EQ(mask[0], 1);
  EXPECT_EQ(mask[1], 0);
  EXPECT_EQ(mask[2], 1);
  EXPECT_EQ(mask[3], 1);

  // One pivot a column at factor_values[row_pointers[j]], no overflow test.
  int64_t per_column[] = {0, 2, 5, 7, 8};
  // The pivots are at 0, 2, 5 and 7: 3.0, the marker, infinity and 5.0.
  double col_values[] = {3.0, 0, m, 0, 0, std::numeric_limits<double>::infinity(), 0, 5.0};
  rs::SupernodalFactor g{};
  g.order = 4;
  g.logdet_layout = 2;
  g.row_pointers = per_column;
  g.factor_values = col_values;
  // A null mask is accepted. Infinity counts towards the rank and carries into the sum with status
  // 0, where the panel layout returned an overflow; only the marker is dropped.
  ASSERT_EQ(rs::supernodal_log_determinant(&g, &rank, nullptr, &logdet), 0);
  EXPECT_EQ(rank, 3);
  EXPECT_EQ(logdet, std::numeric_limits<double>::infinity());
}

}  // namespace
}  // namespace sntest
