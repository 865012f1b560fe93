// Multishift QR, its sweep and its deflation window: Schur residuals and
// orthogonality against dhseqr on random, graded and clustered matrices
// around and well above the crossovers, the parameter rules, the sweep's
// similarity and restored Hessenberg form, the deflation window against
// dlaqr3 on crafted windows, blocks of order 2 or less never swept, the
// iteration limit, and the driver against dgeev around the crossovers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "common/blas.h"
#include "common/constants.h"
#include "common/status.h"
#include "geneig/geneig_deflation_window.h"
#include "geneig/geneig_driver.h"
#include "geneig/geneig_hessenberg.h"
#include "geneig/geneig_schur_double_shift.h"
#include "geneig/geneig_schur_multishift.h"
#include "geneig/geneig_schur_reorder.h"
#include "geneig/geneig_schur_sweep.h"
#include "geneig/geneig_tuning.h"
#include "support/general_matrices.h"
#include "support/lapack_geneig2_oracle.h"
#include "support/lapack_geneig_oracle.h"
#include "support/matrices.h"

namespace {

using geneigtest::at;
using geneigtest::Dense;
using geneigtest::hessenberg_of;
constexpr double kEps = std::numeric_limits<double>::epsilon();
const double kGuard = rs::from_bits(0x7FF8DEADBEEF0021ull);
using rstest::same_bits;

Dense identity(int n) {
  Dense z(static_cast<size_t>(n) * n, 0.0);
  for (int i = 0; i < n; ++i) at(z, n, i, i) = 1.0;
  return z;
}

// Clustered eigenvalues: a triangular matrix with diagonal entries in a few
// tight clusters (and random 2 by 2 rotations for pairs), hidden by an
// orthogonal similarity.
Dense clustered(int n, uint64_t seed) {
  Dense a = geneigtest::random_dense(n, seed);
  for (int j = 0; j < n; ++j)
    for (int i = j + 1; i < n; ++i) at(a, n, i, j) = 0;
  for (int i = 0; i < n; ++i) at(a, n, i, i) = 1.0 + (i % 4) + 1e-9 * i;
  for (int i = 0; i + 1 < n; i += 7)
    at(a, n, i + 1, i) = -0.5, at(a, n, i + 1, i + 1) = at(a, n, i, i);
  return geneigtest::orthogonal_similarity(a, n, seed + 1);
}

// || Z T Z' - H ||_F / (n eps ||H||_F) and || Z'Z - I ||_F / (n eps), with
// T's entries below the first subdiagonal taken as zero.
struct SchurError {
  double residual, orthogonality;
};
SchurError schur_error(int n, const Dense& h, Dense t, const Dense& z) {
  for (int j = 0; j < n; ++j)
    for (int i = j + 2; i < n; ++i) at(t, n, i, j) = 0;
  Dense zt(static_cast<size_t>(n) * n), r = h, o = identity(n);
  // ZT := Z T ; R := ZT Z' - H ; O := Z' Z - I
  rs::blas::dgemm('N', 'N', n, n, n, 1.0, z.data(), n, t.data(), n, 0.0, zt.data(), n);
  rs::blas::dgemm('N', 'T', n, n, n, 1.0, zt.data(), n, z.data(), n, -1.0, r.data(), n);
  rs::blas::dgemm('T', 'N', n, n, n, 1.0, z.data(), n, z.data(), n, -1.0, o.data(), n);
  return {geneigtest::frobenius(n, r.data(), n) /
              (n * kEps * std::max(geneigtest::frobenius(n, h.data(), n), 1e-300)),
          geneigtest::frobenius(n, o.data(), n) / (n * kEps)};
}

// Quasi-triangular above the second subdiagonal, standardised 2 by 2
// blocks, eigenvalues matching the blocks.
void expect_schur_structure(int n, const Dense& t, const std::vector<double>& wr,
                            const std::vector<double>& wi, int lo = 0, int hi = -1) {
  if (hi < 0) hi = n;
  for (int k = lo; k < hi; ++k) {
    if (k + 1 < hi && at(t, n, k + 1, k) != 0) {
      ASSERT_EQ(at(t, n, k, k), at(t, n, k + 1, k + 1)) << k;
      ASSERT_LT(at(t, n, k, k + 1) * at(t, n, k + 1, k), 0.0) << k;
      if (k + 2 < hi) {
        ASSERT_EQ(at(t, n, k + 2, k + 1), 0.0) << k;
      }
      EXPECT_EQ(wr[k], at(t, n, k, k));
      EXPECT_GT(wi[k], 0.0);
      EXPECT_EQ(wi[k + 1], -wi[k]);
      ++k;
    } else {
      EXPECT_EQ(wr[k], at(t, n, k, k)) << k;
      EXPECT_EQ(wi[k], 0.0) << k;
    }
  }
}

std::vector<double> multishift_work(int n) {
  return std::vector<double>(static_cast<size_t>(rs::geneig_schur_multishift_work(n)), kGuard);
}

// ---- parameters -------------------------------------------------------------

TEST(GeneigMultishiftParams, ShiftAndWindowRules) {
  struct Row {
    int n, nh, ns_rec, nw_rec, nsr, kacc22;
  };
  const Row rows[] = {
      {200, 29, 2, 2, 2, 0},      {200, 30, 4, 4, 4, 0},          {200, 59, 4, 4, 4, 0},
      {200, 60, 10, 10, 10, 2},   {200, 149, 10, 10, 10, 2},      {200, 150, 20, 20, 22 - 2, 2},
      {400, 400, 46, 46, 44, 2},  {600, 500, 54, 54, 54, 2},      {600, 501, 54, 81, 54, 2},
      {700, 589, 64, 96, 64, 2},  {700, 590, 64, 96, 64, 2},      {2999, 100, 10, 10, 10, 2},
      {3000, 100, 10, 10, 10, 0}, {3000, 3000, 128, 192, 128, 2}, {7000, 6000, 256, 384, 256, 2},
      {100, 100, 10, 10, 10, 2},  {76, 76, 10, 10, 8, 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << "n " << r.n << " nh " << r.nh);
    const rs::GeneigMultishiftParams p = rs::geneig_multishift_params(r.n, r.nh);
    EXPECT_EQ(p.ns_rec, r.ns_rec);
    EXPECT_EQ(p.nw_rec, r.nw_rec);
    EXPECT_EQ(p.nsr, r.nsr);
    EXPECT_EQ(p.kacc22, r.kacc22);
    EXPECT_EQ(p.nwmax, (r.n - 1) / 3);
    EXPECT_EQ(p.nsmax, ((r.n + 6) / 9) / 2 * 2);
    EXPECT_EQ(p.itmax, 30 * std::max(10, r.nh));
  }
}

// ---- multishift QR ----------------------------------------------------------

TEST(GeneigSchurMultishift, SchurFormAgainstDhseqr) {
  struct Case {
    const char* name;
    int n;
    Dense a;
  };
  const Case cases[] = {
      {"random 100", 100, geneigtest::random_dense(100, 1)},
      {"graded 160", 160, geneigtest::graded(160, 8, 2)},
      {"clustered 200", 200, clustered(200, 3)},
      {"random 320", 320, geneigtest::random_dense(320, 4)},
      {"grcar 250", 250, geneigtest::grcar(250, 3)},
      {"random 620", 620, geneigtest::random_dense(620, 5)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int n = c.n;
    const Dense h = hessenberg_of(n, c.a);
    Dense t = h, z = identity(n);
    std::vector<double> wr(n), wi(n), work = multishift_work(n);
    int32_t info = -1;
    rs::geneig_schur_multishift(1, n, 0, n, t.data(), n, wr.data(), wi.data(), z.data(), n,
                                work.data(), &info);
    ASSERT_EQ(info, 0);
    expect_schur_structure(n, t, wr, wi);
    const SchurError e = schur_error(n, h, t, z);

    Dense tl = h, zl(static_cast<size_t>(n) * n);
    std::vector<double> wrl(n), wil(n);
    ASSERT_EQ(geneigtest::lapack::hseqr('S', 'I', n, 1, n, tl.data(), n, wrl.data(), wil.data(),
                                        zl.data(), n),
              0);
    const SchurError el = schur_error(n, h, tl, zl);
    EXPECT_LT(e.residual, std::max(10.0, 4 * el.residual));
    EXPECT_LT(e.orthogonality, std::max(10.0, 4 * el.orthogonality));
    if (c.name[0] == 'r') {
      const double hn = geneigtest::frobenius(n, h.data(), n);
      EXPECT_LT(
          geneigtest::eigenvalue_distance(n, wr.data(), wi.data(), wrl.data(), wil.data(), hn),
          1e-10);
    }

    // Values only: the same eigenvalues (to rounding) without Z.
    Dense t2 = h;
    std::vector<double> wr2(n), wi2(n);
    rs::geneig_schur_multishift(0, n, 0, n, t2.data(), n, wr2.data(), wi2.data(), nullptr, n,
                                work.data(), &info);
    ASSERT_EQ(info, 0);
    const double hn = geneigtest::frobenius(n, h.data(), n);
    const double tol = c.name[0] == 'r' ? 1e-10 : 1e-5;
    EXPECT_LT(geneigtest::eigenvalue_distance(n, wr2.data(), wi2.data(), wr.data(), wi.data(), hn),
              tol);
  }
}

// An active range inside the matrix: only rows [ilo, ihi) of Z change, the
// positions outside keep their values, and the full form is Schur.
TEST(GeneigSchurMultishift, ActiveRangeInside) {
  const int n = 140, ilo = 10, ihi = 125;
  Dense h = hessenberg_of(n, geneigtest::random_dense(n, 9));
  at(h, n, ilo, ilo - 1) = 0;
  at(h, n, ihi, ihi - 1) = 0;
  Dense t = h, z = identity(n);
  std::vector<double> wr(n, kGuard), wi(n, kGuard), work = multishift_work(n);
  int32_t info = -1;
  rs::geneig_schur_multishift(1, n, ilo, ihi, t.data(), n, wr.data(), wi.data(), z.data(), n,
                              work.data(), &info);
  ASSERT_EQ(info, 0);
  for (int i = 0; i < n; ++i) {
    if (i >= ilo && i < ihi) continue;
    EXPECT_TRUE(same_bits(wr[i], kGuard) && same_bits(wi[i], kGuard)) << i;
    for (int j = 0; j < n; ++j) EXPECT_EQ(at(z, n, i, j), i == j ? 1.0 : 0.0);
  }
  expect_schur_structure(n, t, wr, wi, ilo, ihi);
  const SchurError e = schur_error(n, h, t, z);
  EXPECT_LT(e.residual, 10.0);
  EXPECT_LT(e.orthogonality, 10.0);
}

TEST(GeneigSchurMultishift, EmptyAndSingleRowRanges) {
  const int n = 90;
  const Dense h = hessenberg_of(n, geneigtest::random_dense(n, 10));
  std::vector<double> work = multishift_work(n);
  {
    Dense t = h;
    std::vector<double> wr(n, kGuard), wi(n, kGuard);
    int32_t info = -1;
    rs::geneig_schur_multishift(1, n, 40, 40, t.data(), n, wr.data(), wi.data(), nullptr, n,
                                work.data(), &info);
    EXPECT_EQ(info, 0);
    EXPECT_EQ(t, h);
    EXPECT_TRUE(same_bits(wr[40], kGuard));
  }
  {
    Dense t = h;
    at(t, n, 41, 40) = 0;
    at(t, n, 40, 39) = 0;
    std::vector<double> wr(n, kGuard), wi(n, kGuard);
    int32_t info = -1;
    rs::geneig_schur_multishift(0, n, 40, 41, t.data(), n, wr.data(), wi.data(), nullptr, n,
                                work.data(), &info);
    EXPECT_EQ(info, 0);
    EXPECT_EQ(wr[40], at(h, n, 40, 40));
    EXPECT_EQ(wi[40], 0.0);
  }
}

// A NaN confined to the top 2 by 2 block (split off by an exact zero): the
// rest converges; the window's test compares the NaN, so the 2 by 2 block
// does not deflate and would be swept with its bulge one row above the
// block, before the array.  It is not swept; its window's Schur form then
// splits it.  The guards around H, wr and wi stay intact.
TEST(GeneigSchurMultishift, NanBlockOfOrderTwoIsNotSwept) {
  const int n = 80;
  for (int wantt : {0, 1}) {
    SCOPED_TRACE(wantt);
    const int pad = 2 * n;  // H(0, -1) and H(1, -1) lie n and n - 1 before H
    std::vector<double> buf(static_cast<size_t>(n) * n + 2 * pad, kGuard);
    double* const h = buf.data() + pad;
    const Dense h0 = hessenberg_of(n, geneigtest::random_dense(n, 11));
    std::copy(h0.begin(), h0.end(), h);
    h[1] = std::numeric_limits<double>::quiet_NaN();  // H(1, 0)
    h[2 + 1 * n] = 0.0;                               // H(2, 1): the split
    Dense z = identity(n);
    std::vector<double> wr(n + 2, kGuard), wi(n + 2, kGuard), work = multishift_work(n);
    int32_t info = -1;
    rs::geneig_schur_multishift(wantt, n, 0, n, h, n, wr.data() + 1, wi.data() + 1,
                                wantt ? z.data() : nullptr, n, work.data(), &info);
    EXPECT_EQ(info, 0);
    for (int k = 0; k < pad; ++k) ASSERT_TRUE(same_bits(buf[k], kGuard)) << k;
    for (size_t k = buf.size() - pad; k < buf.size(); ++k) ASSERT_TRUE(same_bits(buf[k], kGuard));
    EXPECT_TRUE(same_bits(wr[0], kGuard) && same_bits(wi[0], kGuard));
    EXPECT_TRUE(same_bits(wr[n + 1], kGuard) && same_bits(wi[n + 1], kGuard));
    for (int k = 3; k <= n; ++k) EXPECT_TRUE(std::isfinite(wr[k])) << k;
  }
}

// ---- sweep ------------------------------------------------------------------

struct SweepRun {
  Dense h, z;
};

// One sweep on rows ktop..kbot of the n by n Hessenberg h0 with the given
// shifts; scratch for U, WH and WV in a separate array of leading
// dimension n.
SweepRun sweep(int wantt, int kacc22, int n, int ktop, int kbot, std::vector<double> sr,
               std::vector<double> si, const Dense& h0) {
  SweepRun r{h0, identity(n)};
  const int ns = static_cast<int>(sr.size());
  const int kdu = 2 * ns;
  std::vector<double> v(3 * static_cast<size_t>(ns / 2)),
      scratch(static_cast<size_t>(n) * (2 * kdu + n), kGuard);
  double* const u = scratch.data();
  double* const wh = scratch.data() + static_cast<size_t>(n) * kdu;
  double* const wv = scratch.data() + static_cast<size_t>(n) * (kdu + n);
  rs::geneig_schur_sweep(wantt, kacc22, n, ktop, kbot, ns, sr.data(), si.data(), r.h.data(), n, 0,
                         n, wantt == 1 ? r.z.data() : nullptr, n, v.data(), u, n, wv, n, wh);
  return r;
}

// Shifts: eigenvalues of the trailing ns by ns block of the active part.
void trailing_shifts(int n, const Dense& h, int kbot, int ns, std::vector<double>* sr,
                     std::vector<double>* si) {
  Dense b(static_cast<size_t>(ns) * ns);
  for (int j = 0; j < ns; ++j)
    for (int i = 0; i < ns; ++i) at(b, ns, i, j) = at(h, n, kbot - ns + 1 + i, kbot - ns + 1 + j);
  sr->assign(ns, 0.0);
  si->assign(ns, 0.0);
  Dense zz(1);
  ASSERT_EQ(geneigtest::lapack::hseqr('E', 'N', ns, 1, ns, b.data(), ns, sr->data(), si->data(),
                                      zz.data(), 1),
            0);
}

TEST(GeneigSchurSweep, SimilarityAndHessenbergForm) {
  struct Case {
    int n, ktop, kbot, ns;
  };
  const Case cases[] = {{40, 3, 35, 6},  {40, 0, 39, 2},  {60, 5, 59, 10},
                        {30, 0, 29, 12}, {50, 20, 24, 4}, {12, 0, 2, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "n " << c.n << " ktop " << c.ktop << " ns " << c.ns);
    const int n = c.n;
    Dense h0 = hessenberg_of(n, geneigtest::random_dense(n, 30 + n));
    if (c.ktop > 0) at(h0, n, c.ktop, c.ktop - 1) = 0;
    if (c.kbot + 1 < n) at(h0, n, c.kbot + 1, c.kbot) = 0;
    std::vector<double> sr, si;
    trailing_shifts(n, h0, c.kbot, c.ns, &sr, &si);
    const SweepRun direct = sweep(1, 0, n, c.ktop, c.kbot, sr, si, h0);
    const SweepRun accum = sweep(1, 2, n, c.ktop, c.kbot, sr, si, h0);
    for (const SweepRun* r : {&direct, &accum}) {
      const SchurError e = schur_error(n, h0, r->h, r->z);
      EXPECT_LT(e.residual, 10.0);
      EXPECT_LT(e.orthogonality, 10.0);
      for (int j = 0; j < n; ++j)
        for (int i = j + 2; i < n; ++i) ASSERT_EQ(at(r->h, n, i, j), 0.0) << i << "," << j;
    }
    // Accumulated and direct application agree to rounding.
    const double hn = geneigtest::max_abs(n, h0.data(), n);
    for (size_t k = 0; k < h0.size(); ++k) {
      EXPECT_NEAR(direct.h[k], accum.h[k], 1e3 * kEps * hn);
      EXPECT_NEAR(direct.z[k], accum.z[k], 1e3 * kEps);
    }
    // Values only: rows and columns outside ktop..kbot untouched, Z not read.
    for (int kacc22 : {0, 2}) {
      const SweepRun r = sweep(0, kacc22, n, c.ktop, c.kbot, sr, si, h0);
      for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) {
          const bool inside = i >= c.ktop && i <= c.kbot && j >= c.ktop && j <= c.kbot;
          if (!inside) {
            ASSERT_TRUE(same_bits(at(r.h, n, i, j), at(h0, n, i, j))) << i << "," << j;
          } else {
            EXPECT_NEAR(at(r.h, n, i, j), at(direct.h, n, i, j), 1e3 * kEps * hn);
          }
        }
    }
  }
}

// A subdiagonal entry that is already negligible is set to exactly zero by
// the vigilant deflation as the bulges pass.
TEST(GeneigSchurSweep, VigilantDeflationZeroesNegligibleEntry) {
  const int n = 30;
  Dense h0 = hessenberg_of(n, geneigtest::random_dense(n, 77));
  at(h0, n, 16, 15) = 1e-30;
  std::vector<double> sr, si;
  trailing_shifts(n, h0, n - 1, 4, &sr, &si);
  for (int kacc22 : {0, 2}) {
    const SweepRun r = sweep(1, kacc22, n, 0, n - 1, sr, si, h0);
    int zeros = 0;
    for (int k = 1; k < n; ++k) zeros += at(r.h, n, k, k - 1) == 0.0;
    EXPECT_GE(zeros, 1);
    const SchurError e = schur_error(n, h0, r.h, r.z);
    EXPECT_LT(e.residual, 10.0);
  }
}

// A block of order 2 (or 1) is never swept: nothing is read or written,
// also not before the array when the block starts at row 0.
TEST(GeneigSchurSweep, BlockOfOrderTwoIsLeftAlone) {
  for (int order : {1, 2}) {
    const int n = 2;
    std::vector<double> buf(8 + 4 + 8, kGuard);
    double* const h = buf.data() + 8;
    h[0] = 1;
    h[1] = 2;
    h[2] = 3;
    h[3] = 4;
    const std::vector<double> before = buf;
    std::vector<double> sr = {0.5, 0.5}, si = {0, 0}, v(3), u(16, kGuard), wv(16), wh(16);
    Dense z = identity(n);
    rs::geneig_schur_sweep(1, 2, n, 0, order - 1, 2, sr.data(), si.data(), h, n, 0, n, z.data(), n,
                           v.data(), u.data(), 2, wv.data(), 2, wh.data());
    for (size_t k = 0; k < buf.size(); ++k) EXPECT_TRUE(same_bits(buf[k], before[k])) << k;
    EXPECT_EQ(z, identity(n));
  }
}

// ---- aggressive early deflation --------------------------------------------

struct WindowRun {
  int ns = 0, nd = 0;
  Dense h, z;
  std::vector<double> sr, si;
};

WindowRun window_ours(int n, int ktop, int kbot, int nw, const Dense& h0) {
  WindowRun r{0, 0, h0, identity(n), std::vector<double>(n, 0.0), std::vector<double>(n, 0.0)};
  const int nho = n, nve = n;
  std::vector<double> v(static_cast<size_t>(n) * nw), t(static_cast<size_t>(n) * nho),
      wv(static_cast<size_t>(n) * nw), work(static_cast<size_t>(nw) * 200 + 20000);
  rs::geneig_schur_deflation_window(1, n, ktop, kbot, nw, r.h.data(), n, 0, n, r.z.data(), n, &r.ns,
                                    &r.nd, r.sr.data(), r.si.data(), v.data(), nho, t.data(), nve,
                                    wv.data(), work.data());
  return r;
}
WindowRun window_lapack(int n, int ktop, int kbot, int nw, const Dense& h0) {
  WindowRun r{0, 0, h0, identity(n), std::vector<double>(n, 0.0), std::vector<double>(n, 0.0)};
  geneigtest::lapack::laqr3(n, ktop + 1, kbot + 1, nw, r.h.data(), n, r.z.data(), n, &r.ns, &r.nd,
                            r.sr.data(), r.si.data());
  return r;
}

TEST(GeneigDeflationWindow, CraftedWindowsAgainstDlaqr3) {
  struct Case {
    const char* name;
    int n, ktop, kbot, nw;
    double coupling;  // H(kwtop, kwtop-1), 0 to keep the matrix's own
    double inner;     // H(kwtop+3, kwtop+2): the window's own split, 0 to keep
    int nd;           // expected deflations
  };
  const Case cases[] = {
      {"nothing deflates", 50, 0, 49, 12, 0, 0, 0},
      {"whole block (s = 0)", 30, 8, 29, 22, 0, 0, 22},
      {"tiny coupling", 40, 0, 39, 10, 1e-20, 0, 10},
      {"top of window stays", 40, 0, 39, 10, 1e-9, 1e-9, 7},
      {"order 1, deflates", 20, 0, 19, 1, 1e-40, 0, 1},
      {"order 1, stays", 20, 0, 19, 1, 0.5, 0, 0},
      {"window above 75", 260, 0, 259, 80, 1e-9, 1e-9, 77},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int n = c.n, kwtop = c.kbot - c.nw + 1;
    Dense h0 = hessenberg_of(n, geneigtest::random_dense(n, 50 + n));
    if (c.ktop > 0) at(h0, n, c.ktop, c.ktop - 1) = 0;
    if (c.coupling != 0) at(h0, n, kwtop, kwtop - 1) = c.coupling;
    if (c.inner != 0) at(h0, n, kwtop + 3, kwtop + 2) = c.inner;
    const WindowRun ours = window_ours(n, c.ktop, c.kbot, c.nw, h0);
    const WindowRun lap = window_lapack(n, c.ktop, c.kbot, c.nw, h0);
    EXPECT_EQ(ours.nd, c.nd);
    EXPECT_EQ(ours.nd, lap.nd);
    EXPECT_EQ(ours.ns, lap.ns);
    // H stays similar to the input and Hessenberg.
    const SchurError e = schur_error(n, h0, ours.h, ours.z);
    EXPECT_LT(e.residual, 10.0);
    EXPECT_LT(e.orthogonality, 10.0);
    for (int j = 0; j < n; ++j)
      for (int i = j + 2; i < n; ++i) ASSERT_EQ(at(ours.h, n, i, j), 0.0) << i << "," << j;
    // The deflated eigenvalues and the shifts agree with dlaqr3's as sets.
    const int first = c.kbot - ours.nd - ours.ns + 1;
    const int cnt = c.kbot - first + 1;
    const double hn = geneigtest::frobenius(n, h0.data(), n);
    EXPECT_LT(geneigtest::eigenvalue_distance(cnt, ours.sr.data() + first, ours.si.data() + first,
                                              lap.sr.data() + first, lap.si.data() + first, hn),
              1e-8);
    if (c.nd == 0 && c.coupling != 0) {
      // Nothing deflated: H and Z unchanged.
      EXPECT_EQ(ours.h, h0);
      EXPECT_EQ(ours.z, identity(n));
    }
    if (c.nd == 0 && c.nw > 1) {
      EXPECT_EQ(ours.h, h0);
      EXPECT_EQ(ours.z, identity(n));
    }
  }
}

// A window whose two complex pairs cannot be exchanged: the undeflatable
// bottom pair stays where the refused swap left it.  The window's
// eigenvalues come back in dlaqr3's order, and H stays similar to the input.
TEST(GeneigDeflationWindow, RefusedSwapKeepsTheBlockInPlace) {
  const double r[4][4] = {
      {0.063645685592060408, 0.0001490507754617406, 4.5199400420795719, 4.9515611906201116},
      {-3061586.4333613017, 0.063645685592060408, 3.1043775452003164, 2.2051459087508869},
      {0, 0, 0.064986944870445373, 0.00014444249110812311},
      {0, 0, -3165114.9254562282, 0.064986944870445373}};
  int refused = 0;
  // Whether the swap is refused depends on the last bits of the Schur form
  // (the library's BLAS and this program's differ): sixteen orientations
  // give refusals on every BLAS the library is built with.
  for (uint64_t seed = 1; seed <= 16; ++seed) {
    SCOPED_TRACE(seed);
    const int n = 8, nw = 4, kwtop = 4;
    Dense w(16);
    for (int i = 0; i < 4; ++i)
      for (int j = 0; j < 4; ++j) at(w, 4, i, j) = r[i][j];
    w = hessenberg_of(4, geneigtest::orthogonal_similarity(w, 4, seed));
    Dense h0 = hessenberg_of(n, geneigtest::random_dense(n, seed));
    for (int i = 0; i < 4; ++i)
      for (int j = 0; j < 4; ++j) at(h0, n, kwtop + i, kwtop + j) = at(w, 4, i, j);
    for (int j = 0; j < kwtop; ++j)
      for (int i = kwtop; i < n; ++i) at(h0, n, i, j) = 0;
    at(h0, n, kwtop, kwtop - 1) = 0.7;
    const WindowRun ours = window_ours(n, 0, n - 1, nw, h0);
    const WindowRun lap = window_lapack(n, 0, n - 1, nw, h0);
    EXPECT_EQ(ours.nd, lap.nd);
    EXPECT_EQ(ours.ns, lap.ns);
    // The move that the window makes, tried on its Schur form directly.
    {
      Dense t = w, v = identity(4);
      std::vector<double> wr(4), wi(4);
      int32_t info = -1;
      rs::geneig_schur_double_shift(1, 4, 0, 4, t.data(), 4, wr.data(), wi.data(), 0, v.data(), 4,
                                    &info);
      ASSERT_EQ(info, 0);
      int32_t ilst = 0;
      if (ours.nd == 0 && at(t, 4, 1, 0) != 0 && at(t, 4, 3, 2) != 0 &&
          rs::geneig_schur_move_block(4, t.data(), 4, v.data(), 4, 2, &ilst, 2) ==
              rs::kStatusSwapRejected)
        ++refused;
    }
    const double scale = 4e6;
    for (int k = kwtop; k < n; ++k) {
      EXPECT_NEAR(ours.sr[k], lap.sr[k], 1e-6 * scale) << k;
      EXPECT_NEAR(std::fabs(ours.si[k]), std::fabs(lap.si[k]), 1e-6 * scale) << k;
    }
    const SchurError e = schur_error(n, h0, ours.h, ours.z);
    EXPECT_LT(e.residual, 10.0);
  }
  EXPECT_GT(refused, 0);
}

// ---- driver against dgeev ---------------------------------------------------

// max_k || A v_k - lambda_k v_k || / (||A||_F n eps) with products by dgemm.
double residual_by_products(int n, const Dense& a, const std::vector<double>& wr,
                            const std::vector<double>& wi, const Dense& v) {
  Dense av(static_cast<size_t>(n) * n);
  rs::blas::dgemm('N', 'N', n, n, n, 1.0, a.data(), n, v.data(), n, 0.0, av.data(), n);
  double worst = 0;
  const double an = geneigtest::frobenius(n, a.data(), n);
  for (int k = 0; k < n; ++k) {
    double r2 = 0;
    if (wi[k] == 0) {
      for (int i = 0; i < n; ++i) r2 += std::pow(at(av, n, i, k) - wr[k] * at(v, n, i, k), 2);
    } else if (wi[k] > 0) {
      // A (x + i y) = (a + i b)(x + i y): A x = a x - b y, A y = b x + a y
      for (int i = 0; i < n; ++i) {
        const double x = at(v, n, i, k), y = at(v, n, i, k + 1);
        r2 += std::pow(at(av, n, i, k) - (wr[k] * x - wi[k] * y), 2) +
              std::pow(at(av, n, i, k + 1) - (wi[k] * x + wr[k] * y), 2);
      }
    } else {
      continue;
    }
    worst = std::max(worst, std::sqrt(r2) / (an * n * kEps));
  }
  return worst;
}

struct DriverCase {
  const char* name;
  char job;
  int n;
  Dense a;
  bool compare_values;
};

void check_driver(const DriverCase& c) {
  SCOPED_TRACE(testing::Message() << c.name << " " << c.job << " " << c.n);
  const int n = c.n;
  Dense a = c.a, vr(c.job == 'V' ? static_cast<size_t>(n) * n : 0);
  std::vector<double> wr(n), wi(n), work(static_cast<size_t>(rs::geneig_driver_work(c.job, n)));
  ASSERT_EQ(rs::geneig_driver(c.job, n, a.data(), n, wr.data(), wi.data(),
                              c.job == 'V' ? vr.data() : nullptr, work.data()),
            rs::kStatusOk);
  for (int k = 0; k < n; ++k) {
    if (wi[k] == 0) continue;
    ASSERT_GT(wi[k], 0) << k;
    EXPECT_EQ(wr[k + 1], wr[k]);
    EXPECT_EQ(wi[k + 1], -wi[k]);
    ++k;
  }
  if (c.compare_values) {
    Dense oa = c.a;
    std::vector<double> owr(n), owi(n);
    ASSERT_EQ(geneigtest::lapack::geev('N', n, oa.data(), n, owr.data(), owi.data(), nullptr, 1),
              0);
    const double an = geneigtest::frobenius(n, c.a.data(), n);
    EXPECT_LT(geneigtest::eigenvalue_distance(n, wr.data(), wi.data(), owr.data(), owi.data(), an),
              1e-10);
  }
  if (c.job == 'V') {
    EXPECT_LT(residual_by_products(n, c.a, wr, wi, vr), 20.0);
    for (int k = 0; k < n; ++k) {
      const double nrm =
          rs::blas::dnrm2(wi[k] == 0 ? n : 2 * n, vr.data() + static_cast<size_t>(k) * n, 1);
      EXPECT_NEAR(nrm, 1.0, 1e-13) << k;
      if (wi[k] != 0) ++k;
    }
  }
}

TEST(GeneigDriverMultishift, AroundTheCrossoversAgainstDgeev) {
  const int fv = rs::kGeneigMultishiftFromValues, fw = rs::kGeneigMultishiftFromVectors;
  const DriverCase cases[] = {
      {"random", 'V', fw - 1, geneigtest::random_dense(fw - 1, 1), true},
      {"random", 'V', fw, geneigtest::random_dense(fw, 2), true},
      {"random", 'N', fv - 1, geneigtest::random_dense(fv - 1, 3), true},
      {"random", 'N', fv, geneigtest::random_dense(fv, 4), true},
      {"graded", 'V', fv, geneigtest::graded(fv, 6, 5), false},
      {"random", 'V', 229, geneigtest::random_dense(229, 6), true},
      {"clustered", 'N', 229, clustered(229, 7), false},
      {"random", 'V', 501, geneigtest::random_dense(501, 8), true},
      {"random", 'N', 590, geneigtest::random_dense(590, 9), true},
  };
  for (const DriverCase& c : cases) check_driver(c);
}

// Slowly converging matrices: Grcar, the companion matrix of (x - 1)^k and
// Kahan's, with exceptional shifts and window growth on the way.
TEST(GeneigDriverMultishift, SlowlyConvergingMatrices) {
  const DriverCase cases[] = {
      {"grcar", 'V', 200, geneigtest::grcar(200, 3), false},
      {"grcar", 'N', 300, geneigtest::grcar(300, 4), false},
      {"companion (x-1)^180", 'V', 180, geneigtest::companion(std::vector<double>(180, 1.0)),
       false},
      {"kahan", 'V', 220, geneigtest::orthogonal_similarity(geneigtest::kahan(220, 1.2), 220, 3),
       false},
  };
  for (const DriverCase& c : cases) check_driver(c);
}

// Large order, kept out of the regular runs (a few seconds in Release).
TEST(GeneigDriverMultishift, DISABLED_LargeOrder) {
  const int n = 3100;
  check_driver({"random", 'N', n, geneigtest::random_dense(n, 12), true});
}

}  // namespace
