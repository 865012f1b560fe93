// The three-pole secular root against dlaed6, and the secular update of a
// merge on hand-made rank-one problems (residual, orthogonality, the zero
// row blocks, the signs of the recomputed weights, tiny pole gaps).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "lapack_tri_oracle.h"
#include "kernels/secular_root.h"
#include "symeig/secular_update.h"
#include "tri_test_support.h"

namespace tritest {
namespace {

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

// Poles within 3.08e-33 of the start switch the (downward) scaling on: a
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

// No convergence in 40 iterations (a NaN weight): status 10, tau untouched.
TEST(SecularRootThreePole, FailureLeavesTauUnwritten) {
  const double d[3] = {-1.0, -0.5, 2.0}, z[3] = {0.5, std::nan(""), 1.0};
  double tau = 12.5;
  EXPECT_EQ(rs::secular_root_three_pole(0, 1, 0.3, d, z, -1.0, &tau), 10);
  EXPECT_EQ(tau, 12.5);
}

// ---------------------------------------------------------------------------
// Secular update on a rank-one problem diag(dl) + rho*w*w' of order k.  The
// merge is set up with m1 = k upper rows (q2's upper part the identity, so
// the result is the small eigenvector matrix itself) and one lower row that
// no column reaches (c23 = 0), or mirrored (c12 = 0).

struct RankOne {
  std::vector<double> dl, w;
  double rho;
};

RankOne random_rank_one(int k, uint64_t seed) {
  std::mt19937_64 gen(seed);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  RankOne p{std::vector<double>(k), std::vector<double>(k), 0.0};
  for (auto& v : p.dl) v = u(gen);
  std::sort(p.dl.begin(), p.dl.end());
  double s = 0.0;
  for (auto& v : p.w) {
    v = u(gen);
    s += v * v;
  }
  for (auto& v : p.w) v /= std::sqrt(s);
  p.rho = 0.2 + std::fabs(u(gen));
  return p;
}

struct UpdateRun {
  int status;
  std::vector<double> lambda, v;  // v: k by k, ld k, in dlamda's order
  std::vector<double> w_out;
  bool other_rows_zero, guards_intact;
};

UpdateRun run_update(const RankOne& p, bool upper) {
  const int k = static_cast<int>(p.dl.size());
  const int m = k + 1;
  const int m1 = upper ? k : 1;
  const int ldq = m + 1;
  Guarded q(static_cast<size_t>(ldq) * m, 7.0), d(k), w(k), s(static_cast<size_t>(k) * k);
  Guarded q2(static_cast<size_t>(k) * k);
  for (int i = 0; i < k; ++i) q2.data()[i + static_cast<size_t>(i) * k] = 1.0;
  std::copy(p.w.begin(), p.w.end(), w.data());
  std::vector<int32_t> indx(k);
  for (int i = 0; i < k; ++i) indx[i] = i;
  const int32_t ctot[4] = {upper ? k : 0, 0, upper ? 0 : k, 1};
  UpdateRun r;
  r.status = rs::symeig_dc_secular_update(k, m, m1, d.data(), q.data(), ldq, p.rho, p.dl.data(),
                                          q2.data(), indx.data(), ctot, w.data(), s.data());
  r.lambda.assign(d.data(), d.data() + k);
  r.w_out.assign(w.data(), w.data() + k);
  r.v.resize(static_cast<size_t>(k) * k);
  r.other_rows_zero = true;
  const int first = upper ? 0 : 1;  // the rows that carry the vectors
  for (int j = 0; j < k; ++j) {
    for (int i = 0; i < k; ++i)
      r.v[i + static_cast<size_t>(j) * k] = q.data()[first + i + static_cast<size_t>(j) * ldq];
    const double other = q.data()[(upper ? k : 0) + static_cast<size_t>(j) * ldq];
    if (!(other == 0.0 && !std::signbit(other))) r.other_rows_zero = false;
  }
  r.guards_intact = q.intact() && d.intact() && w.intact() && s.intact() && q2.intact();
  return r;
}

// ||(diag(dl) + rho w w') V - V diag(lambda)||_F / (||M||_1 k eps).
double rank_one_residual(const RankOne& p, const UpdateRun& r) {
  const int k = static_cast<int>(p.dl.size());
  double mnorm = 0.0;
  for (int j = 0; j < k; ++j) {
    double c = 0.0;
    for (int i = 0; i < k; ++i) c += std::fabs((i == j ? p.dl[i] : 0.0) + p.rho * p.w[i] * p.w[j]);
    mnorm = std::max(mnorm, c);
  }
  double sum = 0.0;
  for (int j = 0; j < k; ++j) {
    const double* vj = r.v.data() + static_cast<size_t>(j) * k;
    double wv = 0.0;
    for (int i = 0; i < k; ++i) wv += p.w[i] * vj[i];
    for (int i = 0; i < k; ++i) {
      const double x = p.dl[i] * vj[i] + p.rho * p.w[i] * wv - r.lambda[j] * vj[i];
      sum += x * x;
    }
  }
  return std::sqrt(sum) / (mnorm * k * kEps);
}

TEST(SecularUpdate, RankOneProblems) {
  for (int k : {1, 2, 3, 4, 10, 57, 200}) {
    for (bool upper : {true, false}) {
      const RankOne p = random_rank_one(k, 300 + k);
      const UpdateRun r = run_update(p, upper);
      ASSERT_EQ(r.status, 0) << k;
      ASSERT_TRUE(r.guards_intact) << k;
      EXPECT_TRUE(r.other_rows_zero) << k << (upper ? " upper" : " lower");
      // One root per interval, the last one within rho of the top pole.
      for (int j = 0; j < k; ++j) {
        EXPECT_GT(r.lambda[j], p.dl[j]) << k << " " << j;
        EXPECT_LE(r.lambda[j], j + 1 < k ? p.dl[j + 1] : p.dl[j] + p.rho) << k << " " << j;
      }
      EXPECT_LE(rank_one_residual(p, r), 4.0) << k;
      EXPECT_LE(orthogonality_ratio(k, r.v.data(), k), 4.0) << k;
    }
  }
}

TEST(SecularUpdate, OrderOneIsClosedForm) {
  const RankOne p{{0.25}, {-1.0}, 0.5};
  const UpdateRun r = run_update(p, true);
  ASSERT_EQ(r.status, 0);
  EXPECT_EQ(r.lambda[0], 0.75);
  EXPECT_EQ(r.v[0], 1.0);
}

// Flipping the sign of weights leaves the eigenvalues; the recomputed
// weights take the signs given on entry.
TEST(SecularUpdate, WeightSigns) {
  RankOne p = random_rank_one(12, 401);
  const UpdateRun a = run_update(p, true);
  for (int i = 0; i < 12; i += 3) p.w[i] = -p.w[i];
  p.w[5] = 0.0 * p.w[5] + (p.w[5] > 0 ? -1e-3 : 1e-3);  // change one weight's sign and size
  const UpdateRun b = run_update(p, true);
  ASSERT_EQ(a.status, 0);
  ASSERT_EQ(b.status, 0);
  for (int i = 0; i < 12; ++i) {
    EXPECT_EQ(std::signbit(b.w_out[i]), std::signbit(p.w[i])) << i;
  }
  RankOne q = random_rank_one(12, 401);
  for (int i = 0; i < 12; i += 2) q.w[i] = -q.w[i];
  const UpdateRun c = run_update(q, true);
  ASSERT_EQ(c.status, 0);
  for (int i = 0; i < 12; ++i) EXPECT_NEAR(c.lambda[i], a.lambda[i], 4 * kEps);
}

// Poles 1e-40 apart around 0: the three-pole steps run scaled and the roots
// stay inside their intervals, with orthonormal vectors.
TEST(SecularUpdate, TinyPoleGaps) {
  RankOne p{{-1.0, -0.5, 0.0, 1e-40, 2e-40, 3e-40, 0.5, 1.0}, {}, 0.7};
  p.w.assign(8, 1.0 / std::sqrt(8.0));
  const UpdateRun r = run_update(p, true);
  ASSERT_EQ(r.status, 0);
  for (int j = 0; j < 8; ++j) {
    EXPECT_GT(r.lambda[j], p.dl[j]) << j;
    EXPECT_LE(r.lambda[j], j + 1 < 8 ? p.dl[j + 1] : p.dl[j] + p.rho) << j;
  }
  EXPECT_LE(rank_one_residual(p, r), 4.0);
  EXPECT_LE(orthogonality_ratio(8, r.v.data(), 8), 4.0);
}

}  // namespace
}  // namespace tritest
