// Elementary reflectors against LAPACK's dlarfg, dlarf, dlarfx and dlarfy,
// with exact values on hand-made cases and guarded arrays throughout.
#include "kernels/reflectors.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <vector>

#include "householder_test_util.h"
#include "support/lapack_qr_oracle.h"

namespace {

using qrtest::GuardedMat;
using qrtest::GuardedVec;

// Checks that elementary reflectors are generated and applied as LAPACK does it, on hand-worked
// cases, random vectors and columns near the ends of the double range. A generator turns (alpha,
// x) into beta, tau and the tail of v, and its three storage forms are held against each other.
// The apply tests then multiply matrices by such reflectors from either side, in a general, a
// small-order and a symmetric form. Sentinels in gaps, workspace and unused triangles reveal reads
// and writes that the kernels should not make.
struct GenCase {
  const char* name;
  std::vector<double> v;  // alpha, then x
  double beta, tau;
  // Holds one entry fewer than v, since beta takes the place of alpha.
  std::vector<double> x_out;
};

TEST(ReflectorGenerate, HandMadeCases) {
  // The values follow from beta = -sign(alpha)*norm, tau = (beta - alpha)/beta and x/(alpha -
  // beta). For alpha = 3 and x = 4 that is beta = -5, tau = -8/-5 = 1.6 and 4/8 = 0.5. Minus zero
  // counts as zero and also gives beta = -5. When x is zero, alpha keeps its value and sign and
  // tau is 0.
  const GenCase cases[] = {
      {"alpha0", {0.0, 3.0, 4.0}, -5.0, 1.0, {0.6, 0.8}},
      {"alpha3", {3.0, 4.0}, -5.0, 1.6, {0.5}},
      {"alpha-3", {-3.0, 4.0}, 5.0, 1.6, {-0.5}},
      {"negzero", {-0.0, 3.0, 4.0}, -5.0, 1.0, {0.6, 0.8}},
      {"zero_x_negative_alpha", {-2.0, 0.0, 0.0}, -2.0, 0.0, {0.0, 0.0}},
      {"order1", {-7.0}, -7.0, 0.0, {}},
  };
  for (const GenCase& c : cases) {
    SCOPED_TRACE(c.name);
    const int32_t n = static_cast<int32_t>(c.v.size());
    GuardedVec a(n, rstest::kGuard);
    for (int32_t i = 0; i < n; ++i) a[i] = c.v[i];
    // The start value is one no case expects, so a tau of 0 has to be written by the generator and
    // cannot be left over.
    double tau = -1.0;
    rs::reflector_generate(n, a.data(), &tau);
    EXPECT_DOUBLE_EQ(a[0], c.beta);
    EXPECT_DOUBLE_EQ(tau, c.tau);
    for (int32_t i = 1; i < n; ++i) EXPECT_DOUBLE_EQ(a[i], c.x_out[i - 1]);
    EXPECT_TRUE(a.guards_intact());
  }
  // n = 0: tau = 0 and nothing read or written.
  GuardedVec none(0, rstest::kGuard);
  double tau = -1.0;
  rs::reflector_generate(0, none.data(), &tau);
  EXPECT_EQ(tau, 0.0);
  EXPECT_TRUE((none.guards_intact() && none.untouched(rstest::kGuard)));
}

// In the normal range the arithmetic is dlarfg's, step for step; the two
// agree to the rounding of the 2-norm (the library's BLAS and the oracle's
// sum the squares differently).
TEST(ReflectorGenerate, MatchesDlarfgInNormalRange) {
  std::mt19937_64 gen(11);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  // The lengths start at 2 because the oracle is given the address of w[1].
  for (int32_t n : {2, 3, 7, 64, 301}) {
    for (int rep = 0; rep < 4; ++rep) {
      std::vector<double> v(n);
      for (double& x : v) x = u(gen) * (rep == 3 ? 1e-3 : 1.0);
      // One repetition has alpha = 0, where the sign of beta comes from the rule for zero and not
      // from the data.
      if (rep == 2) v[0] = 0.0;
      std::vector<double> w = v;
      double tau = 0, tau_ref = 0;
      rs::reflector_generate(n, v.data(), &tau);
      qrtest::lapack::larfg(n, &w[0], &w[1], 1, &tau_ref);
      // Eight rounding units, about 8.9e-16, are applied relative to each reference value, so
      // small entries are held as tightly as large ones.
      const double tol = 8.0 * 0x1p-53;
      EXPECT_LE(std::fabs(tau - tau_ref), tol * std::fabs(tau_ref)) << n;
      for (int32_t i = 0; i < n; ++i)
        ASSERT_LE(std::fabs(v[i] - w[i]), tol * std::fabs(w[i])) << n << " " << i;
    }
  }
}

// Tiny and huge columns: the reflector is formed (tiny non-zero columns are
// rescaled), agrees with dlarfg and is the reflector of the unscaled column.
TEST(ReflectorGenerate, TinyAndHugeColumnsAreReduced) {
  struct Case {
    const char* name;
    std::vector<double> v;
  };
  const Case cases[] = {
      {"all_1e-300", {1e-300, 3e-300, -2e-300, 4e-300}},
      {"alpha0_1e-300", {0.0, 3e-300, 4e-300}},
      {"negative_alpha_1e-300", {-2e-300, 1e-300}},
      {"subnormal", {5e-320, -3e-321, 7e-322, 2e-310}},
      {"just_below_threshold", {2e-293, 3e-293}},
      {"tiny_x_unit_alpha", {1.0, 1e-300, -2e-300}},
      {"tiny_x_negative_alpha", {-0.5, 1e-310}},
      {"huge", {1e300, -3e300, 2e300, 5e299}},
      {"huge_alpha0", {0.0, 1e308, 1e307}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int32_t n = static_cast<int32_t>(c.v.size());
    std::vector<double> v = c.v, w = c.v;
    double tau = 0, tau_ref = 0;
    rs::reflector_generate(n, v.data(), &tau);
    qrtest::lapack::larfg(n, &w[0], &w[1], 1, &tau_ref);
    // Every case has a non-zero x, so the identity would be wrong however small x is. For (1,
    // 1e-300, -2e-300) beta is -1 and tau = (-1 - 1)/-1 = 2, not 0.
    ASSERT_NE(tau, 0.0);
    EXPECT_NEAR(tau, tau_ref, 4e-16 * std::fabs(tau_ref));
    // For the subnormal case the tolerance itself underflows to zero, so there beta must match
    // dlarfg's exactly.
    EXPECT_NEAR(v[0], w[0], 4e-16 * std::fabs(w[0]));
    // beta has the opposite sign of alpha (alpha = 0 gives beta < 0).
    EXPECT_EQ(std::signbit(v[0]), c.v[0] >= 0.0);
    // |beta| = ||(alpha, x)||, checked in a power-of-two scaled space where
    // the squares are normal; a subnormal beta carries an absolute rounding
    // of half its last place.
    double big = 0.0;
    for (double x : c.v) big = std::fmax(big, std::fabs(x));
    // Dividing by 2^e brings the largest entry into [1, 2) without rounding it, so its square
    // neither overflows nor underflows.
    const int e = std::ilogb(big);
    double norm2 = 0.0;
    for (double x : c.v) norm2 += std::ldexp(x, -e) * std::ldexp(x, -e);
    // The second term matters only for subnormal columns. With a largest entry of 2e-310, e is
    // -1029 and the term is 2^-45, about 2.8e-14; for ordinary sizes it vanishes next to the
    // first.
    const double slack = 1e-15 * std::sqrt(norm2) + std::ldexp(1.0, -1074 - e);
    EXPECT_NEAR(std::ldexp(std::fabs(v[0]), -e), std::sqrt(norm2), slack);
    for (int32_t i = 1; i < n; ++i) {
      // Below 1e-300 the tolerance stops shrinking. From (-0.5, 1e-310) the generator gets a tail
      // of about -1e-310, which is subnormal and too coarse for a relative bound of 1e-15.
      const double scale = std::fmax(std::fabs(w[i]), 1e-300);
      EXPECT_NEAR(v[i], w[i], 1e-15 * scale) << i;
    }
  }
}

// The two other storage forms give the contiguous generator's result; the
// strided one leaves the entries between its strided ones untouched.
TEST(ReflectorGenerate, SeparateAndStridedMatchContiguous) {
  std::mt19937_64 gen(5);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  // The second scale sends all three forms through the rescaling of tiny columns as well.
  for (double scale : {1.0, 1e-300}) {
    const int32_t n = 6, inc = 4;
    std::vector<double> v(n);
    for (double& x : v) x = u(gen) * scale;
    std::vector<double> c = v;
    double tau_c = 0;
    rs::reflector_generate(n, c.data(), &tau_c);

    double alpha = v[0], tau_s = 0;
    GuardedVec x(n - 1, rstest::kGuard);
    for (int32_t i = 1; i < n; ++i) x[i - 1] = v[i];
    rs::reflector_generate_separate(n, &alpha, x.data(), &tau_s);
    // The comparison is exact, so the three forms must do the same arithmetic in the same order; a
    // different summation order in one of them could fail here.
    EXPECT_EQ(alpha, c[0]);
    EXPECT_EQ(tau_s, tau_c);
    for (int32_t i = 1; i < n; ++i) EXPECT_EQ(x[i - 1], c[i]);
    EXPECT_TRUE(x.guards_intact());

    // The array ends at the last strided entry: 5*4 + 1 = 21 elements for n = 6. A step too far
    // leaves the array.
    GuardedVec st(static_cast<int64_t>(n - 1) * inc + 1, rstest::kGuard);
    for (int32_t i = 0; i < n; ++i) st[static_cast<int64_t>(i) * inc] = v[i];
    double tau_t = 0;
    rs::reflector_generate_strided(n, st.data(), inc, &tau_t);
    EXPECT_EQ(tau_t, tau_c);
    for (int32_t i = 0; i < n; ++i) EXPECT_EQ(st[static_cast<int64_t>(i) * inc], c[i]);
    for (size_t i = 0; i < st.size(); ++i)
      if (i % inc != 0) {
        EXPECT_TRUE(rstest::is_guard(st[i])) << i;
      }
    EXPECT_TRUE(st.guards_intact());
  }
}

rstest::Mat random_with_zero_tail(int32_t m, int32_t n, uint64_t seed, int32_t zero_cols,
                                  int32_t zero_rows) {
  rstest::Mat c = rstest::random_matrix(m, n, seed);
  for (int32_t j = 0; j < n; ++j)
    for (int32_t i = 0; i < m; ++i)
      if (j >= n - zero_cols || i >= m - zero_rows) c(i, j) = 0.0;
  return c;
}

struct ApplyCase {
  char side;
  int32_t m, n, incv;
  // These zeros let the kernel shorten v, and with it the part of C it has to touch.
  int32_t v_zero_tail;  // trailing zeros of v
  int32_t zero_cols, zero_rows;
};

TEST(ReflectorApply, MatchesDlarfWithTrimming) {
  const ApplyCase cases[] = {
      {'L', 7, 5, 1, 0, 0, 0}, {'R', 6, 9, 1, 0, 0, 0}, {'L', 8, 4, 3, 2, 0, 0},
      {'R', 5, 8, 2, 3, 0, 0}, {'L', 9, 7, 1, 0, 3, 0}, {'R', 9, 7, 1, 0, 0, 4},
      {'L', 1, 3, 1, 0, 0, 0}, {'R', 3, 1, 1, 0, 0, 0}, {'L', 40, 33, 1, 5, 2, 1},
      {'X', 6, 9, 1, 0, 0, 0},  // any side other than 'L' is the right side
  };
  uint64_t seed = 100;
  for (const ApplyCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.side << " " << c.m << "x" << c.n);
    const bool left = c.side == 'L';
    // The reflector's order is the number of rows from the left and of columns from the right. The
    // workspace below has the other dimension, one entry for each column or row that is updated.
    const int32_t order = left ? c.m : c.n;
    const rstest::Mat c0 = random_with_zero_tail(c.m, c.n, ++seed, c.zero_cols, c.zero_rows);
    std::vector<double> vlin = rstest::random_matrix(order, 1, ++seed).a;
    // The leading 1 is stored explicitly, because this kernel takes v as a full vector.
    vlin[0] = 1.0;
    for (int32_t i = order - c.v_zero_tail; i < order; ++i) vlin[i] = 0.0;
    // With incv > 1 the gaps in v keep the sentinel, so reading with the wrong stride would bring
    // NaN into C.
    GuardedVec v(static_cast<int64_t>(order - 1) * c.incv + 1, rstest::kGuard);
    for (int32_t i = 0; i < order; ++i) v[static_cast<int64_t>(i) * c.incv] = vlin[i];
    const double tau = 1.37;
    GuardedMat cc = GuardedMat(c0);
    GuardedVec work(left ? c.n : c.m, rstest::kGuard);
    const char side[2] = {c.side, '\0'};
    rs::reflector_apply(side, c.m, c.n, v.data(), c.incv, tau, cc.data(), cc.ld, work.data());
    rstest::Mat ref = c0;
    // The oracle gets the same vector without gaps, and 'X' is passed to it as 'R'.
    qrtest::lapack::larf(left ? 'L' : 'R', c.m, c.n, vlin.data(), 1, tau, ref.data(), ref.ld);
    EXPECT_LE(qrtest::max_diff(cc, ref, c.m, c.n), 1e-14);
    EXPECT_TRUE(cc.guards_intact());
    EXPECT_TRUE(work.guards_intact());
    EXPECT_TRUE(v.guards_intact());
    // Trimmed columns (left side): their work entries are never written.
    if (left && c.zero_cols > 0 && c.zero_rows == 0) {
      for (int32_t j = c.n - c.zero_cols; j < c.n; ++j) EXPECT_TRUE(rstest::is_guard(work[j]));
    }
  }
}

TEST(ReflectorApply, UnitVectorReadsOnlyItsRowAndZeroTargetIsLeftAlone) {
  // v = (1, 0, 0) from the left: only row 0 changes; rows 1 and 2 hold the
  // NaN sentinel and are not read.
  GuardedMat c(3, 4, 3, rstest::kGuard);
  for (int32_t j = 0; j < 4; ++j) c(0, j) = 1.0 + j;
  // Without its trailing zeros v has length 1, so the product comes down to scaling row 0 by 1 -
  // tau. For j = 3 that is 4 - 0.25*4 = 3, exact in binary, which allows an equality test.
  const double v[3] = {1.0, 0.0, 0.0};
  GuardedVec work(4, rstest::kGuard);
  rs::reflector_apply("L", 3, 4, v, 1, 0.25, c.data(), c.ld, work.data());
  for (int32_t j = 0; j < 4; ++j) {
    EXPECT_EQ(c(0, j), (1.0 + j) - 0.25 * (1.0 + j));
    EXPECT_TRUE(rstest::is_guard(c(1, j)));
    EXPECT_TRUE(rstest::is_guard(c(2, j)));
  }
  // An all-zero C: unchanged, work untouched.
  GuardedMat z = GuardedMat(rstest::Mat(5, 3));
  // No entry of this v is zero, so the shortcut must come from the zeros in C.
  const double v5[5] = {1.0, 0.5, -0.5, 2.0, 1.0};
  GuardedVec w3(3, rstest::kGuard), w5(5, rstest::kGuard);
  rs::reflector_apply("L", 5, 3, v5, 1, 1.2, z.data(), z.ld, w3.data());
  EXPECT_TRUE((w3.guards_intact() && w3.untouched(rstest::kGuard)));
  rs::reflector_apply("R", 3, 5, v5, 1, 1.2, z.data(), z.ld, w5.data());
  EXPECT_TRUE((w5.guards_intact() && w5.untouched(rstest::kGuard)));
  EXPECT_EQ(qrtest::max_abs_of(z, 5, 3), 0.0);
}

TEST(ReflectorApplySmall, MatchesDlarfxAndGeneralApply) {
  uint64_t seed = 300;
  for (char side : {'L', 'R'}) {
    for (int32_t order = 1; order <= 4; ++order) {
      for (int32_t zero_tail : {0, 1}) {
        const bool left = side == 'L';
        const int32_t m = left ? order : 6, n = left ? 5 : order;
        const rstest::Mat c0 = rstest::random_matrix(m, n, ++seed);
        // Unlike in the general test, v(0) is not set to 1: the kernel has to use the stored
        // value.
        std::vector<double> v = rstest::random_matrix(order, 1, ++seed).a;  // v(0) as stored
        if (zero_tail && order > 1) v[order - 1] = 0.0;
        const double tau = 0.8;
        GuardedMat c = GuardedMat(c0);
        const char st[2] = {side, '\0'};
        rs::reflector_apply_small(st, m, n, v.data(), tau, c.data(), c.ld);
        rstest::Mat ref = c0;
        qrtest::lapack::larfx(side, m, n, v.data(), tau, ref.data(), ref.ld);
        EXPECT_LE(qrtest::max_diff(c, ref, m, n), 1e-14) << side << order;
        // The general kernel has to agree on the same input, although it needs a workspace and the
        // small one takes none.
        GuardedMat g = GuardedMat(c0);
        std::vector<double> work(6);
        rs::reflector_apply(st, m, n, v.data(), 1, tau, g.data(), g.ld, work.data());
        EXPECT_LE(qrtest::max_diff(c, g, m, n), 1e-14);
        EXPECT_TRUE(c.guards_intact());
      }
    }
  }
}

TEST(ReflectorApplySymmetric, MatchesDlarfyOnLowerTriangle) {
  uint64_t seed = 400;
  for (int32_t n : {1, 2, 5, 17}) {
    for (double tau : {0.0, 1.3}) {
      rstest::Mat s = rstest::random_matrix(n, n, ++seed);
      // The upper triangle is mirrored from the lower one, so that s is a true symmetric matrix
      // for the reference.
      for (int32_t j = 0; j < n; ++j)
        for (int32_t i = 0; i < j; ++i) s(i, j) = s(j, i);
      std::vector<double> v = rstest::random_matrix(n, 1, ++seed).a;
      v[0] = 1.0;
      GuardedMat c(n, n, 3, rstest::kGuard);
      // Only the lower triangle is filled in. A kernel that read above the diagonal would pick up
      // NaN, and one that wrote there would erase the sentinel checked below.
      for (int32_t j = 0; j < n; ++j)
        for (int32_t i = j; i < n; ++i) c(i, j) = s(i, j);  // upper part: sentinel
      GuardedVec work(n, rstest::kGuard);
      rs::reflector_apply_symmetric(n, v.data(), tau, c.data(), c.ld, work.data());
      rstest::Mat ref = s;
      qrtest::lapack::larfy(n, v.data(), tau, ref.data(), ref.ld);
      for (int32_t j = 0; j < n; ++j)
        for (int32_t i = 0; i < n; ++i) {
          if (i >= j) {
            EXPECT_NEAR(c(i, j), ref(i, j), 1e-13) << i << "," << j;
            // With tau = 0 the reflector is the identity, so the triangle must be unchanged to the
            // last bit and not merely within the tolerance.
            if (tau == 0.0) {
              EXPECT_EQ(c(i, j), s(i, j));
            }
          } else {
            EXPECT_TRUE(rstest::is_guard(c(i, j)));
          }
        }
      EXPECT_TRUE(c.guards_intact());
      EXPECT_TRUE(work.guards_intact());
    }
  }
}

}  // namespace
