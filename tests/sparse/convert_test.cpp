// Conversions between compressed-column storage and triplets, lists and
// dense arrays.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "common/constants.h"
#include "common/status.h"
#include "sparse/csc_convert.h"
#include "sparse_test_support.h"

namespace {

using sptest::Csc;
using sptest::kNaN;
using sptest::Mat;

class Convert : public sptest::PoolTest {};

// csc_to_dense against the naive later-entry-wins form, on windows and with
// repeated rows; D is fully overwritten.
TEST_F(Convert, CscToDenseKeepsTheLaterOfRepeatedRows) {
  const sptest::RandomShape shapes[] = {{7, 5, 6, true, 0},    {7, 5, 6, true, 5},
                                        {30, 3, 40, false, 5}, {1, 4, 3, true, 2},
                                        {0, 3, 0, false, 0},   {4, 0, 0, false, 5}};
  uint64_t seed = 1;
  for (const auto& s : shapes) {
    const Csc a = sptest::random_csc(s, seed++);
    Mat d(s.m, s.n, 0, kNaN);
    rs::csc_to_dense(a.m, a.n, a.cp(), a.ri(), a.va(), d.data());
    EXPECT_EQ(sptest::max_diff(d, sptest::dense_last(a)), 0.0) << s.m << "x" << s.n;
  }
  // The hand-made case: row 3 stored as 1.0 and then 2.0, in a window from 5.
  const int32_t colptr[] = {5, 7};
  const int32_t rowind[] = {0, 0, 0, 0, 0, 3, 3};
  const double values[] = {9, 9, 9, 9, 9, 1.0, 2.0};
  std::vector<double> d(4, kNaN);
  rs::csc_to_dense(4, 1, colptr, rowind, values, d.data());
  EXPECT_EQ(d, (std::vector<double>{0, 0, 0, 2.0}));
}

TEST_F(Convert, TripletsSortStablyByColumn) {
  struct Case {
    std::vector<int32_t> cols, rows;
    std::vector<int32_t> colptr, rowind;  // expected
  };
  const Case cases[] = {
      {{0, 0}, {2, 1}, {0, 2}, {2, 1}},                       // rows keep input order
      {{1, 0, 1, 1}, {0, 3, 0, 2}, {0, 1, 4}, {3, 0, 0, 2}},  // repeat kept as two entries
      {{}, {}, {0}, {}},                                      // n = 0: only colptr[0]
      {{2, 2}, {1, 0}, {0, 0, 0, 2}, {1, 0}},                 // empty leading columns
  };
  for (const Case& c : cases) {
    const int32_t n = static_cast<int32_t>(c.colptr.size()) - 1;
    const int32_t count = static_cast<int32_t>(c.cols.size());
    std::vector<double> vals(c.cols.size());
    for (size_t t = 0; t < vals.size(); ++t) vals[t] = 10.0 + static_cast<double>(t);
    std::vector<int32_t> colptr(static_cast<size_t>(n) + 1, -7), rowind(c.cols.size());
    std::vector<double> values(c.cols.size());
    rs::triplets_to_csc(n, count, c.cols.data(), c.rows.data(), vals.data(), colptr.data(),
                        rowind.data(), values.data());
    EXPECT_EQ(colptr, c.colptr);
    EXPECT_EQ(rowind, c.rowind);
    // Each value travels with its triplet.
    for (int32_t k = 0; k < count; ++k) {
      const int32_t t = static_cast<int32_t>(values[static_cast<size_t>(k)] - 10.0);
      EXPECT_EQ(c.rows[static_cast<size_t>(t)], rowind[static_cast<size_t>(k)]);
    }
  }
}

// Random triplets round trip through the dense sum of their entries.
TEST_F(Convert, TripletsMatchTheirDenseSum) {
  std::mt19937_64 gen(3);
  const int32_t m = 9, n = 6, count = 40;
  std::vector<int32_t> cols(count), rows(count);
  std::vector<double> vals = sptest::random_vector(count, 4);
  Mat expect(m, n);
  for (int32_t t = 0; t < count; ++t) {
    cols[static_cast<size_t>(t)] = static_cast<int32_t>(gen() % n);
    rows[static_cast<size_t>(t)] = static_cast<int32_t>(gen() % m);
    expect(rows[static_cast<size_t>(t)], cols[static_cast<size_t>(t)]) +=
        vals[static_cast<size_t>(t)];
  }
  Csc a;
  a.m = m;
  a.n = n;
  a.colptr.resize(n + 1);
  a.rowind.resize(count);
  a.values.resize(count);
  rs::triplets_to_csc(n, count, cols.data(), rows.data(), vals.data(), a.colptr.data(),
                      a.rowind.data(), a.values.data());
  EXPECT_LE(sptest::max_diff(sptest::dense_sum(a), expect), sptest::tol(count));
}

TEST_F(Convert, ListsGatherInListOrder) {
  // Column 0: entries 2 -> 0; column 1 empty; column 2: 1 -> 3.
  const double lv[] = {1.5, 2.5, 3.5, 4.5};
  const int32_t lr[] = {4, 0, 2, 1};
  const int32_t next[] = {-1, 3, 0, -1};
  const int32_t heads[] = {2, -1, 1};
  int32_t colptr[4] = {-7, -7, -7, -7};
  int32_t* rowind = nullptr;
  double* values = nullptr;
  ASSERT_EQ(rs::lists_to_csc(3, lv, lr, next, heads, pool_, colptr, &rowind, &values),
            rs::kStatusOk);
  EXPECT_EQ(std::vector<int32_t>(colptr, colptr + 4), (std::vector<int32_t>{0, 2, 2, 4}));
  EXPECT_EQ(std::vector<int32_t>(rowind, rowind + 4), (std::vector<int32_t>{2, 4, 0, 1}));
  EXPECT_EQ(std::vector<double>(values, values + 4), (std::vector<double>{3.5, 1.5, 2.5, 4.5}));
  EXPECT_EQ(reinterpret_cast<char*>(rowind), reinterpret_cast<char*>(values) + 8 * 4);
  EXPECT_EQ(host().live_bytes(), 12 * 4);
  release(values);
}

// Every head -1: colptr all 0, and a block of 0 bytes is still asked for;
// a null answer to it gives 1 with colptr untouched.
TEST_F(Convert, EmptyListsAskForAZeroByteBlock) {
  const int32_t heads[] = {-1, -1, -1};
  int32_t colptr[4] = {-7, -7, -7, -7};
  int32_t* rowind = nullptr;
  double* values = nullptr;
  const int64_t calls = allocations();
  ASSERT_EQ(rs::lists_to_csc(3, nullptr, nullptr, nullptr, heads, pool_, colptr, &rowind, &values),
            rs::kStatusOk);
  EXPECT_EQ(allocations(), calls + 1);
  EXPECT_EQ(host().live_bytes(), 0);
  EXPECT_EQ(std::vector<int32_t>(colptr, colptr + 4), (std::vector<int32_t>{0, 0, 0, 0}));
  release(values);

  int32_t untouched[4] = {-7, -7, -7, -7};
  host().fail_call(rshost::Service::kAllocate, 1);
  EXPECT_EQ(
      rs::lists_to_csc(3, nullptr, nullptr, nullptr, heads, pool_, untouched, &rowind, &values),
      rs::kStatusSparseNoMemory);
  host().fail_call(rshost::Service::kAllocate, 0);
  EXPECT_EQ(std::vector<int32_t>(untouched, untouched + 4), (std::vector<int32_t>{-7, -7, -7, -7}));
}

// Dense -> compressed -> dense keeps every NaN, drops +0.0 and -0.0, and
// lists rows ascending; the block holds 8*nnz + 4*(nnz + n + 1) bytes.
TEST_F(Convert, DenseRoundTripKeepsNaNAndDropsSignedZeros) {
  const int32_t m = 5, n = 4;
  Mat a = rstest::random_matrix(m, n, 8);
  a(1, 0) = 0.0;
  a(3, 0) = -0.0;
  a(2, 1) = kNaN;
  for (int32_t i = 0; i < m; ++i) a(i, 2) = (i % 2 == 0) ? -0.0 : 0.0;  // an empty column
  a(4, 3) = -kNaN;
  int32_t colptr[n + 1];
  int32_t* rowind = nullptr;
  double* values = nullptr;
  ASSERT_EQ(rs::dense_to_csc(m, n, a.data(), pool_, colptr, &rowind, &values), rs::kStatusOk);
  const int32_t nnz = colptr[n];
  EXPECT_EQ(nnz, m * n - 2 - m);
  EXPECT_EQ(host().live_bytes(), 8 * nnz + 4 * (nnz + n + 1));
  EXPECT_EQ(colptr[2], colptr[3]);
  for (int32_t j = 0; j < n; ++j)
    for (int32_t k = colptr[j] + 1; k < colptr[j + 1]; ++k) EXPECT_LT(rowind[k - 1], rowind[k]);
  Mat back(m, n, 0, 7.0);
  rs::csc_to_dense(m, n, colptr, rowind, values, back.data());
  for (int32_t j = 0; j < n; ++j)
    for (int32_t i = 0; i < m; ++i) {
      if (a(i, j) == 0.0) {
        EXPECT_TRUE(rstest::same_bits(back(i, j), 0.0)) << i << "," << j;  // -0.0 comes back +0.0
      } else {
        EXPECT_TRUE(rstest::same_bits(back(i, j), a(i, j))) << i << "," << j;  // NaN bits kept
      }
    }
  release(values);
}

// Empty sizes and all-zero arrays give 9 and allocate nothing; negative
// sizes are refused one by one (their 32-bit product could be positive).
TEST_F(Convert, DenseToCscRefusesEmptyInput) {
  struct Case {
    int32_t m, n;
  };
  const Case cases[] = {{0, 3}, {3, 0}, {0, 0}, {-1, -1}, {-2, 3}, {2, 2}};
  std::vector<double> zeros(4, 0.0);
  zeros[3] = -0.0;
  for (const Case& c : cases) {
    int32_t colptr[4] = {-7, -7, -7, -7};
    int32_t* rowind = nullptr;
    double* values = nullptr;
    const int64_t calls = allocations();
    EXPECT_EQ(rs::dense_to_csc(c.m, c.n, zeros.data(), pool_, colptr, &rowind, &values),
              rs::kStatusEmptySelection)
        << c.m << "x" << c.n;
    EXPECT_EQ(allocations(), calls);
    EXPECT_EQ(colptr[0], -7);
  }
}

}  // namespace
