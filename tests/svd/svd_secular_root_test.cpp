// Singular-value secular root against dlasd4, root by root: random
// problems of several orders (with a zero first pole, as the merges pass
// it), the two-pole closed form, the last root with a tiny last weight,
// tiny poles with tiny weights, close poles, a root whose iterates bounce
// inside a collapsed bracket, and non-finite data.
#include "svd/svd_secular_root.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "common/status.h"
#include "support/lapack_svd_dc_oracle.h"
#include "svd_test_support.h"

namespace svdtest {
namespace {

struct Secular {
  std::string name;
  std::vector<double> d, z;  // poles ascending, z of unit norm
  double rho;
};

Secular normalised(Secular s) {
  double t = 0.0;
  for (double v : s.z) t += v * v;
  t = std::sqrt(t);
  for (double& v : s.z) v /= t;
  return s;
}

Secular random_secular(int n, uint64_t seed, bool zero_first) {
  std::mt19937_64 gen(seed);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  Secular s{"random" + std::to_string(n) + (zero_first ? "_zero" : ""), {}, {}, 0.0};
  for (int i = 0; i < n; ++i) s.d.push_back(u(gen));
  std::sort(s.d.begin(), s.d.end());
  if (zero_first) s.d[0] = 0.0;
  for (int i = 0; i < n; ++i) s.z.push_back(u(gen) - 0.5);
  s.rho = 0.1 + u(gen);
  return normalised(s);
}

struct Root {
  int status;
  double sigma;
  std::vector<double> delta, work;
};

Root ours(const Secular& s, int i) {
  const int n = static_cast<int>(s.d.size());
  GuardedVec delta(s.d.size(), 0.0), work(s.d.size(), 0.0);
  Root r{0, 0.0, {}, {}};
  r.status = rs::svd_secular_root(n, i, s.d.data(), s.z.data(), delta.data(), s.rho, &r.sigma,
                                  work.data());
  EXPECT_TRUE(delta.guards_intact() && work.guards_intact());
  r.delta.assign(delta.data(), delta.data() + n);
  r.work.assign(work.data(), work.data() + n);
  return r;
}

Root oracle(const Secular& s, int i) {
  const int n = static_cast<int>(s.d.size());
  Root r{0, 0.0, std::vector<double>(static_cast<size_t>(n)),
         std::vector<double>(static_cast<size_t>(n))};
  r.status = svddcoracle::lasd4(n, i, s.d.data(), s.z.data(), r.delta.data(), s.rho, &r.sigma,
                                r.work.data());
  return r;
}

// sigma, and every difference and sum, to a few ulps of their own size
// (the differences are what the vectors are built from).
void check_against_oracle(const Secular& s, double tol = 32.0) {
  const int n = static_cast<int>(s.d.size());
  for (int i = 0; i < n; ++i) {
    SCOPED_TRACE(s.name + " root " + std::to_string(i));
    const Root r = ours(s, i);
    const Root ref = oracle(s, i);
    ASSERT_EQ(ref.status, 0);
    ASSERT_EQ(r.status, rs::kStatusOk);
    EXPECT_LE(std::fabs(r.sigma - ref.sigma), tol * kEps * ref.sigma);
    // The distance to the nearer pole bounds the cancellation in the other
    // differences.
    double near = std::fabs(ref.delta[static_cast<size_t>(i)]);
    if (i + 1 < n) near = std::min(near, std::fabs(ref.delta[static_cast<size_t>(i + 1)]));
    for (int j = 0; j < n; ++j) {
      const size_t jj = static_cast<size_t>(j);
      EXPECT_LE(std::fabs(r.delta[jj] - ref.delta[jj]),
                tol * kEps * (std::fabs(ref.delta[jj]) + near))
          << "delta " << j;
      EXPECT_LE(std::fabs(r.work[jj] - ref.work[jj]), tol * kEps * std::fabs(ref.work[jj]))
          << "work " << j;
    }
    // The root lies in its interval (it may round onto a pole).
    EXPECT_GE(r.sigma, s.d[static_cast<size_t>(i)]);
    if (i + 1 < n) {
      EXPECT_LE(r.sigma, s.d[static_cast<size_t>(i + 1)]);
    }
  }
}

TEST(SvdSecularRoot, RandomProblemsMatchDlasd4) {
  for (int n : {2, 3, 4, 7, 20, 100}) {
    check_against_oracle(random_secular(n, 10 + n, false));
    check_against_oracle(random_secular(n, 20 + n, true));
  }
}

// n = 2: no iteration; the differences and sums agree with d[j] -+ sigma.
TEST(SvdSecularRoot, TwoPolesClosedForm) {
  const std::vector<Secular> cases = {
      normalised({"a", {0.0, 1.0}, {0.6, 0.8}, 1.0}),
      normalised({"b", {0.5, 0.5000001}, {1.0, 1.0}, 0.3}),
      normalised({"c", {0.0, 1e-8}, {1e-9, 1.0}, 2.0}),
      normalised({"d", {0.2, 3.0}, {1.0, 1e-10}, 1e-4}),
  };
  for (const Secular& s : cases) {
    check_against_oracle(s);
    for (int i = 0; i < 2; ++i) {
      const Root r = ours(s, i);
      for (int j = 0; j < 2; ++j) {
        const size_t jj = static_cast<size_t>(j);
        EXPECT_NEAR(r.delta[jj], s.d[jj] - r.sigma, 4 * kEps * std::max(s.d[1], r.sigma));
        EXPECT_NEAR(r.work[jj], s.d[jj] + r.sigma, 4 * kEps * std::max(s.d[1], r.sigma));
      }
    }
  }
}

// The last root with a tiny last weight: f <= 0 at the guess; and with a
// large rho, so that the root moves far beyond the last pole.
TEST(SvdSecularRoot, LastRoot) {
  std::vector<Secular> cases;
  for (double zl : {1e-3, 1e-8, 1e-14}) {
    Secular s = random_secular(12, 99, true);
    s.name = "tinylast" + std::to_string(zl);
    s.z.back() = zl;
    cases.push_back(normalised(s));
  }
  for (double rho : {1e-6, 1.0, 1e4}) {
    Secular s = random_secular(9, 98, true);
    s.name = "rho" + std::to_string(rho);
    s.rho = rho;
    cases.push_back(s);
  }
  for (const Secular& s : cases) check_against_oracle(s);
}

// A tiny positive pole with a tiny weight next to a much larger pole: the
// geometric-mean safeguard of the bracket.
TEST(SvdSecularRoot, TinyPolesWithTinyWeights) {
  for (double tiny : {1e-10, 1e-14, 1e-20}) {
    Secular s{"tiny" + std::to_string(tiny),
              {0.0, tiny, 0.5, 0.7, 1.0},
              {0.5, 1e-12, 0.5, 0.5, 0.5},
              0.8};
    check_against_oracle(normalised(s));
    Secular t{
        "tinyfirst" + std::to_string(tiny), {tiny, 0.3, 0.6, 1.0}, {1e-11, 0.6, 0.5, 0.6}, 1.2};
    check_against_oracle(normalised(t));
  }
}

// Poles closer than any step of the iteration.
TEST(SvdSecularRoot, ClosePoles) {
  for (double gap : {1e-6, 1e-10, 1e-13}) {
    Secular s{"close" + std::to_string(gap),
              {0.0, 0.3, 0.3 + gap * 0.3, 0.6, 0.6 + gap * 0.6, 0.6 + 2 * gap * 0.6, 1.0},
              {0.4, 0.3, 0.3, 0.4, 0.3, 0.5, 0.2},
              0.5};
    check_against_oracle(normalised(s), 64.0);
  }
}

// A root of a merge whose iterates alternate between the ends of a bracket
// a few units wide while |f| stays just above the stopping bound: found,
// not reported as non-convergence.
TEST(SvdSecularRoot, CollapsedBracketIsConvergence) {
  Secular s{"stall", {}, {}, 0.0008006449087964889};
  const double pairs[][2] = {
      {0, 0.97603860358157701},
      {0.0039307547208895207, -0.00051437082238791699},
      {0.026236532925336651, -0.0074988101619562278},
      {0.032703471342353109, 2.3176650308063354e-06},
      {0.062436922111916822, 0.0043242709150600371},
      {0.066501002988761576, 0.00042286136549348532},
      {0.098521291239140468, -5.1112626572857576e-07},
      {0.12311272020338733, -0.20585544308980547},
      {0.13542028536230261, -0.016757974447535226},
      {0.15967215201263463, 3.6806738901284334e-10},
      {0.21466186070474627, -0.010234858134747333},
      {0.24121674995519754, 3.3989852185763791e-07},
      {0.24328721223168756, -0.00073440215414003905},
      {0.29707538317506604, 0.020934827850222819},
      {0.30093992201424719, -2.3467094528238761e-11},
      {0.31953833872455989, -1.0136493802107518e-12},
      {0.34581302486437282, -0.00025809543285890081},
      {0.35972311331563905, 0.00013682818497561376},
      {0.36714337969430838, -0.00040733350790091415},
      {0.39962807957128343, 0.060030588124702994},
      {0.42164374998542514, 3.5814504959514271e-08},
      {0.47646788728405332, -5.8633850976190554e-09},
      {0.47797972801265171, 2.8341367976173444e-09},
      {0.48016408706001162, -6.2002997541158103e-07},
      {0.48155542649313482, -6.4089328798507414e-06},
      {0.58420753314278728, 1.6111901984467676e-08},
      {0.59809910286254331, 0.00020118194435762512},
      {0.60047258306890128, -3.7453026852290413e-05},
      {0.63885536736409221, -9.1875209363780124e-06},
      {0.66066176802227361, -0.0026799956435527407},
      {0.66835764428684508, 1.960196319024227e-08},
      {0.68072016765583254, -6.6974575318990433e-07},
      {0.72655837382598709, -0.021432882995290118},
      {0.73665131344412416, 1.1694884078600345e-10},
      {0.80178778817409302, -0.00011215392519731112},
      {0.82666893207950787, -0.00037716636277426534},
      {0.85266314679711264, 1.2806843517784675e-13},
      {0.86075110059703741, -0.0013218003715210621},
      {0.86404280321391869, -2.5143016064038632e-11},
      {1, -1.0392415157315603e-10},
  };
  for (const auto& p : pairs) {
    s.d.push_back(p[0]);
    s.z.push_back(p[1]);
  }
  const Root r = ours(s, 18);
  const Root ref = oracle(s, 18);
  EXPECT_EQ(r.status, rs::kStatusOk);
  EXPECT_LE(std::fabs(r.sigma - ref.sigma), 4 * kEps * ref.sigma);
  EXPECT_LE(std::fabs(r.delta[18] - ref.delta[18]), 64 * kEps * std::fabs(ref.delta[18]));
  check_against_oracle(s, 64.0);
}

// A NaN weight never converges: every root ends with the status after the
// step limit, writing only its own arrays.
TEST(SvdSecularRoot, NonFiniteDataFails) {
  Secular s = random_secular(6, 5, true);
  s.z[2] = std::nan("");
  for (int i = 0; i < 6; ++i) EXPECT_EQ(ours(s, i).status, rs::kStatusNoConvergence) << i;
}

}  // namespace
}  // namespace svdtest
