// Sparse products and sums against dense products of random matrices.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "common/status.h"
#include "sparse/csc_add.h"
#include "sparse/csc_products.h"
#include "sparse_test_support.h"

namespace {

using sptest::Csc;
using sptest::kNaN;
using sptest::Mat;

// A result of the toolkit: one block through its values address.
struct Result {
  // Stays null for csc_add, which fills column pointers owned by the caller and returns rowind and
  // values as two blocks to release separately.
  int32_t* colptr = nullptr;
  int32_t* rowind = nullptr;
  double* values = nullptr;
};

// Results have to be released before the next product is checked, because expect_layout compares
// the exact number of live bytes in the host.
class Products : public sptest::PoolTest {
 protected:
  // No row of a result column may repeat.
  static void expect_unrepeated(int32_t m, int32_t n, const Result& r) {
    // Holds the last column in which each row was met, so it needs no reset between columns. The
    // start value -1 matches no column.
    std::vector<int32_t> seen(static_cast<size_t>(m), -1);
    for (int32_t j = 0; j < n; ++j)
      for (int32_t k = r.colptr[j]; k < r.colptr[j + 1]; ++k) {
        EXPECT_NE(seen[static_cast<size_t>(r.rowind[k])], j)
            << "row " << r.rowind[k] << " col " << j;
        seen[static_cast<size_t>(r.rowind[k])] = j;
      }
  }
  // The block is values, row indices, column pointers, of the stated size.
  void expect_layout(int32_t cols, const Result& r) {
    const int64_t nnz = r.colptr[cols];
    EXPECT_EQ(r.colptr[0], 0);
    // A value takes 8 bytes and a row index 4. With 3 entries in one column, rowind starts at byte
    // 24, colptr at byte 36, and the block has 44 bytes.
    EXPECT_EQ(reinterpret_cast<char*>(r.rowind), reinterpret_cast<char*>(r.values) + 8 * nnz);
    EXPECT_EQ(reinterpret_cast<char*>(r.colptr), reinterpret_cast<char*>(r.values) + 12 * nnz);
    // Equality also shows that no working storage of the call is still allocated.
    EXPECT_EQ(host().live_bytes(), 4 * (cols + 1) + 12 * nnz);
  }
};

Mat lower_part(const Mat& a) {
  Mat l = a;
  // Clears the rows above the diagonal and keeps the diagonal itself. The bound min(j, a.m) keeps
  // the index inside the matrix when there are more columns than rows.
  for (int32_t j = 0; j < a.n; ++j)
    for (int32_t i = 0; i < std::min(j, a.m); ++i) l(i, j) = 0.0;
  return l;
}

struct ProductShape {
  // A is m by k and B is k by n, so the product is m by n.
  int32_t m, k, n;
  int32_t a_len, b_len;
  int32_t a_offset, b_offset;
};

// The shapes include a single row, an inner dimension of 1 and a result without columns. Only the
// last one is square throughout, so it alone reaches csc_multiply_lower; removing it would leave
// that function untested here.
const ProductShape kShapes[] = {
    {8, 6, 5, 4, 3, 0, 0}, {8, 6, 5, 4, 3, 5, 2}, {20, 15, 12, 9, 7, 5, 5}, {1, 3, 4, 2, 3, 5, 0},
    {6, 1, 7, 5, 2, 0, 3}, {5, 4, 0, 3, 0, 5, 5}, {7, 7, 7, 6, 6, 1, 4}};

TEST_F(Products, MultiplyMatchesTheDenseProduct) {
  uint64_t seed = 100;
  for (const auto& s : kShapes) {
    const Csc a = sptest::random_csc({s.m, s.k, s.a_len, true, s.a_offset}, seed++);
    const Csc b = sptest::random_csc({s.k, s.n, s.b_len, true, s.b_offset}, seed++);
    const Mat expect = rstest::multiply(sptest::dense_sum(a), false, sptest::dense_sum(b), false);
    std::vector<double> acc(static_cast<size_t>(s.m));
    std::vector<int32_t> marker(static_cast<size_t>(s.m), 0);
    Result r;
    ASSERT_EQ(rs::csc_multiply(s.m, s.n, a.cp(), a.ri(), a.va(), b.cp(), b.ri(), b.va(), &r.colptr,
                               &r.rowind, &r.values, acc.data(), marker.data(), pool_),
              rs::kStatusOk);
    expect_layout(s.n, r);
    expect_unrepeated(s.m, s.n, r);
    // The tolerance grows with a_len * b_len, because rounding error builds up with the number of
    // products summed into one entry.
    EXPECT_LE(sptest::max_diff(sptest::dense_of(s.m, s.n, r.colptr, r.rowind, r.values), expect),
              sptest::tol(int64_t{s.a_len} * s.b_len));
    // Frees the whole block, so r.rowind and r.colptr dangle from here until the next call sets
    // them again.
    release(r.values);

    if (s.m == s.n && s.m == s.k) {
      // acc and marker are passed on with whatever csc_multiply left in them, so the result must
      // not depend on their contents at entry.
      ASSERT_EQ(
          rs::csc_multiply_lower(s.n, a.cp(), a.ri(), a.va(), b.cp(), b.ri(), b.va(), &r.colptr,
                                 &r.rowind, &r.values, acc.data(), marker.data(), pool_),
          rs::kStatusOk);
      expect_layout(s.n, r);
      // Entries above the diagonal must be absent from the structure; storing them as 0.0 would
      // fail here although the dense comparison would accept it.
      for (int32_t j = 0; j < s.n; ++j)
        for (int32_t k = r.colptr[j]; k < r.colptr[j + 1]; ++k) EXPECT_GE(r.rowind[k], j);
      EXPECT_LE(sptest::max_diff(sptest::dense_of(s.m, s.n, r.colptr, r.rowind, r.values),
                                 lower_part(expect)),
                sptest::tol(int64_t{s.a_len} * s.b_len));
      release(r.values);
    }
  }
}

// The hand-made case: 3 by 2 A with columns {0, 2} and {1}, B = rows {1, 0}
// in one column: row 1 is reached first, then rows 0 and 2.  A product
// that cancels stays stored, and a repeated row of A sums into one entry.
TEST_F(Products, FirstReachOrderCancellationAndRepeats) {
  const int32_t a_cp[] = {0, 2, 3};
  const int32_t a_ri[] = {0, 2, 1};
  const double a_va[] = {1.0, 2.0, 3.0};
  const int32_t b_cp[] = {0, 2};
  const int32_t b_ri[] = {1, 0};
  const double b_va[] = {10.0, 100.0};
  // Both work arrays are deliberately left unset, which requires csc_multiply to prepare its own
  // marks. The csc_add tests differ: they fill marker with -1 before the call.
  double acc[3];
  int32_t marker[3];
  Result r;
  ASSERT_EQ(rs::csc_multiply(3, 1, a_cp, a_ri, a_va, b_cp, b_ri, b_va, &r.colptr, &r.rowind,
                             &r.values, acc, marker, pool_),
            rs::kStatusOk);
  EXPECT_EQ(std::vector<int32_t>(r.rowind, r.rowind + 3), (std::vector<int32_t>{1, 0, 2}));
  // B's first entry, 10 in row 1, scales column 1 of A and gives 3 * 10 = 30 in row 1. Its second,
  // 100 in row 0, scales column 0 and gives 100 in row 0 and 200 in row 2.
  EXPECT_EQ(std::vector<double>(r.values, r.values + 3), (std::vector<double>{30.0, 100.0, 200.0}));
  release(r.values);

  // A = [4 4] with row 0 stored twice in column 0 (1.5 and 2.5), times
  // B = [1; -1]: the repeat sums into one entry and 4 - 4 = 0 stays stored.
  const int32_t c_cp[] = {0, 2, 3};
  const int32_t c_ri[] = {0, 0, 0};
  const double c_va[] = {1.5, 2.5, 4.0};
  const int32_t d_cp[] = {0, 2};
  const int32_t d_ri[] = {0, 1};
  const double d_va[] = {1.0, -1.0};
  ASSERT_EQ(rs::csc_multiply(1, 1, c_cp, c_ri, c_va, d_cp, d_ri, d_va, &r.colptr, &r.rowind,
                             &r.values, acc, marker, pool_),
            rs::kStatusOk);
  ASSERT_EQ(r.colptr[1], 1);
  EXPECT_EQ(r.rowind[0], 0);
  // The bit comparison also fixes the sign of the zero: 4 + (-4) is +0.0, and -0.0 would fail.
  EXPECT_TRUE(rstest::same_bits(r.values[0], 0.0));  // (1.5 + 2.5) - 4 cancels, stays stored
  release(r.values);
}

TEST_F(Products, MultiplyByTransposeMatchesTheDenseProduct) {
  uint64_t seed = 200;
  struct Shape {
    int32_t m, n, len;
  };
  // With n = 0 the result is 5 by 5 without entries; with m = 0 it is 0 by 0 and its column
  // pointers are a single 0.
  for (const Shape& s : {Shape{8, 5, 4}, Shape{20, 30, 6}, Shape{1, 4, 2}, Shape{6, 1, 9},
                         Shape{5, 0, 0}, Shape{0, 3, 0}}) {
    const Csc a = sptest::random_csc({s.m, s.n, s.len, true, 0}, seed++);
    const Mat d = sptest::dense_sum(a);
    const Mat expect = rstest::multiply(d, false, d, true);
    // The extra element keeps both work arrays non-empty for the shape with m = 0.
    std::vector<double> acc(static_cast<size_t>(s.m) + 1);
    std::vector<int32_t> marker(static_cast<size_t>(s.m) + 1, 0);
    int32_t nnz = -7;
    Result r;
    // The column count of A comes before its row count. Both are int32_t, so swapping them would
    // still compile.
    ASSERT_EQ(rs::csc_multiply_by_transpose(s.n, s.m, a.cp(), a.ri(), a.va(), &nnz, &r.colptr,
                                            &r.rowind, &r.values, acc.data(), marker.data(), pool_),
              rs::kStatusOk);
    EXPECT_EQ(nnz, r.colptr[s.m]);
    expect_layout(s.m, r);  // the temporary is gone
    expect_unrepeated(s.m, s.m, r);
    EXPECT_LE(sptest::max_diff(sptest::dense_of(s.m, s.m, r.colptr, r.rowind, r.values), expect),
              sptest::tol(int64_t{s.len} * s.n));
    release(r.values);
  }
}

// C = alpha*A + beta*B on random operands without repeated rows; the
// column order is B's entries first, then the rest of A's.
TEST_F(Products, AddMatchesTheDenseSum) {
  uint64_t seed = 300;
  struct Coefs {
    double alpha, beta;
  };
  // The coefficients are 0 or a power of two with a sign, so scaling an entry is exact and only
  // the addition can round.
  for (const Coefs& c : {Coefs{1.0, 1.0}, Coefs{2.0, -0.5}, Coefs{0.0, 1.0}, Coefs{-1.0, 0.0}}) {
    for (int32_t n : {0, 1, 6, 13}) {
      const int32_t m = 9;
      const Csc a = sptest::random_csc({m, n, 6, false, 0}, seed++);
      const Csc b = sptest::random_csc({m, n, 6, false, 0}, seed++);
      std::vector<int32_t> marker(static_cast<size_t>(m), -1);
      std::vector<double> acc(static_cast<size_t>(m));
      std::vector<int32_t> cp(static_cast<size_t>(n) + 1, -7);
      Result r;
      ASSERT_EQ(rs::csc_add(n, c.alpha, c.beta, a.cp(), a.ri(), a.va(), b.cp(), b.ri(), b.va(),
                            pool_, cp.data(), &r.rowind, &r.values, marker.data(), acc.data()),
                rs::kStatusOk);
      const int32_t e = cp[static_cast<size_t>(n)];
      // Each entry takes 8 bytes for its value and 4 for its row. The column pointers are not
      // counted because they live in cp.
      EXPECT_EQ(host().live_bytes(), 12 * int64_t{e});  // both blocks shrunk
      Mat expect = sptest::dense_sum(a);
      const Mat db = sptest::dense_sum(b);
      for (int32_t j = 0; j < n; ++j)
        for (int32_t i = 0; i < m; ++i) expect(i, j) = c.alpha * expect(i, j) + c.beta * db(i, j);
      // Exact equality is possible because no operand repeats a row: each entry is one rounded
      // sum, computed the same way in the reference.
      EXPECT_EQ(sptest::max_diff(sptest::dense_of(m, n, cp.data(), r.rowind, r.values), expect),
                0.0);
      for (int32_t j = 0; j < n; ++j) {
        // Rebuilds the expected row order. If B holds rows {4, 1} and A holds {1, 7}, the result
        // is {4, 1, 7}. A zero coefficient does not shrink this union.
        std::vector<int32_t> order;
        for (int32_t k = b.colptr[j]; k < b.colptr[j + 1]; ++k) order.push_back(b.rowind[k]);
        for (int32_t k = a.colptr[j]; k < a.colptr[j + 1]; ++k)
          if (std::find(order.begin(), order.end(), a.rowind[k]) == order.end())
            order.push_back(a.rowind[k]);
        const std::vector<int32_t> got(r.rowind + cp[j], r.rowind + cp[j + 1]);
        EXPECT_EQ(got, order) << "column " << j;  // no sum cancels for random values
      }
      release(r.values);
      release(r.rowind);
    }
  }
}

// Only a sum of an entry of both is tested: 1 + (-1) is dropped, NaN + x
// kept, and with alpha 0 an entry of A alone stays as 0.0.
TEST_F(Products, AddDropsOnlyCancelledSums) {
  struct Case {
    double alpha, a20, b20;
    int32_t stored;  // entries of C
    double value;    // C's entry at (2, 0) when stored
  };
  // In turn: 1 - 1 = 0 is dropped; NaN does not compare equal to 0 and stays; -0.0 + 0.0 is zero
  // and is dropped; 0 * 5 + 1 = 1 stays, next to 0 * 3 = 0.0 from A alone.
  const Case cases[] = {{1.0, 1.0, -1.0, 1, 0.0},
                        {1.0, kNaN, -1.0, 2, kNaN},
                        {1.0, -0.0, 0.0, 1, 0.0},
                        {0.0, 5.0, 1.0, 2, 1.0}};
  for (const Case& c : cases) {
    // A: (2,0) and (4,0); B: (2,0) only.
    const int32_t a_cp[] = {0, 2};
    const int32_t a_ri[] = {2, 4};
    const double a_va[] = {c.a20, 3.0};
    const int32_t b_cp[] = {0, 1};
    const int32_t b_ri[] = {2};
    const double b_va[] = {c.b20};
    // One mark for each row 0 to 4, set afresh for every case so that no marks carry over from the
    // previous call.
    int32_t marker[5] = {-1, -1, -1, -1, -1};
    double acc[5];
    int32_t cp[2];
    Result r;
    ASSERT_EQ(rs::csc_add(1, c.alpha, 1.0, a_cp, a_ri, a_va, b_cp, b_ri, b_va, pool_, cp, &r.rowind,
                          &r.values, marker, acc),
              rs::kStatusOk);
    EXPECT_EQ(cp[1], c.stored);
    if (c.stored == 2) {
      EXPECT_EQ(r.rowind[0], 2);
      // NaNs can differ in sign and payload, so any NaN is accepted where one is expected; other
      // values must match bit for bit.
      EXPECT_TRUE(rstest::same_bits(r.values[0], c.value) ||
                  (std::isnan(c.value) && std::isnan(r.values[0])));
      EXPECT_EQ(r.rowind[1], 4);
      EXPECT_TRUE(rstest::same_bits(r.values[1], c.alpha * 3.0));
    } else {
      // The cancelled row 2 leaves no gap: A's entry in row 4 moves up to the first position.
      EXPECT_EQ(r.rowind[0], 4);
    }
    release(r.values);
    release(r.rowind);
  }
}

}  // namespace
