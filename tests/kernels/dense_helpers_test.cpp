// Dense matrix helpers: exact results on guarded blocks.  Every block sits in
// a larger array with lda > m, the rest holding the guard NaN, which must
// survive bit for bit.
#include "kernels/dense_helpers.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "support/guarded.h"

namespace {

using rstest::GuardedMat;

// A rows by cols block with leading dimension ld >= rows, all of it (the
// block, the gap rows and the guards) holding the guard NaN.
GuardedMat guarded(int32_t rows, int32_t cols, int32_t ld, double fill = rstest::kGuard) {
  // The constructor takes the number of gap rows, not the leading dimension: 5 rows with ld = 8
  // leave a gap of 3.
  return GuardedMat(rows, cols, ld - rows, fill);
}

// Compares bits because a NaN is unequal even to itself, and because a NaN with another payload
// must not pass as the guard.
bool is_guard(double x) { return std::bit_cast<uint64_t>(x) == rstest::kGuardBits; }

// Gives a different value at each position while i stays below 100, so a shifted or transposed
// entry shows up: val(2, 3) is 303.125 and val(3, 2) is 204.125. The values are exact in binary,
// which allows tests for equality.
double val(int32_t i, int32_t j) { return 1.0 + i + 100.0 * j + 0.125; }

// Gap rows and outer cells keep the guard, so a routine that steps by the wrong leading dimension
// picks up NaN.
GuardedMat filled(int32_t m, int32_t n, int32_t ld) {
  GuardedMat g = guarded(m, n, ld);
  for (int32_t j = 0; j < n; ++j)
    for (int32_t i = 0; i < m; ++i) g(i, j) = val(i, j);
  return g;
}

// Checks that B holds `expect(i, j)` where `inside(i, j)` and the guard
// everywhere else (including the guard cells in front and behind).
template <typename In, typename Ex>
void expect_block(const GuardedMat& b, In inside, Ex expect) {
  // Walks the whole buffer, not just the block, so stray writes in front, behind or in the gap
  // rows are found too.
  for (size_t idx = 0; idx < b.buf.size(); ++idx) {
    // Offset from the first cell of the block; the front guard cells come out negative.
    const int64_t off = static_cast<int64_t>(idx) - rstest::kGuardLen;
    bool in = false;
    int32_t i = 0, j = 0;
    if (off >= 0 && off < static_cast<int64_t>(b.ld) * b.n) {
      // The remainder may name a gap row: with m = 5 and ld = 7, offset 12 gives i = 5, j = 1,
      // which counts as outside.
      i = static_cast<int32_t>(off % b.ld);
      j = static_cast<int32_t>(off / b.ld);
      in = i < b.m && inside(i, j);
    }
    if (in) {
      // A failed ASSERT returns from this helper only; the calling test carries on with its next
      // statement.
      ASSERT_EQ(b.buf[idx], expect(i, j)) << "at (" << i << "," << j << ")";
    } else {
      ASSERT_TRUE(is_guard(b.buf[idx])) << "outside write at offset " << off;
    }
  }
}

TEST(DenseHelpers, CopyAcrossGroupAndMemcpyThresholds) {
  // Row counts 12 and 13 are adjacent, and the column counts include multiples of four as well as
  // counts that leave a remainder.
  const int32_t shapes[][2] = {{12, 5}, {13, 5}, {1, 1}, {3, 4}, {20, 9}, {13, 3}, {7, 8}};
  for (auto& s : shapes) {
    const int32_t m = s[0], n = s[1];
    GuardedMat a = filled(m, n, m + 3);
    // The two leading dimensions differ, so swapping them inside the routine would misplace
    // entries.
    GuardedMat b = guarded(m, n, m + 2);
    rs::matrix_copy(m, n, a.data(), a.ld, b.data(), b.ld);
    expect_block(
        b, [](int32_t, int32_t) { return true; }, val);
  }
}

TEST(DenseHelpers, TransposedCopy) {
  const int32_t shapes[][2] = {{1, 6}, {6, 1}, {4, 4}, {5, 7}, {11, 3}};
  for (auto& s : shapes) {
    const int32_t m = s[0], n = s[1];
    GuardedMat a = filled(m, n, m + 1);
    // m and n describe the source, so the destination is n by m and its leading dimension builds
    // on n.
    GuardedMat b = guarded(n, m, n + 2);
    rs::matrix_copy_transposed(m, n, a.data(), a.ld, b.data(), b.ld);
    expect_block(
        b, [](int32_t, int32_t) { return true; }, [](int32_t i, int32_t j) { return val(j, i); });
  }
}

TEST(DenseHelpers, TriangleCopiesLeaveOtherTriangle) {
  for (int32_t n : {1, 2, 5, 12, 13, 17}) {
    GuardedMat a = filled(n, n, n + 1);
    // Both targets start as guard, so the triangle that is not copied must still be guard
    // afterwards. The diagonal belongs to both copies.
    GuardedMat lo = guarded(n, n, n + 2), up = guarded(n, n, n + 2);
    rs::matrix_copy_lower(n, a.data(), a.ld, lo.data(), lo.ld);
    rs::matrix_copy_upper(n, a.data(), a.ld, up.data(), up.ld);
    expect_block(
        lo, [](int32_t i, int32_t j) { return i >= j; }, val);
    expect_block(
        up, [](int32_t i, int32_t j) { return i <= j; }, val);
  }
}

TEST(DenseHelpers, IdentityAndZero) {
  for (int32_t n : {1, 2, 12, 13, 14, 30}) {
    // Starting from NaN means the zeros off the diagonal have to be written as well as the ones.
    GuardedMat a = guarded(n, n, n + 3);
    rs::matrix_set_identity(n, a.data(), a.ld);
    expect_block(
        a, [](int32_t, int32_t) { return true; },
        [](int32_t i, int32_t j) { return i == j ? 1.0 : 0.0; });
    // One column more than rows, so mixing up the two sizes leaves a column unwritten or writes
    // past the block.
    GuardedMat z = guarded(n, n + 1, n + 2);
    rs::matrix_set_zero(n, n + 1, z.data(), z.ld);
    expect_block(
        z, [](int32_t, int32_t) { return true; }, [](int32_t, int32_t) { return 0.0; });
  }
}

TEST(DenseHelpers, SubtractAndOuterProduct) {
  for (int32_t n : {1, 4, 7}) {
    const int32_t m = 5;
    GuardedMat a = filled(m, n, m + 1);
    GuardedMat b = guarded(m, n, m + 2);
    for (int32_t j = 0; j < n; ++j)
      for (int32_t i = 0; i < m; ++i) b(i, j) = 3.0 * val(i, j);
    // The result is B - A, stored in B. At (0, 0) that is 3.375 - 1.125 = 2.25; the reverse order
    // would give the wrong sign.
    rs::matrix_subtract(m, n, a.data(), a.ld, b.data(), b.ld);
    expect_block(
        b, [](int32_t, int32_t) { return true; },
        [](int32_t i, int32_t j) { return 3.0 * val(i, j) - val(i, j); });

    std::vector<double> x(m), y(n);
    for (int32_t i = 0; i < m; ++i) x[i] = 0.5 + i;
    for (int32_t j = 0; j < n; ++j) y[j] = -1.25 * (j + 1);
    // The leading dimension equals m because the outer product takes none and writes its columns
    // back to back. The fill of 99 shows whether the result replaces the old contents or is added
    // to them.
    GuardedMat c = guarded(m, n, m, 99.0);  // old contents must vanish
    rs::matrix_outer_product(m, n, x.data(), y.data(), c.data());
    for (int32_t j = 0; j < n; ++j)
      for (int32_t i = 0; i < m; ++i) ASSERT_EQ(c(i, j), y[j] * x[i]);
    ASSERT_TRUE(c.guards_intact());
  }
}

TEST(DenseHelpers, Rank1UpdateLower) {
  for (int32_t n : {1, 5, 9}) {
    const double alpha = 0.75;
    GuardedMat a = filled(n, n, n + 1);
    // v0 keeps the original vector, since the update overwrites v.
    std::vector<double> v(n), v0(n);
    for (int32_t i = 0; i < n; ++i) v[i] = v0[i] = 1.0 / (i + 2.0);
    rs::matrix_rank1_update_lower(n, alpha, v.data(), a.data(), a.ld);
    for (int32_t j = 0; j < n; ++j) {
      // On return v holds alpha times its input, a side effect that callers can see.
      EXPECT_EQ(v[j], alpha * v0[j]);
      for (int32_t i = 0; i < n; ++i) {
        // Equality is exact, so the grouping matters: alpha is multiplied into v0[j] first. At (0,
        // 0) this is 1.125 - (0.75 * 0.5) * 0.5 = 0.9375. Above the diagonal A keeps its old
        // value.
        const double want = i >= j ? val(i, j) - (alpha * v0[j]) * v0[i] : val(i, j);
        ASSERT_EQ(a(i, j), want);
      }
    }
  }
}

TEST(DenseHelpers, VdvtMultiply) {
  for (int32_t n : {0, 1, 3, 8, 11, 17}) {
    const int32_t m = 6;
    // n = 0 still allocates one column, so the routine gets valid pointers although it has nothing
    // to read.
    GuardedMat v = filled(m, n > 0 ? n : 1, m + 2);
    std::vector<double> d(n > 0 ? n : 1), x(m), y(m, rstest::kGuard);
    for (int32_t j = 0; j < n; ++j) d[j] = 0.5 * (j + 1);
    for (int32_t i = 0; i < m; ++i) x[i] = 1.0 - 0.25 * i;
    rs::matrix_vdvt_multiply(m, n, v.data(), v.ld, d.data(), x.data(), y.data());
    for (int32_t i = 0; i < m; ++i) {
      if (n == 0) {
        // With no columns y is left as it was, not set to zero; a caller that needs zeros must
        // write them first.
        ASSERT_TRUE(is_guard(y[i]));
        continue;
      }
      // The reference forms y = V*diag(d)*V'*x one column at a time. scale adds up the magnitudes
      // of the terms, so the tolerance stays fair when terms of opposite sign cancel.
      double want = 0.0, scale = 0.0;
      for (int32_t k = 0; k < n; ++k) {
        double t = 0.0;
        for (int32_t r = 0; r < m; ++r) t += x[r] * val(r, k);
        want += t * d[k] * val(i, k);
        scale += std::fabs(t * d[k] * val(i, k));
      }
      ASSERT_NEAR(y[i], want, 1e-14 * scale);
    }
  }
}

TEST(DenseHelpers, ZeroSizesTouchNothing) {
  // A holds ordinary numbers because copying guard cells onto guard cells would go unnoticed.
  GuardedMat a = filled(4, 4, 5);
  GuardedMat b = guarded(4, 4, 5);
  std::vector<double> x(4, 1.0);
  // Each dimension is set to zero in turn, as a routine might check only one of them.
  rs::matrix_copy(0, 3, a.data(), a.ld, b.data(), b.ld);
  rs::matrix_copy(3, 0, a.data(), a.ld, b.data(), b.ld);
  rs::matrix_copy_transposed(0, 3, a.data(), a.ld, b.data(), b.ld);
  rs::matrix_copy_lower(0, a.data(), a.ld, b.data(), b.ld);
  rs::matrix_copy_upper(0, a.data(), a.ld, b.data(), b.ld);
  rs::matrix_set_identity(0, b.data(), b.ld);
  rs::matrix_set_zero(0, 4, b.data(), b.ld);
  rs::matrix_set_zero(4, 0, b.data(), b.ld);
  rs::matrix_subtract(4, 0, a.data(), a.ld, b.data(), b.ld);
  rs::matrix_rank1_update_lower(0, 2.0, x.data(), b.data(), b.ld);
  rs::matrix_outer_product(0, 4, x.data(), x.data(), b.data());
  rs::matrix_outer_product(4, 0, x.data(), x.data(), b.data());
  rs::matrix_vdvt_multiply(4, 0, a.data(), a.ld, x.data(), x.data(), b.data());
  // No position counts as inside, so every cell of B, block included, must still be the guard.
  expect_block(
      b, [](int32_t, int32_t) { return false; }, val);
}

}  // namespace
