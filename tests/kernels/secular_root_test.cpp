// The three-pole secular root against dlaed6: accuracy on random problems of
// both kinds, a root at the origin, the scaled path near a pole, and the
// failure status.
#include "kernels/secular_root.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>

#include "common/status.h"
#include "support/lapack_oracle.h"
#include "support/matrices.h"

namespace {

using rstest::kEps;

struct ThreePole {
  int orgati;
  double rho, d[3], z[3];
  double finit() const { return rho + z[0] / d[0] + z[1] / d[1] + z[2] / d[2]; }
  double lower() const { return orgati ? d[1] : d[0]; }
  double upper() const { return orgati ? d[2] : d[1]; }
};

// Random problems of both kinds, data of order one: orgati: d0 < d1 < 0 <
// d2 (root in (d1, d2)); otherwise d0 < 0 < d1 < d2 (root in (d0, d1)).
ThreePole random_three_pole(std::mt19937_64& gen, int orgati) {
  std::uniform_real_distribution<double> u(0.05, 1.0);
  std::uniform_real_distribution<double> r(-1.0, 1.0);
  ThreePole p{orgati, r(gen), {0, 0, 0}, {u(gen), u(gen), u(gen)}};
  if (orgati) {
    p.d[1] = -u(gen) * std::pow(10.0, -3 * u(gen));
    p.d[0] = p.d[1] - u(gen);
    p.d[2] = u(gen);
  } else {
    p.d[0] = -u(gen);
    p.d[1] = u(gen) * std::pow(10.0, -3 * u(gen));
    p.d[2] = p.d[1] + u(gen);
  }
  return p;
}

// The root by bisection in extended precision (f increases across the
// bracket from -inf to +inf).
double exact_root(const ThreePole& p) {
  long double lo = p.lower(), hi = p.upper();
  auto f = [&](long double x) {
    long double v = p.rho;
    for (int i = 0; i < 3; ++i)
      v += static_cast<long double>(p.z[i]) / (static_cast<long double>(p.d[i]) - x);
    return v;
  };
  for (int it = 0; it < 200; ++it) {
    const long double mid = 0.5L * (lo + hi);
    if (mid == lo || mid == hi) break;
    (f(mid) < 0 ? lo : hi) = mid;
  }
  return static_cast<double>(0.5L * (lo + hi));
}

// How far from the root the stopping test lets the iteration end: the
// tolerance on |f| (2^-52 * (8*(|f(0)| + |x|*sum|z/(d(d-x))|) + |x|*f'(x)))
// divided by f'(x), at the root x.
double stop_radius(const ThreePole& p, double x, double finit) {
  double e = 0.0, df = 0.0;
  for (int i = 0; i < 3; ++i) {
    const double r = 1.0 / (p.d[i] - x);
    e += std::fabs(p.z[i] * r / p.d[i]);
    df += p.z[i] * r * r;
  }
  return kEps * (8 * (std::fabs(finit) + std::fabs(x) * e) + std::fabs(x) * df) / df;
}

double oracle_root(const ThreePole& p, int g, double finit) {
  const int kniter = g == 0 ? 2 : 3;  // the oracle's first call is its kniter 2
  double ref = 0.0;
  int info = 0;
  dlaed6_(&kniter, &p.orgati, &p.rho, p.d, p.z, &finit, &ref, &info);
  EXPECT_EQ(info, 0);
  return ref;
}

// The root lies inside its bracket, on the side of the origin given by the
// sign of f(0), and is as accurate as the oracle's (within a few ulps of
// the root's distance to the origin and the nearer pole).
TEST(SecularRootThreePole, AsAccurateAsDlaed6) {
  std::mt19937_64 gen(21);
  double worst = 0.0;
  for (int t = 0; t < 4000; ++t) {
    const ThreePole p = random_three_pole(gen, t % 2);
    const int g = (t / 2) % 2;
    const double finit = p.finit();
    double tau = -99.0;
    ASSERT_EQ(rs::secular_root_three_pole(g, p.orgati, p.rho, p.d, p.z, finit, &tau), 0);
    ASSERT_GT(tau, p.lower());
    ASSERT_LT(tau, p.upper());
    ASSERT_TRUE(finit < 0 ? tau >= 0 : tau <= 0);
    const double root = exact_root(p);
    const double ref = oracle_root(p, g, finit);
    const double scale = std::fabs(root) + std::min(root - p.lower(), p.upper() - root);
    const double err = std::fabs(tau - root) / scale;
    const double ref_err = std::fabs(ref - root) / scale;
    worst = std::max(worst, err / kEps);
    ASSERT_LE(err, 2 * ref_err + 8 * kEps)
        << t << " tau " << tau << " ref " << ref << " root " << root;
    ASSERT_LE(std::fabs(tau - root), 4 * stop_radius(p, root, finit) + 8 * kEps * scale) << t;
  }
  RecordProperty("worst_relative_ulps", std::to_string(worst));
}

// The origin itself is the root: one pass returns it unchanged.
TEST(SecularRootThreePole, RootAtTheOrigin) {
  const double d[3] = {-1.0, -0.5, 2.0}, z[3] = {0.5, 0.25, 1.0};
  double tau = -99.0;
  ASSERT_EQ(rs::secular_root_three_pole(1, 1, 0.0, d, z, 0.0, &tau), 0);
  EXPECT_EQ(tau, 0.0);
}

// Poles within kHalfUnitRoundoffSquared of the start switch the (downward)
// scaling on: a
// problem of order one shrunk by s (d, z and the root scale together, f(0)
// does not) gives s times the root of the unshrunk problem, in the caller's
// units.  The scaling changes the rounding and so where the iteration
// stops (for the oracle as well): the result is held to the radius that
// the stopping test allows around the root.
TEST(SecularRootThreePole, ScaledNearAPole) {
  std::mt19937_64 gen(22);
  for (int t = 0; t < 200; ++t) {
    const ThreePole base = random_three_pole(gen, t % 2);
    const int g = (t / 2) % 2;
    const double finit = base.finit();
    double tau0 = 0.0;
    ASSERT_EQ(rs::secular_root_three_pole(g, base.orgati, base.rho, base.d, base.z, finit, &tau0),
              0);
    for (double s : {1e-33, 3e-34, 1e-40}) {
      ThreePole p = base;
      for (int i = 0; i < 3; ++i) {
        p.d[i] *= s;
        p.z[i] *= s;
      }
      double tau = -99.0;
      ASSERT_EQ(rs::secular_root_three_pole(g, p.orgati, p.rho, p.d, p.z, finit, &tau), 0);
      ASSERT_GT(tau, p.lower());
      ASSERT_LT(tau, p.upper());
      const double root = exact_root(base);
      const double scale = std::fabs(root) + std::min(root - base.lower(), base.upper() - root);
      EXPECT_LE(std::fabs(tau / s - root), 4 * stop_radius(base, root, finit) + 64 * kEps * scale)
          << t << " " << s << " g " << g;
    }
  }
}

// No convergence in kThreePolePassLimit iterations (a NaN weight):
// kStatusNoConvergence, tau untouched.
TEST(SecularRootThreePole, FailureLeavesTauUnwritten) {
  const double d[3] = {-1.0, -0.5, 2.0}, z[3] = {0.5, std::nan(""), 1.0};
  double tau = 12.5;
  EXPECT_EQ(rs::secular_root_three_pole(0, 1, 0.3, d, z, -1.0, &tau), rs::kStatusNoConvergence);
  EXPECT_EQ(tau, 12.5);
}

}  // namespace
