// The deflation of one divide-and-conquer merge against dlaed2 on crafted
// merges: random halves, clustered and equal values (rotation deflation),
// tiny z entries (z deflation), a negligible coupling (nothing survives)
// and mixtures; the number of survivors, the permutations, the column type
// counts and the packed vectors, with every array between guards.
#include "symeig/tridiag_dc_deflate.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "kernels/dc_column_type.h"
#include "support/lapack_tri_oracle.h"
#include "symeig/symeig_tuning.h"
#include "tri_test_support.h"

namespace tritest {
namespace {

constexpr double kTiny = 1e-20;

// One merge: the halves' values (each half in the order its permutation
// gives ascending values), their vector blocks on the diagonal of a k0 by
// k0 array (zero elsewhere), the coupling vector and rho.
struct Merge {
  std::string name;
  int k0 = 0, m1 = 0;
  std::vector<double> d, q, z;
  std::vector<int32_t> indxq;
  double rho = 0.0;
};

// Halves of orders m1 and k0 - m1 with the given values (stored in a
// shuffled order that indxq sorts), random vector blocks and a coupling
// vector of unit norm in each half.
Merge make_merge(std::string name, int m1, std::vector<double> upper, std::vector<double> lower,
                 double rho, uint64_t seed) {
  Merge g;
  g.name = std::move(name);
  g.m1 = m1;
  g.k0 = m1 + static_cast<int>(lower.size());
  g.rho = rho;
  std::mt19937_64 gen(seed);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  g.indxq.resize(g.k0);
  g.d.resize(g.k0);
  auto place = [&](const std::vector<double>& v, int offset) {
    std::vector<double> sorted = v;
    std::sort(sorted.begin(), sorted.end());
    std::vector<int32_t> slot(v.size());
    std::iota(slot.begin(), slot.end(), 0);
    std::shuffle(slot.begin(), slot.end(), gen);
    // Value of rank r goes to local slot slot[r]; indxq lists the slots by
    // rank.
    for (size_t r = 0; r < v.size(); ++r) {
      g.d[offset + slot[r]] = sorted[r];
      g.indxq[offset + r] = slot[r];
    }
  };
  place(upper, 0);
  place(lower, m1);
  g.q.assign(static_cast<size_t>(g.k0) * g.k0, 0.0);
  for (int j = 0; j < g.k0; ++j) {
    const int lo = j < m1 ? 0 : m1, hi = j < m1 ? m1 : g.k0;
    for (int i = lo; i < hi; ++i) g.q[i + static_cast<size_t>(j) * g.k0] = u(gen);
  }
  g.z.resize(g.k0);
  for (auto& v : g.z) v = u(gen);
  auto unit = [&](int lo, int hi) {
    double s = 0.0;
    for (int i = lo; i < hi; ++i) s += g.z[i] * g.z[i];
    for (int i = lo; i < hi; ++i) g.z[i] /= std::sqrt(s);
  };
  unit(0, m1);
  unit(m1, g.k0);
  return g;
}

std::vector<double> random_values(int n, uint64_t seed) {
  std::mt19937_64 gen(seed);
  std::uniform_real_distribution<double> u(-2.0, 2.0);
  std::vector<double> v(n);
  for (auto& x : v) x = u(gen);
  return v;
}

// Everything one deflation returns.
struct Deflated {
  int k = -1;
  double rho = 0.0;
  std::vector<double> d, q, z, dlamda, w, q2;
  std::vector<int32_t> indxq, indx, indxc, indxp, coltyp;
  bool guards_intact = true;
};

Deflated run_ours(const Merge& g) {
  const int k0 = g.k0;
  const size_t kk = static_cast<size_t>(k0) * k0;
  GuardedVec d(k0, 0.0), q(kk, 0.0), z(k0, 0.0), dlamda(k0, 0.0), w(k0, 0.0), q2(kk, 0.0);
  GuardedInt indxq(k0), indx(k0), indxc(k0), indxp(k0),
      coltyp(std::max(k0, rs::kDcColumnTypeCount));
  std::copy(g.d.begin(), g.d.end(), d.data());
  std::copy(g.q.begin(), g.q.end(), q.data());
  std::copy(g.z.begin(), g.z.end(), z.data());
  std::copy(g.indxq.begin(), g.indxq.end(), indxq.data());
  Deflated r;
  r.rho = g.rho;
  int32_t k = -1;
  rs::symeig_dc_deflate(k0, g.m1, &k, d.data(), q.data(), k0, indxq.data(), &r.rho, z.data(),
                        dlamda.data(), w.data(), q2.data(), indx.data(), indxc.data(), indxp.data(),
                        coltyp.data());
  r.k = k;
  r.d.assign(d.data(), d.data() + k0);
  r.q.assign(q.data(), q.data() + kk);
  r.dlamda.assign(dlamda.data(), dlamda.data() + k0);
  r.w.assign(w.data(), w.data() + k0);
  r.q2.assign(q2.data(), q2.data() + kk);
  r.indx.assign(indx.data(), indx.data() + k0);
  r.indxc.assign(indxc.data(), indxc.data() + k0);
  r.indxp.assign(indxp.data(), indxp.data() + k0);
  r.coltyp.assign(coltyp.data(), coltyp.data() + rs::kDcColumnTypeCount);
  r.guards_intact = d.guards_intact() && q.guards_intact() && z.guards_intact() &&
                    dlamda.guards_intact() && w.guards_intact() && q2.guards_intact() &&
                    indxq.guards_intact() && indx.guards_intact() && indxc.guards_intact() &&
                    indxp.guards_intact() && coltyp.guards_intact();
  return r;
}

Deflated run_oracle(const Merge& g) {
  const int k0 = g.k0;
  const size_t kk = static_cast<size_t>(k0) * k0;
  Deflated r;
  r.d = g.d;
  r.q = g.q;
  r.z = g.z;
  r.indxq = g.indxq;
  r.rho = g.rho;
  r.dlamda.assign(k0, 0.0);
  r.w.assign(k0, 0.0);
  r.q2.assign(kk, 0.0);
  r.indx.assign(k0, 0);
  r.indxc.assign(k0, 0);
  r.indxp.assign(k0, 0);
  std::vector<int> coltyp(std::max(k0, 4), 0), indx(k0), indxc(k0), indxp(k0);
  std::vector<int> indxq(g.indxq.begin(), g.indxq.end());
  int k = -1;
  EXPECT_EQ(oracle_dlaed2(k0, g.m1, &k, r.d.data(), r.q.data(), k0, indxq.data(), &r.rho,
                          r.z.data(), r.dlamda.data(), r.w.data(), r.q2.data(), indx.data(),
                          indxc.data(), indxp.data(), coltyp.data()),
            0);
  r.k = k;
  r.indx.assign(indx.begin(), indx.end());
  r.indxc.assign(indxc.begin(), indxc.end());
  r.indxp.assign(indxp.begin(), indxp.end());
  // The oracle counts types in the order upper only, both, lower only,
  // deflated; ours are indexed by DcColumnType.
  r.coltyp.assign(rs::kDcColumnTypeCount, 0);
  r.coltyp[rs::kDcColumnFirstBlock] = coltyp[0];
  r.coltyp[rs::kDcColumnBothBlocks] = coltyp[1];
  r.coltyp[rs::kDcColumnSecondBlock] = coltyp[2];
  r.coltyp[rs::kDcColumnDeflated] = coltyp[3];
  return r;
}

// |a - b| within a few rounding units of the scale.
void expect_close(const std::vector<double>& a, const std::vector<double>& b, size_t from,
                  size_t to, double scale, const char* what) {
  for (size_t i = from; i < to; ++i) {
    EXPECT_NEAR(a[i], b[i], 16 * kEps * scale) << what << "[" << i << "]";
  }
}

// Compares the two deflations of g and returns ours.
Deflated compare(const Merge& g) {
  SCOPED_TRACE(g.name);
  const Deflated ours = run_ours(g);
  const Deflated lap = run_oracle(g);
  EXPECT_TRUE(ours.guards_intact);
  const int k0 = g.k0, m1 = g.m1, m2 = k0 - m1;
  EXPECT_EQ(ours.k, lap.k);
  if (ours.k != lap.k) return ours;
  EXPECT_EQ(ours.rho, lap.rho);
  double dscale = 0.0;
  for (double v : g.d) dscale = std::max(dscale, std::fabs(v));
  double qscale = 0.0;
  for (double v : g.q) qscale = std::max(qscale, std::fabs(v));
  const int k = ours.k;
  if (k == 0) {
    // Only reordered: values and vectors are the same copies.
    EXPECT_EQ(ours.d, lap.d);
    EXPECT_EQ(ours.q, lap.q);
    return ours;
  }
  EXPECT_EQ(ours.indxp, lap.indxp);
  EXPECT_EQ(ours.indx, lap.indx);
  // indxc: the survivors' positions in dlamda (the oracle's slots beyond
  // k hold the deflated columns' positions as well).
  for (int i = 0; i < k; ++i) EXPECT_EQ(ours.indxc[i], lap.indxc[i]) << "indxc[" << i << "]";
  EXPECT_EQ(ours.coltyp, lap.coltyp);
  expect_close(ours.dlamda, lap.dlamda, 0, k, dscale, "dlamda");
  expect_close(ours.w, lap.w, 0, k, 1.0, "w");
  expect_close(ours.d, lap.d, k, k0, dscale, "deflated d");
  const size_t kk = static_cast<size_t>(k0);
  expect_close(ours.q, lap.q, kk * k, kk * k0, qscale, "deflated q");
  const int64_t c12 = ours.coltyp[rs::kDcColumnFirstBlock] + ours.coltyp[rs::kDcColumnBothBlocks];
  const int64_t c23 = ours.coltyp[rs::kDcColumnBothBlocks] + ours.coltyp[rs::kDcColumnSecondBlock];
  expect_close(ours.q2, lap.q2, 0, static_cast<size_t>(c12 * m1 + c23 * m2), qscale, "packed q2");
  return ours;
}

// The merge tree takes the smaller half first (m1 <= k0/2), as the oracle
// requires.
TEST(SymeigDcDeflate, RandomHalvesMatchDlaed2) {
  uint64_t seed = 100;
  for (int m1 : {1, 2, 5, 12, 25}) {
    for (int m2 : {1, 3, 13, 26}) {
      if (m1 > m2) continue;
      for (double rho : {0.7, -1.3, 1e-3}) {
        compare(make_merge("random " + std::to_string(m1) + "+" + std::to_string(m2), m1,
                           random_values(m1, seed), random_values(m2, seed + 1), rho, seed + 2));
        seed += 3;
      }
    }
  }
}

// Values of the two halves that agree to far below the tolerance, and some
// that agree exactly: pairs fold by rotations, also across the halves (the
// mixed column type).
TEST(SymeigDcDeflate, ClusteredAndEqualValuesMatchDlaed2) {
  for (int m : {4, 11, 20}) {
    std::vector<double> upper = random_values(m, 7 + m), lower = upper;
    for (size_t i = 0; i < lower.size(); ++i) {
      if (i % 3 == 1) lower[i] = upper[i] * (1.0 + 1e-18);  // rounds to itself or a neighbour
      if (i % 3 == 2) lower[i] = upper[i] + 0.25;           // well apart
    }
    const Deflated across =
        compare(make_merge("equal across " + std::to_string(m), m, upper, lower, 0.9, 31 + m));
    EXPECT_GT(across.coltyp[rs::kDcColumnBothBlocks], 0);
    // A cluster inside each half, distinct in the last few units.
    std::vector<double> cu(m), cl(m + 1);
    for (int i = 0; i < m; ++i) cu[i] = 1.0 + i * 1e-17;
    for (int i = 0; i <= m; ++i) cl[i] = 1.0 + (i + 0.5) * 1e-17;
    const Deflated cluster =
        compare(make_merge("cluster " + std::to_string(m), m, cu, cl, -0.6, 51 + m));
    EXPECT_GT(cluster.coltyp[rs::kDcColumnDeflated], m / 2);
  }
  // Every value equal.
  const Deflated all = compare(make_merge("all equal", 6, std::vector<double>(6, 0.5),
                                          std::vector<double>(7, 0.5), 1.1, 77));
  EXPECT_EQ(all.k, 1);
}

// z entries far below the tolerance deflate as they are; between the
// deflated ones the survivors still pair up or stay.
TEST(SymeigDcDeflate, TinyZEntriesMatchDlaed2) {
  for (int m : {3, 9, 25}) {
    Merge g = make_merge("tiny z " + std::to_string(m), m, random_values(m, 200 + m),
                         random_values(m + 2, 300 + m), 0.8, 400 + m);
    for (int i = 0; i < g.k0; ++i) {
      if (i % 4 == 1) g.z[i] *= kTiny;
    }
    EXPECT_GE(compare(g).coltyp[rs::kDcColumnDeflated], g.k0 / 4);
    // All but one z entry tiny.
    Merge h = g;
    h.name += " all but one";
    for (int i = 1; i < h.k0; ++i) h.z[i] *= kTiny;
    EXPECT_EQ(compare(h).k, 1);
  }
}

// rho*max|z| below the tolerance: nothing survives, the block is only put
// into ascending order.
TEST(SymeigDcDeflate, NegligibleCouplingOnlyReorders) {
  for (int m : {1, 4, 17}) {
    const Merge g = make_merge("negligible " + std::to_string(m), m, random_values(m, 500 + m),
                               random_values(m + 1, 600 + m), 1e-30, 700 + m);
    compare(g);
    const Deflated ours = run_ours(g);
    EXPECT_EQ(ours.k, 0);
    for (int i = 1; i < g.k0; ++i) EXPECT_LE(ours.d[i - 1], ours.d[i]);
  }
}

// The z test at its tolerance, kDcDeflationEps times the largest |d| and
// |z| (the oracle's own tolerance is larger, so this side is ours alone):
// an entry just below it deflates, one just above it survives.  The values
// lie a unit apart and the other z entries are even, so that the closeness
// test cannot fold the small entry into a neighbour.
TEST(SymeigDcDeflate, ZDeflatesAtTheStatedTolerance) {
  for (double f : {0.9, 1.1}) {
    Merge g = make_merge("z at tolerance", 5, {0, 2, 4, 6, 8}, {1, 3, 5, 7, 9, 11}, 1.0, 3);
    for (int i = 0; i < g.k0; ++i) {
      const double h = i < g.m1 ? 1.0 / std::sqrt(g.m1) : 1.0 / std::sqrt(g.k0 - g.m1);
      g.z[i] = i % 2 ? -h : h;
    }
    const double rho = std::fabs(2.0 * g.rho);
    double dmax = 0.0, zmax = 0.0;
    for (double v : g.d) dmax = std::max(dmax, std::fabs(v));
    for (int i = 0; i < g.k0; ++i) {
      if (i != 2) zmax = std::max(zmax, std::fabs(g.z[i] * rs::kDcInvSqrt2));
    }
    const double tol = rs::kDcDeflationEps * std::max(dmax, zmax);
    g.z[2] = f * tol / (rho * rs::kDcInvSqrt2);
    const Deflated r = run_ours(g);
    EXPECT_EQ(r.coltyp[rs::kDcColumnDeflated], f < 1.0 ? 1 : 0) << f;
    EXPECT_EQ(r.k, f < 1.0 ? g.k0 - 1 : g.k0) << f;
  }
}

// Tiny z, clusters and rotations in one merge, with a negative rho.
TEST(SymeigDcDeflate, MixtureMatchesDlaed2) {
  std::vector<double> upper = random_values(15, 900), lower = random_values(16, 901);
  for (int i = 0; i < 5; ++i) lower[i] = upper[i];
  Merge g = make_merge("mixture", 15, upper, lower, -0.4, 902);
  for (int i = 0; i < g.k0; i += 5) g.z[i] *= kTiny;
  compare(g);
}

}  // namespace
}  // namespace tritest
