// One divide-and-conquer merge: svd_dc_deflate against dlasd2 on crafted
// merges (survivor count, column types, poles, z, permutations and the
// vector copies), the hand cases of the deflation rules, and deflation with
// svd_dc_secular_update together: the merged vectors and values reproduce
// the assembled matrix and stay orthogonal.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "common/status.h"
#include "support/lapack_svd_dc_oracle.h"
#include "svd/svd_bidiag_qr.h"
#include "svd/svd_dc_deflate.h"
#include "svd/svd_dc_secular_update.h"
#include "svd/svd_tuning.h"
#include "svd_test_support.h"

namespace svdtest {
namespace {

// A merge as the deflation sees it: the two blocks' values (ascending), the
// coupling entries and the columns of VT that build z; U and VT are filled
// with random entries elsewhere so that every copy and rotation shows.
struct Merge {
  std::string name;
  int nl, nr, sqre;
  std::vector<double> dl, dr;
  double alpha, beta;
  std::vector<double> vl;  // VT(i, nl), i = 0..nl
  std::vector<double> vr;  // VT(nl+1+i, nl+1), i = 0..nr+sqre-1
  int n() const { return nl + nr + 1; }
  int m() const { return nl + nr + 1 + sqre; }
};

struct DeflateState {
  int k = 0;
  std::vector<double> d, z, dsigma;
  rstest::Mat u, vt, u2, vt2;
  std::vector<int> idxp, idx, idxc, idxq, coltyp;
};

DeflateState initial_state(const Merge& g) {
  const int n = g.n(), m = g.m();
  DeflateState s;
  s.d.assign(static_cast<size_t>(n), 0.0);
  for (int i = 0; i < g.nl; ++i) s.d[static_cast<size_t>(i)] = g.dl[static_cast<size_t>(i)];
  for (int i = 0; i < g.nr; ++i)
    s.d[static_cast<size_t>(g.nl + 1 + i)] = g.dr[static_cast<size_t>(i)];
  s.z.assign(static_cast<size_t>(m), 0.0);
  s.dsigma.assign(static_cast<size_t>(n), 0.0);
  s.u = rstest::random_matrix(n, n, 7);
  s.vt = rstest::random_matrix(m, m, 8);
  for (int i = 0; i <= g.nl; ++i) s.vt(i, g.nl) = g.vl[static_cast<size_t>(i)];
  for (int i = 0; i < g.nr + g.sqre; ++i)
    s.vt(g.nl + 1 + i, g.nl + 1) = g.vr[static_cast<size_t>(i)];
  s.u2 = rstest::Mat(n, n);
  s.vt2 = rstest::Mat(m, m);
  s.idxp.assign(static_cast<size_t>(n), 0);
  s.idx.assign(static_cast<size_t>(n), 0);
  s.idxc.assign(static_cast<size_t>(n), 0);
  s.coltyp.assign(static_cast<size_t>(std::max(n, 4)), 0);
  s.idxq.assign(static_cast<size_t>(n), 0);
  for (int i = 0; i < g.nl; ++i) s.idxq[static_cast<size_t>(i)] = i;
  for (int i = 0; i < g.nr; ++i) s.idxq[static_cast<size_t>(g.nl + 1 + i)] = i;
  return s;
}

DeflateState run_ours(const Merge& g) {
  DeflateState s = initial_state(g);
  rs::svd_dc_deflate(g.nl, g.nr, g.sqre, &s.k, s.d.data(), s.z.data(), g.alpha, g.beta, s.u.data(),
                     s.u.ld, s.vt.data(), s.vt.ld, s.dsigma.data(), s.u2.data(), s.u2.ld,
                     s.vt2.data(), s.vt2.ld, s.idxp.data(), s.idx.data(), s.idxc.data(),
                     s.idxq.data(), s.coltyp.data());
  return s;
}

DeflateState run_oracle(const Merge& g) {
  DeflateState s = initial_state(g);
  EXPECT_EQ(svddcoracle::lasd2(g.nl, g.nr, g.sqre, &s.k, s.d.data(), s.z.data(), g.alpha, g.beta,
                               s.u.data(), s.u.ld, s.vt.data(), s.vt.ld, s.dsigma.data(),
                               s.u2.data(), s.u2.ld, s.vt2.data(), s.vt2.ld, s.idxp.data(),
                               s.idx.data(), s.idxc.data(), s.idxq.data(), s.coltyp.data()),
            0);
  return s;
}

double tol_of(const Merge& g) {
  double dmax = 0.0;
  for (double v : g.dl) dmax = std::max(dmax, std::fabs(v));
  for (double v : g.dr) dmax = std::max(dmax, std::fabs(v));
  return rs::kBidiagDcDeflateFactor *
         std::fmax(std::fmax(std::fabs(g.alpha), std::fabs(g.beta)), dmax);
}

std::vector<double> ramp(int len, double lo, double hi) {
  std::vector<double> v;
  for (int i = 0; i < len; ++i) v.push_back(lo + (hi - lo) * (i + 1) / (len + 1));
  return v;
}

std::vector<double> weights(int len, double base) {
  std::vector<double> v;
  for (int i = 0; i < len; ++i) v.push_back(base * (0.5 + 0.37 * ((i * 7) % 5)) * (i % 2 ? -1 : 1));
  return v;
}

Merge plain(const std::string& name, int nl, int nr, int sqre) {
  return Merge{name,
               nl,
               nr,
               sqre,
               ramp(nl, 0.05, 0.9),
               ramp(nr, 0.07, 0.95),
               0.8,
               0.6,
               weights(nl + 1, 0.4),
               weights(nr + sqre, 0.3)};
}

// Merges whose outcome does not depend on the deflation tolerance (every
// z entry either exactly zero or far above it, every pair of values either
// exactly equal or far apart), so that dlasd2 with its own tolerance must
// agree in every count, index and copy.
std::vector<Merge> oracle_merges() {
  std::vector<Merge> out;
  for (int sqre : {0, 1}) {
    const std::string tag = "_sqre" + std::to_string(sqre);
    out.push_back(plain("none" + tag, 4, 3, sqre));
    out.push_back(plain("small" + tag, 1, 1, sqre));
    Merge zd = plain("zdefl" + tag, 5, 4, sqre);
    zd.vl[1] = 0.0;
    zd.vl[4] = 0.0;
    zd.vr[2] = 0.0;
    out.push_back(zd);
    Merge cross = plain("cross" + tag, 3, 2, sqre);
    cross.dl = {0.1, 0.4, 0.7};
    cross.dr = {0.4, 0.9};
    out.push_back(cross);
    Merge same = plain("same" + tag, 3, 3, sqre);
    same.dl = {0.2, 0.5, 0.5};
    same.dr = {0.1, 0.3, 0.8};
    out.push_back(same);
    Merge many = plain("manyequal" + tag, 4, 4, sqre);
    many.dl = {0.3, 0.3, 0.6, 0.6};
    many.dr = {0.3, 0.6, 0.6, 0.9};
    many.vl[2] = 0.0;
    out.push_back(many);
    Merge first_z = plain("firstzero" + tag, 3, 3, sqre);
    first_z.vl[0] = 0.0;
    first_z.vl[1] = 0.0;
    first_z.vr[0] = 0.0;
    out.push_back(first_z);
  }
  return out;
}

TEST(SvdDcDeflate, AgreesWithDlasd2) {
  for (const Merge& g : oracle_merges()) {
    SCOPED_TRACE(g.name);
    const DeflateState a = run_ours(g);
    const DeflateState b = run_oracle(g);
    const int n = g.n(), m = g.m();
    ASSERT_EQ(a.k, b.k);
    for (int t = 0; t < 4; ++t)
      EXPECT_EQ(a.coltyp[static_cast<size_t>(t)], b.coltyp[static_cast<size_t>(t)]);
    for (int i = 1; i < n; ++i) {
      const size_t ii = static_cast<size_t>(i);
      EXPECT_EQ(a.idx[ii], b.idx[ii]) << i;
      EXPECT_EQ(a.idxp[ii], b.idxp[ii]) << i;
      EXPECT_EQ(a.idxc[ii], b.idxc[ii]) << i;
    }
    const double tiny = 4 * kEps;
    for (int i = 0; i < a.k; ++i) {
      const size_t ii = static_cast<size_t>(i);
      EXPECT_EQ(a.dsigma[ii], b.dsigma[ii]) << i;
      EXPECT_NEAR(a.z[ii], b.z[ii], tiny) << i;
    }
    for (int i = a.k; i < n; ++i)
      EXPECT_EQ(a.d[static_cast<size_t>(i)], b.d[static_cast<size_t>(i)]) << i;
    for (int j = 0; j < a.k; ++j) {
      for (int i = 0; i < n; ++i) EXPECT_NEAR(a.u2(i, j), b.u2(i, j), tiny);
      for (int i = 0; i < m; ++i) EXPECT_NEAR(a.vt2(j, i), b.vt2(j, i), tiny);
    }
    for (int j = a.k; j < n; ++j) {
      for (int i = 0; i < n; ++i) EXPECT_NEAR(a.u(i, j), b.u(i, j), tiny);
      for (int i = 0; i < m; ++i) EXPECT_NEAR(a.vt(j, i), b.vt(j, i), tiny);
    }
    if (g.sqre == 1) {
      for (int i = 0; i < m; ++i) {
        EXPECT_NEAR(a.vt(m - 1, i), b.vt(m - 1, i), tiny);
        EXPECT_NEAR(a.vt2(m - 1, i), b.vt2(m - 1, i), tiny);
      }
    }
  }
}

// alpha = beta = 0: every direction deflates, the values leave in
// decreasing order and z[0] is the tolerance.
TEST(SvdDcDeflate, EverythingDeflates) {
  for (int sqre : {0, 1}) {
    Merge g = plain("all", 3, 4, sqre);
    g.alpha = 0.0;
    g.beta = 0.0;
    const DeflateState a = run_ours(g);
    EXPECT_EQ(a.k, 1);
    EXPECT_EQ(a.coltyp[0], 0);
    EXPECT_EQ(a.coltyp[1], 0);
    EXPECT_EQ(a.coltyp[2], 0);
    EXPECT_EQ(a.coltyp[3], g.n() - 1);
    EXPECT_EQ(a.z[0], tol_of(g));
    for (int i = 2; i < g.n(); ++i)
      EXPECT_GE(a.d[static_cast<size_t>(i - 1)], a.d[static_cast<size_t>(i)]);
    const DeflateState b = run_oracle(g);
    EXPECT_EQ(b.k, 1);
    for (int i = 1; i < g.n(); ++i)
      EXPECT_EQ(a.d[static_cast<size_t>(i)], b.d[static_cast<size_t>(i)]);
  }
}

// A z entry exactly at the tolerance deflates; one unit above survives.
TEST(SvdDcDeflate, ZAtTheToleranceDeflates) {
  Merge g = plain("attol", 3, 3, 0);
  g.alpha = 1.0;
  const double tol = tol_of(g);
  for (const double v : {tol, std::nextafter(tol, 1.0)}) {
    Merge h = g;
    h.vl[1] = v;  // z of the left block's second value = alpha * v
    const DeflateState a = run_ours(h);
    const bool deflated = v <= tol;
    EXPECT_EQ(a.k, deflated ? h.n() - 1 : h.n());
    EXPECT_EQ(a.coltyp[3], deflated ? 1 : 0);
  }
}

// Values closer than the tolerance: a chain d, d + 0.6 tol, d + 1.2 tol
// deflates twice; with a z-deflated value between the first two, those
// take the value d and the third value no longer deflates against them.
TEST(SvdDcDeflate, ChainsWithinTheTolerance) {
  Merge g = plain("chain", 4, 3, 0);
  const double tol = tol_of(g);
  const double d0 = 0.5;
  g.dl = {0.1, d0, d0 + 0.6 * tol, 0.8};
  g.dr = {d0 + 1.2 * tol, 0.6, 0.9};
  const DeflateState a = run_ours(g);
  EXPECT_EQ(a.k, g.n() - 2);
  EXPECT_EQ(a.coltyp[3], 2);

  Merge h = g;
  h.dl = {0.1, d0, d0 + 0.3 * tol, d0 + 0.6 * tol};
  h.dr = {d0 + 1.2 * tol, 0.6, 0.9};
  h.vl[2] = 0.0;  // the value d0 + 0.3 tol (left position 2) has z = 0
  const DeflateState b = run_ours(h);
  EXPECT_EQ(b.k, h.n() - 2);  // the z-deflated value and d0 deflate
  EXPECT_EQ(b.coltyp[3], 2);
  int at_d0 = 0;
  for (int i = b.k; i < h.n(); ++i) at_d0 += b.d[static_cast<size_t>(i)] == d0;
  EXPECT_EQ(at_d0, 2);
  bool pole_d0 = false, pole_last = false;
  for (int i = 1; i < b.k; ++i) {
    pole_d0 = pole_d0 || b.dsigma[static_cast<size_t>(i)] == d0;
    pole_last = pole_last || b.dsigma[static_cast<size_t>(i)] == d0 + 1.2 * tol;
  }
  EXPECT_TRUE(pole_d0);
  EXPECT_TRUE(pole_last);
}

// Equal values from the two blocks: the lower position deflates and the
// survivor becomes mixed; from one block the survivor keeps its type.
TEST(SvdDcDeflate, EqualValuesRotate) {
  Merge cross = plain("cross", 3, 2, 0);
  cross.dl = {0.1, 0.4, 0.7};
  cross.dr = {0.4, 0.9};
  const DeflateState a = run_ours(cross);
  EXPECT_EQ(a.k, 5);
  EXPECT_EQ(a.coltyp[0], 2);
  EXPECT_EQ(a.coltyp[1], 1);
  EXPECT_EQ(a.coltyp[2], 1);
  EXPECT_EQ(a.coltyp[3], 1);

  Merge same = plain("same", 3, 2, 0);
  same.dl = {0.1, 0.4, 0.4};
  same.dr = {0.2, 0.9};
  const DeflateState b = run_ours(same);
  EXPECT_EQ(b.k, 5);
  EXPECT_EQ(b.coltyp[0], 2);
  EXPECT_EQ(b.coltyp[1], 2);
  EXPECT_EQ(b.coltyp[2], 0);
  EXPECT_EQ(b.coltyp[3], 1);
}

// sqre = 1 with both parts of z[0] zero: no rotation (c = 1, s = 0), z[0]
// = tol, VT's last row zero up to column nl and unchanged after it.
TEST(SvdDcDeflate, ExtraColumnWithoutWeight) {
  Merge g = plain("extra", 3, 3, 1);
  g.vl[3] = 0.0;  // VT(nl, nl): z1 = 0
  g.vr[3] = 0.0;  // VT(m-1, nl+1): z[m-1] = 0
  const DeflateState before = initial_state(g);
  const DeflateState a = run_ours(g);
  const int m = g.m();
  EXPECT_EQ(a.z[0], tol_of(g));
  for (int i = 0; i <= g.nl; ++i) EXPECT_EQ(std::fabs(a.vt(m - 1, i)), 0.0);
  for (int i = g.nl + 1; i < m; ++i) {
    EXPECT_EQ(a.vt(m - 1, i), before.vt(m - 1, i));
    EXPECT_EQ(a.vt2(m - 1, i), before.vt(m - 1, i));
  }
}

// The smallest pole is raised to half the tolerance when below it.
TEST(SvdDcDeflate, TinyFirstPoleRaised) {
  Merge g = plain("tinypole", 3, 3, 0);
  const double tol = tol_of(g);
  g.dl = {0.1 * tol, 0.3, 0.6};
  const DeflateState a = run_ours(g);
  EXPECT_EQ(a.dsigma[0], 0.0);
  EXPECT_EQ(a.dsigma[1], 0.5 * tol);
}

// ---- deflation and secular update together -----------------------------------

struct Block {
  std::vector<double> d;
  rstest::Mat u, vt;
};

// The singular value decomposition of an nb by nb+sq upper bidiagonal.
Block solve_block(const Bidiag& b, int sq) {
  const int nb = b.n();
  Block r{b.d, identity(nb), identity(nb + sq)};
  std::vector<double> e = b.e, work(4 * static_cast<size_t>(nb));
  EXPECT_EQ(rs::svd_bidiag_qr(sq, nb, nb + sq, nb, r.d.data(), e.data(), r.vt.data(), r.vt.ld,
                              r.u.data(), r.u.ld, work.data()),
            0);
  return r;
}

struct Assembled {
  std::string name;
  Bidiag left, right;  // left nl by nl+1, right nr by nr+sqre
  int sqre;
  double alpha, beta;
};

// The merged matrix is n by m: the left block in rows 0..nl-1 and columns
// 0..nl, the coupling row (alpha at column nl, beta at nl+1), the right
// block in rows nl+1..n-1 and columns nl+1..m-1.
void check_merge(const Assembled& c) {
  SCOPED_TRACE(c.name);
  const int nl = c.left.n(), nr = c.right.n(), sqre = c.sqre;
  const int n = nl + nr + 1, m = n + sqre;
  rstest::Mat a(n, m);
  for (int i = 0; i < nl; ++i) {
    a(i, i) = c.left.d[static_cast<size_t>(i)];
    a(i, i + 1) = c.left.e[static_cast<size_t>(i)];
  }
  a(nl, nl) = c.alpha;
  a(nl, nl + 1) = c.beta;
  for (int i = 0; i < nr; ++i) {
    a(nl + 1 + i, nl + 1 + i) = c.right.d[static_cast<size_t>(i)];
    if (i + 1 < nr + sqre) a(nl + 1 + i, nl + 2 + i) = c.right.e[static_cast<size_t>(i)];
  }

  const Block bl = solve_block(c.left, 1);
  const Block br = solve_block(c.right, sqre);
  std::vector<double> d(static_cast<size_t>(n), 0.0), z(static_cast<size_t>(m)),
      dsigma(static_cast<size_t>(n)), q(static_cast<size_t>(n) * n);
  rstest::Mat u(n, n), vt(m, m), u2(n, n), vt2(m, m);
  for (int j = 0; j < nl; ++j) {
    d[static_cast<size_t>(j)] = bl.d[static_cast<size_t>(j)];
    for (int i = 0; i < nl; ++i) u(i, j) = bl.u(i, j);
  }
  for (int j = 0; j <= nl; ++j)
    for (int i = 0; i <= nl; ++i) vt(i, j) = bl.vt(i, j);
  for (int j = 0; j < nr; ++j) {
    d[static_cast<size_t>(nl + 1 + j)] = br.d[static_cast<size_t>(j)];
    for (int i = 0; i < nr; ++i) u(nl + 1 + i, nl + 1 + j) = br.u(i, j);
  }
  for (int j = 0; j < nr + sqre; ++j)
    for (int i = 0; i < nr + sqre; ++i) vt(nl + 1 + i, nl + 1 + j) = br.vt(i, j);
  std::vector<int> idxq(static_cast<size_t>(n)), iw(4 * static_cast<size_t>(n));
  for (int j = 0; j < nl; ++j) idxq[static_cast<size_t>(j)] = j;
  for (int j = 0; j < nr; ++j) idxq[static_cast<size_t>(nl + 1 + j)] = j;

  int k = 0;
  int* idx = iw.data();
  int* idxc = idx + n;
  int* coltyp = idx + 2 * n;
  int* idxp = idx + 3 * n;
  rs::svd_dc_deflate(nl, nr, sqre, &k, d.data(), z.data(), c.alpha, c.beta, u.data(), u.ld,
                     vt.data(), vt.ld, dsigma.data(), u2.data(), n, vt2.data(), m, idxp, idx, idxc,
                     idxq.data(), coltyp);
  ASSERT_EQ(rs::svd_dc_secular_update(nl, nr, sqre, k, d.data(), q.data(), dsigma.data(), u.data(),
                                      u.ld, u2.data(), n, vt.data(), vt.ld, vt2.data(), m, idxc,
                                      coltyp, z.data()),
            rs::kStatusOk);
  for (int i = 1; i < k; ++i) EXPECT_LE(d[static_cast<size_t>(i - 1)], d[static_cast<size_t>(i)]);
  for (double v : d) EXPECT_GE(v, 0.0);

  // A = U(:, 0:n) diag(d) VT(0:n, :)
  rstest::Mat vtn(n, m);
  for (int j = 0; j < m; ++j)
    for (int i = 0; i < n; ++i) vtn(i, j) = vt(i, j);
  EXPECT_LE(residual_ratio(a, u, d.data(), vtn), 16.0);
  EXPECT_LE(orthogonality_ratio(u), 16.0);
  EXPECT_LE(row_orthogonality_ratio(vt), 16.0);
}

TEST(SvdDcMerge, ReproducesTheAssembledMatrix) {
  std::vector<Assembled> cases;
  for (int sqre : {0, 1}) {
    const std::string tag = "_sqre" + std::to_string(sqre);
    cases.push_back(
        {"random" + tag, random_bidiag(6, 1, 1), random_bidiag(5, 2, sqre), sqre, 0.7, -0.4});
    cases.push_back(
        {"tiny" + tag, random_bidiag(1, 3, 1), random_bidiag(1, 4, sqre), sqre, 0.3, 0.9});
    cases.push_back(
        {"k1" + tag, random_bidiag(1, 5, 1), random_bidiag(1, 6, sqre), sqre, 0.0, 0.0});
    cases.push_back(
        {"k2" + tag, random_bidiag(1, 5, 1), random_bidiag(1, 6, sqre), sqre, 0.5, 0.0});
    cases.push_back(
        {"nocouple" + tag, random_bidiag(5, 7, 1), random_bidiag(4, 8, sqre), sqre, 0.0, 0.0});
    cases.push_back(
        {"onlyalpha" + tag, random_bidiag(5, 9, 1), random_bidiag(4, 10, sqre), sqre, 0.5, 0.0});
    cases.push_back(
        {"onlybeta" + tag, random_bidiag(5, 11, 1), random_bidiag(4, 12, sqre), sqre, 0.0, 0.5});
    cases.push_back({"graded" + tag, graded_bidiag(8, 0.3, 13, 1), graded_bidiag(7, 0.3, 14, sqre),
                     sqre, 1e-3, 1e-4});
    cases.push_back({"clustered" + tag, clustered_bidiag(8, 15, 1), clustered_bidiag(9, 16, sqre),
                     sqre, 1.0, 1e-9});
    // The same block twice: every value appears in both halves.
    cases.push_back(
        {"twins" + tag, diagonal_bidiag(6, 17, 1), diagonal_bidiag(6, 17, sqre), sqre, 0.4, 0.4});
  }
  // Only the left block's coupling column and the coupling row survive.
  Assembled one{"leftonly", random_bidiag(4, 21, 1), diagonal_bidiag(3, 22, 0), 0, 0.6, 0.0};
  cases.push_back(one);
  for (const Assembled& c : cases) check_merge(c);
}

}  // namespace
}  // namespace svdtest
