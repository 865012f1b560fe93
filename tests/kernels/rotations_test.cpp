// Plane rotations against the LAPACK oracle: the hypotenuse and the rotation
// sequences bit for bit on finite data, rotation generation to an ulp or two
// with its own sign convention, and the departures from the oracle on
// hand-made cases.
#include "kernels/rotations.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "support/lapack_oracle.h"
#include "support/matrices.h"

namespace {

using rstest::same_bits;

// Distance in units of the last place between two finite doubles of the same sign.
int64_t ulps(double a, double b) {
  const int64_t ia = std::bit_cast<int64_t>(a), ib = std::bit_cast<int64_t>(b);
  return ia > ib ? ia - ib : ib - ia;
}

TEST(ScalarHypot, EdgeValues) {
  EXPECT_EQ(rs::scalar_hypot(0.0, 0.0), 0.0);
  EXPECT_EQ(rs::scalar_hypot(3.0, -4.0), 5.0);
  EXPECT_EQ(rs::scalar_hypot(-4.0, 3.0), 5.0);
  const double big = rs::scalar_hypot(1e300, 1e300);
  EXPECT_TRUE(std::isfinite(big));
  EXPECT_NEAR(big / 1e300, std::sqrt(2.0), 4e-16);
  EXPECT_EQ(rs::scalar_hypot(0.0, -7.5), 7.5);
  EXPECT_EQ(rs::scalar_hypot(1e-310, 0.0), 1e-310);
}

TEST(ScalarHypot, MatchesDlapy2BitForBit) {
  std::mt19937_64 gen(11);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  std::uniform_int_distribution<int> ex(-300, 300);
  for (int t = 0; t < 20000; ++t) {
    const double x = std::ldexp(u(gen), ex(gen) * 3 / 3);
    const double y = t % 3 == 0 ? x * u(gen) : std::ldexp(u(gen), ex(gen));
    const double ref = dlapy2_(&x, &y);
    const double got = rs::scalar_hypot(x, y);
    ASSERT_TRUE(same_bits(got, ref)) << x << " " << y << ": " << got << " vs " << ref;
  }
}

struct GenerateCase {
  double a, b;
};

TEST(RotationGenerate, HandCases) {
  double a = 0.0, b = 0.0, c = -5, s = -5;
  rs::rotation_generate(&a, &b, &c, &s);
  EXPECT_EQ(c, 1.0);
  EXPECT_EQ(s, 0.0);
  EXPECT_EQ(a, 0.0);
  EXPECT_EQ(b, 0.0);
  // -0 and +0 both stay as they were.
  a = -0.0;
  b = -0.0;
  rs::rotation_generate(&a, &b, &c, &s);
  EXPECT_TRUE(std::signbit(a) && std::signbit(b));
  EXPECT_EQ(c, 1.0);
  EXPECT_EQ(s, 0.0);

  a = -3.0;
  b = 4.0;
  rs::rotation_generate(&a, &b, &c, &s);
  EXPECT_DOUBLE_EQ(a, 5.0);
  EXPECT_EQ(b, 0.0);
  EXPECT_DOUBLE_EQ(c, -0.6);
  EXPECT_DOUBLE_EQ(s, 0.8);

  a = 0.0;
  b = -2.0;
  rs::rotation_generate(&a, &b, &c, &s);
  EXPECT_EQ(a, 2.0);
  EXPECT_EQ(c, 0.0);
  EXPECT_EQ(s, -1.0);

  // |a| + |b| overflows although r does not: c and s stay finite.
  a = -1e308;
  b = 1e308;
  rs::rotation_generate(&a, &b, &c, &s);
  EXPECT_NEAR(a / 1e308, std::sqrt(2.0), 1e-15);
  EXPECT_NEAR(c, -std::sqrt(0.5), 1e-15);
  EXPECT_NEAR(s, std::sqrt(0.5), 1e-15);
}

// r = |r of the oracle| and (c, s) = sign(a)*(c, s) of the oracle (the
// oracle gives r the sign of a; here r is never negative), to two ulps,
// wherever r is a normal number.  (Pairs whose r may be subnormal are
// scaled first; OrthogonalForEveryFinitePair covers them.)
TEST(RotationGenerate, AgreesWithDlartgUpToItsSignRule) {
  std::mt19937_64 gen(12);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  std::uniform_int_distribution<int> ex(-1000, 1000);
  std::vector<GenerateCase> cases = {{1.0, 0.0},       {-1.0, 0.0},     {0.0, 1.0}, {1e-300, 1e300},
                                     {1e300, -1e-300}, {-1e308, 1e308}, {3.0, 4.0}};
  for (int t = 0; t < 20000; ++t)
    cases.push_back({std::ldexp(u(gen), ex(gen)), std::ldexp(u(gen), ex(gen))});
  // Scaling by |a| + |b| costs a few more roundings than the oracle's
  // scaling by a power of two: 3 ulps occur, 4 is the bound we hold.
  constexpr int64_t kUlps = 4;
  int64_t worst = 0;
  for (const auto& k : cases) {
    double a = k.a, b = k.b, c, s;
    rs::rotation_generate(&a, &b, &c, &s);
    double cr, sr, rr;
    dlartg_(&k.a, &k.b, &cr, &sr, &rr);
    ASSERT_GE(a, 0.0);
    ASSERT_EQ(b, 0.0);
    ASSERT_LE(ulps(a, std::fabs(rr)), kUlps) << k.a << " " << k.b;
    const double sg = k.a < 0.0 ? -1.0 : 1.0;
    if (cr != 0.0 || c != 0.0) {
      ASSERT_LE(ulps(c, sg * cr), kUlps) << k.a << " " << k.b;
    }
    if (sr != 0.0 || s != 0.0) {
      ASSERT_LE(ulps(s, sg * sr), kUlps) << k.a << " " << k.b;
    }
    // c = a/r and s = b/r exactly as the rotation is defined.
    ASSERT_EQ(c, k.a / a);
    ASSERT_EQ(s, k.b / a);
    worst = std::max({worst, ulps(a, std::fabs(rr)), cr != 0.0 ? ulps(c, sg * cr) : 0,
                      sr != 0.0 ? ulps(s, sg * sr) : 0});
  }
  RecordProperty("worst_ulps", static_cast<int>(worst));
}

// Every finite pair, subnormals included: c^2 + s^2 = 1 to rounding, r >= 0
// within rounding (one subnormal unit where r is subnormal) of
// sqrt(a^2 + b^2) or infinite where that exceeds the largest double, and
// the rotation's action c*a + s*b = r, c*b - s*a = 0, measured in long
// double, whose range holds the squares of subnormals.  (5e-324, 5e-324)
// used to give c = s = 1, and the largest pair c = s = 0.
TEST(RotationGenerate, OrthogonalForEveryFinitePair) {
  const double tiny = std::numeric_limits<double>::denorm_min();
  const double least = std::numeric_limits<double>::min();
  const double big = std::numeric_limits<double>::max();
  struct Case {
    const char* name;
    double a, b;
  };
  const Case cases[] = {
      {"two smallest subnormals", tiny, tiny},
      {"subnormals of opposite signs", 3 * tiny, -7 * tiny},
      {"subnormals of different sizes", 1e-310, -3e-315},
      {"subnormal and zero", 1e-315, 0.0},
      {"zero and negative subnormal", 0.0, -tiny},
      {"minus zero and subnormal", -0.0, 5 * tiny},
      {"subnormal and minus zero", -2e-320, -0.0},
      {"equal subnormals", 2.5e-309, 2.5e-309},
      {"equal and opposite subnormals", -1e-312, 1e-312},
      {"just below the normal range", std::nextafter(least, 0.0), std::nextafter(least, 0.0)},
      {"smallest normals", least, -least},
      {"normal tiny and subnormal", 3 * least, 7e-320},
      {"subnormal and tiny normal", 7e-320, -1e-300},
      {"tiny against huge", tiny, 1e300},
      {"huge against tiny", -big, tiny},
      {"largest pair", big, big},
      {"largest of opposite signs", -big, big},
      {"equal magnitudes", 1.0, -1.0},
      {"equal huge magnitudes", 1e300, 1e300},
      {"ordinary", 3.0, -4.0},
  };
  const long double eps = std::numeric_limits<double>::epsilon();
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    double a = k.a, b = k.b, c = -5, s = -5;
    rs::rotation_generate(&a, &b, &c, &s);
    const long double lc = c, ls = s, la = k.a, lb = k.b;
    EXPECT_LE(std::fabs(lc * lc + ls * ls - 1.0L), 4 * eps) << c << " " << s;
    EXPECT_EQ(b, 0.0);
    EXPECT_GE(a, 0.0);
    const long double hyp = std::sqrt(la * la + lb * lb);
    if (hyp > big) {
      EXPECT_EQ(a, std::numeric_limits<double>::infinity());  // r is not a double
    } else {
      EXPECT_LE(std::fabs(static_cast<long double>(a) - hyp), 2 * eps * hyp + tiny) << a;
    }
    EXPECT_LE(std::fabs(lc * la + ls * lb - hyp), 4 * eps * hyp);
    EXPECT_LE(std::fabs(lc * lb - ls * la), 4 * eps * hyp);
  }
}

// A matrix in a larger array: padding rows and a tail hold NaN, which must
// survive; the lines touched are compared with the oracle bit for bit.
struct Padded {
  int m, n, lda;
  std::vector<double> a;
  Padded(int rows, int cols, uint64_t seed) : m(rows), n(cols), lda(rows + 3) {
    a.assign(static_cast<size_t>(lda) * (cols > 0 ? cols : 1) + 5, std::nan(""));
    std::mt19937_64 gen(seed);
    std::uniform_real_distribution<double> u(-2.0, 2.0);
    for (int j = 0; j < n; ++j)
      for (int i = 0; i < m; ++i) a[i + static_cast<size_t>(j) * lda] = u(gen);
  }
};

void random_rotations(int count, uint64_t seed, std::vector<double>& c, std::vector<double>& s) {
  std::mt19937_64 gen(seed);
  std::uniform_real_distribution<double> u(0.0, 6.283185307179586);
  c.assign(count + 1, std::nan(""));  // one NaN behind the last rotation
  s.assign(count + 1, std::nan(""));
  for (int k = 0; k < count; ++k) {
    const double th = u(gen);
    c[k] = std::cos(th);
    s[k] = std::sin(th);
  }
}

TEST(RotationApplySequence, MatchesDlasrBitForBit) {
  const int sizes[][2] = {{1, 4}, {2, 3}, {3, 5}, {4, 1}, {5, 6}, {8, 7}, {13, 2}, {30, 17}};
  const char sides[] = {'L', 'R'};
  const char directs[] = {'F', 'B'};
  uint64_t seed = 100;
  for (const auto& sz : sizes) {
    for (char side : sides) {
      for (char direct : directs) {
        const int m = sz[0], n = sz[1];
        const int count = side == 'L' ? m - 1 : n - 1;
        std::vector<double> c, s;
        random_rotations(count > 0 ? count : 0, ++seed, c, s);
        Padded mine(m, n, ++seed);
        Padded ref = mine;
        rs::rotation_apply_sequence(side, direct, m, n, c.data(), s.data(), mine.a.data(),
                                    mine.lda);
        const char pivot = 'V';
        dlasr_(&side, &pivot, &direct, &m, &n, c.data(), s.data(), ref.a.data(), &ref.lda, 1, 1, 1);
        for (size_t i = 0; i < mine.a.size(); ++i) {
          ASSERT_TRUE(same_bits(mine.a[i], ref.a[i]))
              << side << direct << " m=" << m << " n=" << n << " at " << i;
        }
      }
    }
  }
}

TEST(RotationApplySequence, NothingToApply) {
  Padded a(1, 4, 1);
  const Padded before = a;
  const double c[1] = {0.5}, s[1] = {0.5};
  rs::rotation_apply_sequence('L', 'F', 1, 4, c, s, a.a.data(), a.lda);  // m = 1: no rotation
  rs::rotation_apply_sequence('R', 'B', 1, 1, c, s, a.a.data(), a.lda);  // n = 1: no rotation
  rs::rotation_apply_sequence('L', 'F', 0, 4, c, s, a.a.data(), a.lda);
  rs::rotation_apply_sequence('R', 'F', 3, 0, c, s, a.a.data(), a.lda);
  EXPECT_EQ(std::memcmp(a.a.data(), before.a.data(), a.a.size() * sizeof(double)), 0);
}

// Pairs are never skipped; a single left-over rotation is skipped only when
// c = s = 0.
TEST(RotationApplySequence, SkipRules) {
  // m = 2, side 'L': one rotation, the left-over one, with c = s = 0.
  {
    double a[4] = {1.0, 2.0, 3.0, 4.0};
    const double c[1] = {0.0}, s[1] = {0.0};
    rs::rotation_apply_sequence('L', 'F', 2, 2, c, s, a, 2);
    EXPECT_EQ(a[0], 1.0);
    EXPECT_EQ(a[1], 2.0);
    EXPECT_EQ(a[2], 3.0);
    EXPECT_EQ(a[3], 4.0);
  }
  // The same zero rotation inside a pair (m = 3) zeroes its rows.
  for (char direct : {'F', 'B'}) {
    double a[3] = {1.0, 2.0, 3.0};
    const double c[2] = {0.0, 1.0}, s[2] = {0.0, 0.0};
    rs::rotation_apply_sequence('L', direct, 3, 1, c, s, a, 3);
    EXPECT_EQ(a[0], 0.0) << direct;
    EXPECT_EQ(a[1], 0.0) << direct;
    EXPECT_EQ(a[2], 3.0) << direct;
  }
  // An identity rotation inside a pair is applied: 0 * inf gives NaN.
  {
    const double inf = std::numeric_limits<double>::infinity();
    double a[3] = {inf, 1.0, 1.0};
    const double c[2] = {1.0, 1.0}, s[2] = {0.0, 0.0};
    rs::rotation_apply_sequence('R', 'F', 1, 3, c, s, a, 1);
    EXPECT_TRUE(std::isinf(a[0]));
    EXPECT_TRUE(std::isnan(a[1]));
  }
}

// With three rotations, 'F' equals rotations 0, 1, 2 one after the other and
// 'B' rotations 2, 1, 0 (the pair plus the left-over one).
TEST(RotationApplySequence, ThreeRotationsInTurn) {
  std::vector<double> c, s;
  random_rotations(3, 7, c, s);
  for (char direct : {'F', 'B'}) {
    Padded a(4, 3, 8);
    Padded b = a;
    rs::rotation_apply_sequence('L', direct, 4, 3, c.data(), s.data(), a.a.data(), a.lda);
    for (int t = 0; t < 3; ++t) {
      const int k = direct == 'F' ? t : 2 - t;
      for (int j = 0; j < 3; ++j) {
        double& x = b.a[k + static_cast<size_t>(j) * b.lda];
        double& y = b.a[k + 1 + static_cast<size_t>(j) * b.lda];
        const double xv = x, yv = y;
        x = c[k] * xv + s[k] * yv;
        y = c[k] * yv - s[k] * xv;
      }
    }
    for (size_t i = 0; i < a.a.size(); ++i) ASSERT_TRUE(same_bits(a.a[i], b.a[i])) << direct << i;
  }
}

}  // namespace
