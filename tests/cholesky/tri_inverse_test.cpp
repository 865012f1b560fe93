// Triangular inverse and triangle product kernels against the LAPACK
// oracle (dtrtri, dlauum, dpotri), exact small cases, and guard zones in
// the padding and the untouched triangle.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "cholesky/tri_inverse_kernels.h"
#include "inverse_test_util.h"

namespace {

using invtest::guard_damage;
using invtest::guarded_triangle;
using invtest::Mat;
using invtest::triangle_of;

// Orders across the unblocked limit and the 96-column panels.
constexpr int32_t kOrders[] = {1, 2, 7, 95, 96, 97, 150, 191, 192, 193, 290};

// Checks the result in two ways: the residual needs no reference inverse, and the comparison with
// dtrtri looks at the triangle alone. The orders lie on both sides of 96 and 192, where a further
// panel begins.
TEST(InvTriKernels, InverseMatchesDtrtriAndInverts) {
  for (const bool lower : {true, false}) {
    for (const int32_t n : kOrders) {
      SCOPED_TRACE(::testing::Message() << "n=" << n << " lower=" << lower);
      const Mat t = invtest::oracle_factor(n, lower, 100 + n);
      Mat g = guarded_triangle(t, lower);
      rs::tri_inverse(lower ? 'L' : 'U', n, g.data(), g.ld);
      EXPECT_EQ(guard_damage(g, lower), 0);
      // Zeros take the place of the guard NaNs, which would otherwise spread through the product
      // in the residual.
      const Mat x = triangle_of(g, lower, false);
      EXPECT_LT(invtest::inverse_residual(t, x), 2.0);
      Mat ref = t;
      ASSERT_EQ(invoracle::dtrtri(lower ? 'L' : 'U', n, ref.data(), ref.ld), 0);
      EXPECT_LT(invtest::triangle_difference(x, ref, lower), 5.0);
    }
  }
}

TEST(InvTriKernels, ProductMatchesDlauum) {
  for (const bool lower : {true, false}) {
    for (const int32_t n : kOrders) {
      SCOPED_TRACE(::testing::Message() << "n=" << n << " lower=" << lower);
      const Mat t = invtest::oracle_factor(n, lower, 200 + n);
      Mat g = guarded_triangle(t, lower);
      // Forms L'L for the lower triangle and U U' for the upper one, in place of the factor.
      rs::triangle_product(lower ? 'L' : 'U', n, g.data(), g.ld);
      EXPECT_EQ(guard_damage(g, lower), 0);
      Mat ref = t;
      ASSERT_EQ(invoracle::dlauum(lower ? 'L' : 'U', n, ref.data(), ref.ld), 0);
      EXPECT_LT(invtest::triangle_difference(triangle_of(g, lower, false), ref, lower), 2.0);
    }
  }
}

// The two kernels in turn on the factor of A give inv(A), as dpotri does.
TEST(InvTriKernels, InverseThenProductMatchesDpotri) {
  for (const bool lower : {true, false}) {
    for (const int32_t n : {1, 3, 96, 97, 200, 289}) {
      SCOPED_TRACE(::testing::Message() << "n=" << n << " lower=" << lower);
      const Mat a = rstest::random_spd(n, 300 + n);
      Mat f = a;
      ASSERT_EQ(invoracle::dpotrf(lower ? 'L' : 'U', n, f.data(), f.ld), 0);
      Mat g = guarded_triangle(f, lower);
      // With A = L L', inv(A) = inv(L)' inv(L), which is the triangle product applied to the
      // inverted factor. The order matters, since inverting L'L would give a different matrix.
      rs::tri_inverse(lower ? 'L' : 'U', n, g.data(), g.ld);
      rs::triangle_product(lower ? 'L' : 'U', n, g.data(), g.ld);
      EXPECT_EQ(guard_damage(g, lower), 0);
      // Mirrored, not zero filled, because inv(A) is symmetric and the residual needs all of it.
      const Mat x = triangle_of(g, lower, true);
      EXPECT_LT(invtest::inverse_residual(a, x), 2.0);
      // dpotri starts from the same factor, so the difference comes from the two inversion steps
      // alone.
      Mat ref = f;
      ASSERT_EQ(invoracle::dpotri(lower ? 'L' : 'U', n, ref.data(), ref.ld), 0);
      EXPECT_LT(invtest::triangle_difference(x, ref, lower), 20.0);
    }
  }
}

TEST(InvTriKernels, SmallExactCases) {
  // n = 1: 1/a and a^2.
  double one = 4.0;
  rs::tri_inverse('L', 1, &one, 1);
  EXPECT_EQ(one, 0.25);
  one = 3.0;
  rs::triangle_product('U', 1, &one, 1);
  EXPECT_EQ(one, 9.0);

  // L = [2 0; 1 4]: inv(L) = [0.5 0; -0.125 0.25]; L'L = [5 4; 4 16].
  double l[4] = {2.0, 1.0, -7.0, 4.0};  // (0,1) holds -7 and must stay
  rs::tri_inverse('L', 2, l, 2);
  EXPECT_EQ(l[0], 0.5);
  // The entry is -1 / (2 * 4). The results here are exact in binary, so plain equality is the
  // right test.
  EXPECT_EQ(l[1], -0.125);
  EXPECT_EQ(l[2], -7.0);
  EXPECT_EQ(l[3], 0.25);
  double p[4] = {2.0, 1.0, -7.0, 4.0};
  rs::triangle_product('L', 2, p, 2);
  // 2 * 2 + 1 * 1 = 5; the entry below it is 4 * 1 = 4 and the last is 4 * 4 = 16.
  EXPECT_EQ(p[0], 5.0);
  EXPECT_EQ(p[1], 4.0);
  EXPECT_EQ(p[2], -7.0);
  EXPECT_EQ(p[3], 16.0);

  // U = [2 1; 0 4] (column-major, (1,0) holds -7): U U' = [5 4; 4 16].
  double u[4] = {2.0, -7.0, 1.0, 4.0};
  rs::triangle_product('U', 2, u, 2);
  // Row 0 of U times itself: 2 * 2 + 1 * 1 = 5. The off-diagonal 1 * 4 = 4 goes to index 2, which
  // is (0,1).
  EXPECT_EQ(u[0], 5.0);
  EXPECT_EQ(u[1], -7.0);
  EXPECT_EQ(u[2], 4.0);
  EXPECT_EQ(u[3], 16.0);
  double ui[4] = {2.0, -7.0, 1.0, 4.0};
  rs::tri_inverse('U', 2, ui, 2);
  EXPECT_EQ(ui[0], 0.5);
  EXPECT_EQ(ui[1], -7.0);
  EXPECT_EQ(ui[2], -0.125);
  EXPECT_EQ(ui[3], 0.25);
}

TEST(InvTriKernels, AnyLetterButLSelectsUpperAndEmptyTouchesNothing) {
  const Mat t = invtest::oracle_factor(120, false, 7);
  Mat ref = guarded_triangle(t, false);
  rs::tri_inverse('U', 120, ref.data(), ref.ld);
  // A small 'l' counts as upper too. Taken as lower, it would work on the guarded triangle and the
  // bytes would differ.
  for (const char letter : {'u', 'X', 'l'}) {
    Mat g = guarded_triangle(t, false);
    rs::tri_inverse(letter, 120, g.data(), g.ld);
    EXPECT_EQ(std::memcmp(g.data(), ref.data(), g.a.size() * sizeof(double)), 0) << letter;
  }
  Mat pref = guarded_triangle(t, false);
  rs::triangle_product('U', 120, pref.data(), pref.ld);
  Mat pg = guarded_triangle(t, false);
  rs::triangle_product('x', 120, pg.data(), pg.ld);
  EXPECT_EQ(std::memcmp(pg.data(), pref.data(), pg.a.size() * sizeof(double)), 0);

  // Every element is a guard, so any write by a call of order zero or less would show.
  Mat empty(2, 2, 2, invtest::guard_value());
  rs::tri_inverse('L', 0, empty.data(), 1);
  rs::triangle_product('L', -3, empty.data(), 1);
  rs::tri_inverse('U', -1, empty.data(), 1);
  for (double x : empty.a) EXPECT_TRUE(invtest::is_guard(x));
}

TEST(InvTriKernels, ZeroDiagonalGivesInfinityWithoutFailing) {
  for (const int32_t n : {5, 130}) {
    Mat t = invtest::oracle_factor(n, true, 11);
    // For n = 130 the zero is at index 128, beyond the first 96 columns; for n = 5 it is in the
    // first panel.
    t(n - 2, n - 2) = 0.0;
    rs::tri_inverse('L', n, t.data(), t.ld);
    // Only the reciprocal of the zero itself is checked, as entries computed from it may be
    // infinite or NaN.
    EXPECT_TRUE(std::isinf(t(n - 2, n - 2)));
  }
}

}  // namespace
