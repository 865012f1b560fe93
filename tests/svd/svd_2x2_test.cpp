// Closed-form 2 by 2 singular values against dlas2 and dlasv2 bit for bit,
// their hand cases and reconstruction, and the rotation generator's rule.
#include "svd/svd_2x2.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "support/lapack_svd_oracle.h"
#include "support/matrices.h"
#include "svd/svd_rotation.h"
#include "svd/svd_tuning.h"

namespace {

using rstest::same_bits;

struct Triple {
  double f, g, h;
};

// Random triples over 60 orders of magnitude with both signs, plus
// triples with exact zeros and extreme ratios.  No -0 (the oracle's SIGN
// treats it as negative, the closed forms as positive).
std::vector<Triple> triples(uint64_t seed, int count) {
  std::mt19937_64 gen(seed);
  std::uniform_real_distribution<double> mant(0.5, 1.0);
  std::uniform_int_distribution<int> expo(-30, 30);
  std::uniform_int_distribution<int> sign(0, 1);
  auto draw = [&] {
    const double v = std::ldexp(mant(gen), expo(gen));
    return sign(gen) ? -v : v;
  };
  std::vector<Triple> out;
  for (int i = 0; i < count; ++i) out.push_back({draw(), draw(), draw()});
  for (int i = 0; i < count / 8; ++i) {
    out.push_back({draw(), draw(), 0.0});
    out.push_back({0.0, draw(), draw()});
    out.push_back({draw(), 0.0, draw()});
    out.push_back({0.0, draw(), 0.0});
    const double f = draw();
    out.push_back({f, draw(), f});  // equal magnitudes on the diagonal
    out.push_back({f, draw(), -f});
  }
  out.push_back({0.0, 0.0, 0.0});
  out.push_back({1e-300, 1e300, 1e-300});  // fhmx/ga underflows
  out.push_back({3e-200, 2e200, -5e-10});
  out.push_back({1.0, 1e20, 2.0});  // g dominates beyond eps
  out.push_back({-2.0, 3e17, 5.0});
  return out;
}

// The oracle uses the unit roundoff 2^-53 where the closed form uses
// kBidiagQrEps; ratios between the two take different branches.
bool in_eps_band(const Triple& t) {
  const double fa = std::fmax(std::fabs(t.f), std::fabs(t.h));
  const double r = fa / std::fabs(t.g);
  return r >= rs::kBidiagQrEps * 0.5 && r < 4.0 * rs::kBidiagQrEps;
}

TEST(Svd2x2, ValuesMatchDlas2BitForBit) {
  for (const Triple& t : triples(11, 4000)) {
    double smin, smax, rmin, rmax;
    rs::svd_2x2_values(t.f, t.g, t.h, &smin, &smax);
    dlas2_(&t.f, &t.g, &t.h, &rmin, &rmax);
    ASSERT_TRUE(same_bits(smin, rmin)) << t.f << " " << t.g << " " << t.h;
    ASSERT_TRUE(same_bits(smax, rmax)) << t.f << " " << t.g << " " << t.h;
  }
}

TEST(Svd2x2, DecompositionMatchesDlasv2BitForBit) {
  int compared = 0;
  for (const Triple& t : triples(12, 4000)) {
    if (t.g != 0.0 && in_eps_band(t)) continue;
    double s[6], r[6];
    rs::svd_2x2_decompose(t.f, t.g, t.h, &s[0], &s[1], &s[2], &s[3], &s[4], &s[5]);
    dlasv2_(&t.f, &t.g, &t.h, &r[0], &r[1], &r[2], &r[3], &r[4], &r[5]);
    for (int k = 0; k < 6; ++k) {
      ASSERT_TRUE(same_bits(s[k], r[k])) << "output " << k << " for " << t.f << " " << t.g << " "
                                         << t.h << ": " << s[k] << " vs " << r[k];
    }
    ++compared;
  }
  EXPECT_GT(compared, 4000);
}

// [[csl, snl], [-snl, csl]] [[f, g], [0, h]] [[csr, -snr], [snr, csr]] is
// diag(ssmax, ssmin) to rounding, |ssmax| >= |ssmin|, and the values agree
// with the values-only form in magnitude.
TEST(Svd2x2, DecompositionReconstructs) {
  for (const Triple& t : triples(13, 2000)) {
    double smin, smax, snr, csr, snl, csl;
    rs::svd_2x2_decompose(t.f, t.g, t.h, &smin, &smax, &snr, &csr, &snl, &csl);
    // L B R
    const double b00 = csl * t.f, b01 = csl * t.g + snl * t.h;
    const double b10 = -snl * t.f, b11 = -snl * t.g + csl * t.h;
    const double m00 = b00 * csr + b01 * snr, m01 = -b00 * snr + b01 * csr;
    const double m10 = b10 * csr + b11 * snr, m11 = -b10 * snr + b11 * csr;
    const double scale = std::fmax(std::fabs(t.f), std::fmax(std::fabs(t.g), std::fabs(t.h)));
    const double tol = 16 * rstest::kEps * (scale > 0 ? scale : 1.0);
    EXPECT_NEAR(m00, smax, tol);
    EXPECT_NEAR(m11, smin, tol);
    EXPECT_NEAR(m01, 0.0, tol);
    EXPECT_NEAR(m10, 0.0, tol);
    EXPECT_NEAR(csl * csl + snl * snl, 1.0, 4 * rstest::kEps);
    EXPECT_NEAR(csr * csr + snr * snr, 1.0, 4 * rstest::kEps);
    EXPECT_GE(std::fabs(smax), std::fabs(smin));
    double vmin, vmax;
    rs::svd_2x2_values(t.f, t.g, t.h, &vmin, &vmax);
    EXPECT_NEAR(std::fabs(smax), vmax, 8 * rstest::kEps * vmax);
    EXPECT_NEAR(std::fabs(smin), vmin, 8 * rstest::kEps * vmax + 8 * rstest::kEps * vmin);
  }
}

TEST(Svd2x2, HandCases) {
  struct Case {
    double f, g, h, smin, smax;
  };
  const Case cases[] = {
      {0.0, 0.0, 0.0, 0.0, 0.0}, {3.0, 0.0, -4.0, 3.0, 4.0}, {0.0, 5.0, 0.0, 0.0, 5.0},
      {3.0, 4.0, 0.0, 0.0, 5.0}, {0.0, 3.0, 4.0, 0.0, 5.0},  {2.0, 0.0, 2.0, 2.0, 2.0},
  };
  for (const Case& c : cases) {
    double smin, smax;
    rs::svd_2x2_values(c.f, c.g, c.h, &smin, &smax);
    EXPECT_EQ(smin, c.smin);
    EXPECT_EQ(smax, c.smax);
  }
  // g = 0 with |h| > |f|: the rotations swap the two entries; signs follow
  // f and h.
  double smin, smax, snr, csr, snl, csl;
  rs::svd_2x2_decompose(3.0, 0.0, -4.0, &smin, &smax, &snr, &csr, &snl, &csl);
  EXPECT_EQ(std::fabs(smax), 4.0);
  EXPECT_EQ(std::fabs(smin), 3.0);
  EXPECT_EQ(csl, 0.0);
  EXPECT_EQ(csr, 0.0);
  // g dominating beyond kBidiagQrEps: ssmax = |g| exactly.
  rs::svd_2x2_decompose(1.0, 1e20, 2.0, &smin, &smax, &snr, &csr, &snl, &csl);
  EXPECT_EQ(smax, 1e20);
  EXPECT_EQ(smin, (1.0 / 1e20) * 2.0);
}

TEST(Svd2x2, NonFiniteInputReturns) {
  const double nan = std::nan(""), inf = HUGE_VAL;
  const Triple bad[] = {{nan, 1, 1}, {1, nan, 1},  {1, 1, nan},     {inf, 1, 1},
                        {1, inf, 1}, {1, 1, -inf}, {inf, inf, inf}, {nan, nan, nan}};
  for (const Triple& t : bad) {
    double s[6];
    rs::svd_2x2_values(t.f, t.g, t.h, &s[0], &s[1]);
    rs::svd_2x2_decompose(t.f, t.g, t.h, &s[0], &s[1], &s[2], &s[3], &s[4], &s[5]);
    rs::svd_rotation_generate(t.f, t.g, &s[0], &s[1], &s[2]);
    rs::svd_rotation_generate(t.g, t.h, &s[0], &s[1], &s[2]);
  }
  SUCCEED();
}

// The generator: c f + s g = r, -s f + c g = 0, and the sign rule.
TEST(SvdRotation, GeneratorRule) {
  struct Case {
    double f, g, c, s, r;
  };
  const Case exact[] = {
      {0.0, 0.0, 1.0, 0.0, 0.0},   {3.0, 0.0, 1.0, 0.0, 3.0}, {-3.0, 0.0, 1.0, 0.0, -3.0},
      {0.0, -2.0, 0.0, 1.0, -2.0}, {0.0, 2.0, 0.0, 1.0, 2.0},
  };
  for (const Case& k : exact) {
    double c, s, r;
    rs::svd_rotation_generate(k.f, k.g, &c, &s, &r);
    EXPECT_TRUE(same_bits(c, k.c) && same_bits(s, k.s) && same_bits(r, k.r)) << k.f << " " << k.g;
  }
  // Signs: |f| > |g| puts the sign of f into r (c > 0); otherwise r > 0 and
  // c carries the sign of f.
  struct Sign {
    double f, g;
    int c_sign, r_sign;
  };
  const Sign signs[] = {{4, 3, 1, 1},   {-4, 3, 1, -1},  {-4, -3, 1, -1}, {3, 4, 1, 1},
                        {-3, 4, -1, 1}, {-3, -4, -1, 1}, {-2, 2, -1, 1},  {1, -1e10, 1, 1}};
  for (const Sign& k : signs) {
    double c, s, r;
    rs::svd_rotation_generate(k.f, k.g, &c, &s, &r);
    EXPECT_EQ(c > 0 ? 1 : -1, k.c_sign) << k.f << " " << k.g;
    EXPECT_EQ(r > 0 ? 1 : -1, k.r_sign) << k.f << " " << k.g;
    const double scale = std::fmax(std::fabs(k.f), std::fabs(k.g));
    EXPECT_NEAR(c * k.f + s * k.g, r, 4 * rstest::kEps * scale);
    EXPECT_NEAR(-s * k.f + c * k.g, 0.0, 4 * rstest::kEps * scale);
    EXPECT_NEAR(c * c + s * s, 1.0, 4 * rstest::kEps);
  }
  double c, s, r;
  rs::svd_rotation_generate(3.0, 4.0, &c, &s, &r);
  EXPECT_DOUBLE_EQ(r, 5.0);
  EXPECT_DOUBLE_EQ(c, 0.6);
  EXPECT_DOUBLE_EQ(s, 0.8);
}

}  // namespace
