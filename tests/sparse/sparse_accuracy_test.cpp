// Accuracy measures on constructed eigenpairs and singular triplets: exact
// values on hand-made cases, small measures on oracle decompositions
// (dsyev, dgeev, dgesvd) of random sparse matrices, and measures that grow
// by the amount a known perturbation predicts.  Work arrays are exactly
// the stated size.
#include "sparse/sparse_accuracy.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <utility>
#include <vector>

#include "dense_toolkit_support.h"
#include "sparse/sparse_tuning.h"

namespace {

using dktest::Exact;
using rstest::Mat;
using sptest::Csc;

constexpr double kEps = rs::kAccuracyEps;

// The entries of d that are not 0.0, by columns.
Csc csc_of(const Mat& d) {
  Csc a;
  a.m = d.m;
  a.n = d.n;
  for (int32_t j = 0; j < d.n; ++j) {
    for (int32_t i = d.m - 1; i >= 0; --i) {  // rows descending: unordered is allowed
      if (d(i, j) != 0.0) {
        a.rowind.push_back(i);
        a.values.push_back(d(i, j));
      }
    }
    a.colptr.push_back(static_cast<int32_t>(a.rowind.size()));
  }
  return a;
}

double norm1(const Mat& d) {
  double r = 0.0;
  for (int32_t j = 0; j < d.n; ++j) {
    double s = 0.0;
    for (int32_t i = 0; i < d.m; ++i) s += std::fabs(d(i, j));
    r = std::max(r, s);
  }
  return r;
}

// Random sparse m by n with about `fill` of its entries set.
Mat random_sparse_dense(int32_t m, int32_t n, double fill, uint64_t seed) {
  std::mt19937_64 gen(seed);
  std::uniform_real_distribution<double> val(-1.0, 1.0), pick(0.0, 1.0);
  Mat d(m, n);
  for (int32_t j = 0; j < n; ++j)
    for (int32_t i = 0; i < m; ++i)
      if (pick(gen) < fill) d(i, j) = val(gen);
  return d;
}

Mat identity(int32_t n) {
  Mat d(n, n);
  for (int32_t i = 0; i < n; ++i) d(i, i) = 1.0;
  return d;
}

struct SymResult {
  double residual, orthogonality;
};

SymResult check_symmetric(const Csc& a, int32_t k, const std::vector<double>& lambda,
                          const Mat& x) {
  const int32_t n = a.n;
  Exact work(std::max<int64_t>(static_cast<int64_t>(n) * k, static_cast<int64_t>(k) * k));
  SymResult r{-1.0, -1.0};
  rs::sparse_eig_check_symmetric(n, k, a.cp(), a.ri(), a.va(), lambda.data(), x.data(), &r.residual,
                                 &r.orthogonality, work.data());
  return r;
}

double check_general(const Csc& a, int32_t k, const std::vector<double>& wr,
                     const std::vector<double>& wi, const Mat& x) {
  Exact work(2 * static_cast<int64_t>(a.n));
  double residual = -1.0;
  rs::sparse_eig_check_general(a.n, k, a.cp(), a.ri(), a.va(), wr.data(), wi.data(), x.data(),
                               &residual, work.data());
  return residual;
}

struct SvdResult {
  double residual, orth_u, orth_v;
};

SvdResult check_svd(int32_t full, const Csc& a, int32_t k, const std::vector<double>& s,
                    const Mat& u, const Mat& vt) {
  const int64_t nu = full ? a.m : k, nv = full ? a.n : k;
  const int64_t kk = k;
  Exact work(std::max({kk * kk + kk * a.n, nu * nu, nv * nv}));
  SvdResult r{-1.0, -1.0, -1.0};
  rs::sparse_svd_check(full, a.m, a.n, k, a.cp(), a.ri(), a.va(), s.data(), u.data(), u.ld,
                       vt.data(), vt.ld, &r.residual, &r.orth_u, &r.orth_v, work.data());
  return r;
}

// ---- hand-made cases ---------------------------------------------------------

// Unit vectors of a diagonal matrix: both measures 0; doubling one vector
// keeps the residual at 0 and gives an orthogonality of 3/(eps*n).
TEST(SparseEigCheckSymmetric, UnitVectorsOfADiagonalMatrix) {
  const int32_t n = 6;
  Mat d(n, n);
  std::vector<double> lambda(n);
  for (int32_t i = 0; i < n; ++i) d(i, i) = lambda[i] = 1.5 * (i + 1) - 4.0;
  const Csc a = csc_of(d);
  Mat x = identity(n);
  SymResult r = check_symmetric(a, n, lambda, x);
  EXPECT_EQ(r.residual, 0.0);
  EXPECT_EQ(r.orthogonality, 0.0);
  for (int32_t i = 0; i < n; ++i) x(i, 2) *= 2.0;
  r = check_symmetric(a, n, lambda, x);
  EXPECT_EQ(r.residual, 0.0);
  EXPECT_EQ(r.orthogonality, 3.0 / (kEps * n));
  // A single unit vector, then one of norm 2.
  Mat x1(n, 1);
  x1(3, 0) = 1.0;
  r = check_symmetric(a, 1, {lambda[3]}, x1);
  EXPECT_EQ(r.orthogonality, 0.0);
  EXPECT_EQ(r.residual, 0.0);
  x1(3, 0) = 2.0;
  r = check_symmetric(a, 1, {lambda[3]}, x1);
  EXPECT_EQ(r.orthogonality, 3.0 / (kEps * n));
  // A wrong eigenvalue: residual |delta| * 1 / (eps*n*||A||_1).
  r = check_symmetric(a, 1, {lambda[3] + 0.25}, x1);
  EXPECT_EQ(r.residual, 0.5 / (kEps * n * norm1(d)));
}

// All values zero (stored zeros, or no entry at all): residual 1e20 in all
// three measures.
TEST(SparseAccuracy, ZeroMatrixHasNoScale) {
  const int32_t n = 4;
  Csc zeros;
  zeros.m = zeros.n = n;
  for (int32_t j = 0; j < n; ++j) {
    zeros.rowind.push_back(j);
    zeros.values.push_back(j % 2 ? -0.0 : 0.0);
    zeros.colptr.push_back(j + 1);
  }
  Csc empty;
  empty.m = empty.n = n;
  empty.colptr.assign(n + 1, 0);
  const Mat x = identity(n);
  const std::vector<double> lambda(n, 1.0), wi(n, 0.0), s(n, 1.0);
  for (const Csc* a : {&zeros, &empty}) {
    EXPECT_EQ(check_symmetric(*a, n, lambda, x).residual, rs::kAccuracyNoScale);
    EXPECT_EQ(check_general(*a, n, lambda, wi, x), rs::kAccuracyNoScale);
    const SvdResult r = check_svd(0, *a, n, s, x, x);
    EXPECT_EQ(r.residual, rs::kAccuracyNoScale);
    EXPECT_EQ(r.orth_u, 0.0);
    EXPECT_EQ(r.orth_v, 0.0);
  }
  EXPECT_EQ(rs::kAccuracyNoScale, 1e20);
}

// The rotation generator [0 -1; 1 0] with the pair (0, 1), (0, -1) and the
// vector (1, 0) + i*(0, -1): residual 0 from the pair alone (wr[1], wi[1]
// are not read).
TEST(SparseEigCheckGeneral, RotationPair) {
  Mat d(2, 2);
  d(0, 1) = -1.0;
  d(1, 0) = 1.0;
  const Csc a = csc_of(d);
  Mat x(2, 2);
  x(0, 0) = 1.0;
  x(1, 1) = -1.0;
  EXPECT_EQ(check_general(a, 2, {0.0, 123.0}, {1.0, 77.0}, x), 0.0);
  // The conjugate's eigenvector is wrong for +i: |Ax - i x| = 2 per row.
  Mat xc = x;
  xc(1, 1) = 1.0;
  EXPECT_EQ(check_general(a, 2, {0.0, 0.0}, {1.0, -1.0}, xc), 2.0 / (norm1(d) * (2 * kEps)));
}

// wi[j] = NaN starts a pair: with diag(2, 3), X = I and wr = (2, 7), the
// real reading would give |3 - 7| = 4 from column 1; as a pair column 1 is
// the imaginary part and wr[1] is never read.
TEST(SparseEigCheckGeneral, NaNImaginaryPartStartsAPair) {
  Mat d(2, 2);
  d(0, 0) = 2.0;
  d(1, 1) = 3.0;
  const Csc a = csc_of(d);
  const Mat x = identity(2);
  const double real_reading = 4.0 / (norm1(d) * (2 * kEps));
  EXPECT_EQ(check_general(a, 2, {2.0, 7.0}, {0.0, 0.0}, x), real_reading);
  const double r = check_general(a, 2, {2.0, 7.0}, {std::nan(""), 0.0}, x);
  EXPECT_NE(r, real_reading);
  // Whatever the pair gives, the second position's wr and wi do not enter.
  EXPECT_TRUE(rstest::same_bits(check_general(a, 2, {2.0, -5.0}, {std::nan(""), 1.0}, x), r));
}

// diag(3, 2, 1) with U = V = I: residual 0; s = (3, 2, 0.5) gives 0.5 over
// ||A||_1*eps*min(m, n); a permuted s raises the residual to |3 - 2|.
TEST(SparseSvdCheck, DiagonalTriplets) {
  Mat d(3, 3);
  d(0, 0) = 3.0;
  d(1, 1) = 2.0;
  d(2, 2) = 1.0;
  const Csc a = csc_of(d);
  const Mat i3 = identity(3);
  SvdResult r = check_svd(0, a, 3, {3.0, 2.0, 1.0}, i3, i3);
  EXPECT_EQ(r.residual, 0.0);
  EXPECT_EQ(r.orth_u, 0.0);
  EXPECT_EQ(r.orth_v, 0.0);
  r = check_svd(1, a, 3, {3.0, 2.0, 0.5}, i3, i3);
  EXPECT_EQ(r.residual, 0.5 / (3.0 * kEps * 3.0));
  r = check_svd(0, a, 3, {2.0, 3.0, 1.0}, i3, i3);
  EXPECT_EQ(r.residual, 1.0 / (3.0 * kEps * 3.0));
}

// ---- oracle decompositions ---------------------------------------------------

TEST(SparseEigCheckSymmetric, OracleEigenpairsOfARandomSparseMatrix) {
  const int32_t n = 40;
  Mat d = random_sparse_dense(n, n, 0.15, 5);
  for (int32_t j = 0; j < n; ++j)
    for (int32_t i = 0; i < j; ++i) d(i, j) = d(j, i);
  const Csc a = csc_of(d);
  Mat z = d;
  std::vector<double> w(n);
  int lwork = -1, info = 0;
  double query = 0.0;
  dsyev_("V", "U", &n, z.data(), &z.ld, w.data(), &query, &lwork, &info, 1, 1);
  lwork = static_cast<int>(query);
  std::vector<double> wk(lwork);
  dsyev_("V", "U", &n, z.data(), &z.ld, w.data(), wk.data(), &lwork, &info, 1, 1);
  ASSERT_EQ(info, 0);
  for (int32_t k : {n, 7, 1}) {
    const SymResult r = check_symmetric(a, k, w, z);
    EXPECT_LT(r.residual, 10.0) << k;
    EXPECT_LT(r.orthogonality, 10.0) << k;
    EXPECT_GE(r.residual, 0.0);
  }
  // Moving eigenvalue 0 by delta adds about delta*max|z(:, 0)| to the error.
  const double delta = 1e-7;
  std::vector<double> moved = w;
  moved[0] += delta;
  double zmax = 0.0;
  for (int32_t i = 0; i < n; ++i) zmax = std::max(zmax, std::fabs(z(i, 0)));
  const double scale = kEps * n * norm1(d);
  const SymResult r = check_symmetric(a, n, moved, z);
  EXPECT_NEAR(r.residual * scale, delta * zmax, 1e-3 * delta * zmax);
}

TEST(SparseEigCheckGeneral, OracleEigenpairsWithComplexPairs) {
  const int32_t n = 30;
  const Mat d = random_sparse_dense(n, n, 0.2, 9);
  const Csc a = csc_of(d);
  Mat h = d, vr(n, n);
  std::vector<double> wr(n), wi(n);
  int lwork = -1, info = 0, one = 1;
  double query = 0.0, vl = 0.0;
  dgeev_("N", "V", &n, h.data(), &h.ld, wr.data(), wi.data(), &vl, &one, vr.data(), &vr.ld, &query,
         &lwork, &info, 1, 1);
  lwork = static_cast<int>(query);
  std::vector<double> wk(lwork);
  dgeev_("N", "V", &n, h.data(), &h.ld, wr.data(), wi.data(), &vl, &one, vr.data(), &vr.ld,
         wk.data(), &lwork, &info, 1, 1);
  ASSERT_EQ(info, 0);
  int32_t pair = -1;
  for (int32_t j = 0; j < n; ++j)
    if (wi[j] > 0.0) {
      pair = j;
      break;
    }
  ASSERT_GE(pair, 0) << "the test matrix needs a complex pair";
  EXPECT_LT(check_general(a, n, wr, wi, vr), 50.0);
  // Moving the pair's imaginary part by delta adds delta*(|xr| + |xi|) at
  // the worst row.
  const double delta = 1e-7;
  std::vector<double> moved = wi;
  moved[pair] += delta;
  double worst = 0.0;
  for (int32_t i = 0; i < n; ++i)
    worst = std::max(worst, std::fabs(vr(i, pair)) + std::fabs(vr(i, pair + 1)));
  const double scale = norm1(d) * (n * kEps);
  EXPECT_NEAR(check_general(a, n, wr, moved, vr) * scale, delta * worst, 1e-3 * delta * worst);
}

struct Svd {
  std::vector<double> s;
  Mat u, vt;
};

Svd oracle_svd(const Mat& d) {
  const int m = d.m, n = d.n;
  Svd r{std::vector<double>(std::min(m, n)), Mat(m, m), Mat(n, n)};
  Mat a = d;
  int lwork = -1, info = 0;
  double query = 0.0;
  dgesvd_("A", "A", &m, &n, a.data(), &a.ld, r.s.data(), r.u.data(), &r.u.ld, r.vt.data(), &r.vt.ld,
          &query, &lwork, &info, 1, 1);
  lwork = static_cast<int>(query);
  std::vector<double> wk(lwork);
  dgesvd_("A", "A", &m, &n, a.data(), &a.ld, r.s.data(), r.u.data(), &r.u.ld, r.vt.data(), &r.vt.ld,
          wk.data(), &lwork, &info, 1, 1);
  EXPECT_EQ(info, 0);
  return r;
}

TEST(SparseSvdCheck, OracleTripletsOfRandomSparseMatrices) {
  for (auto [m, n] : {std::pair{20, 12}, std::pair{9, 16}, std::pair{15, 15}}) {
    const Mat d = random_sparse_dense(m, n, 0.25, 31 + m);
    const Csc a = csc_of(d);
    const Svd o = oracle_svd(d);
    const int32_t mn = std::min(m, n);
    for (int32_t full : {0, 1}) {
      for (int32_t k : {mn, 4}) {
        const SvdResult r = check_svd(full, a, k, o.s, o.u, o.vt);
        EXPECT_LT(r.residual, 10.0) << m << "x" << n << " full=" << full << " k=" << k;
        EXPECT_LT(r.orth_u, 10.0);
        EXPECT_LT(r.orth_v, 10.0);
      }
    }
    // s permuted: the residual becomes about |s0 - s1|.
    std::vector<double> swapped = o.s;
    std::swap(swapped[0], swapped[1]);
    const double scale = norm1(d) * kEps * mn;
    const SvdResult r = check_svd(0, a, mn, swapped, o.u, o.vt);
    EXPECT_NEAR(r.residual * scale, o.s[0] - o.s[1], 1e-12 + 1e-9 * (o.s[0] - o.s[1]));
  }
}

// Columns of U beyond k spoil orthogonality_u only when full != 0.
TEST(SparseSvdCheck, FullMeasuresEveryColumn) {
  const int32_t m = 14, n = 10, k = 5;
  const Mat d = random_sparse_dense(m, n, 0.3, 44);
  const Csc a = csc_of(d);
  Svd o = oracle_svd(d);
  for (int32_t i = 0; i < m; ++i) o.u(i, m - 1) = o.u(i, 0);  // a copy of column 0
  for (int32_t j = 0; j < n; ++j) o.vt(n - 1, j) = 0.0;       // a zero row of Vt
  const SvdResult part = check_svd(0, a, k, o.s, o.u, o.vt);
  EXPECT_LT(part.orth_u, 10.0);
  EXPECT_LT(part.orth_v, 10.0);
  const SvdResult all = check_svd(1, a, k, o.s, o.u, o.vt);
  EXPECT_NEAR(all.orth_u * (m * kEps), 1.0, 1e-12);  // |G(m-1, 0)| = 1
  EXPECT_NEAR(all.orth_v * (kEps * n), 1.0, 1e-12);  // |G(n-1, n-1) - 1| = 1
  EXPECT_EQ(all.residual, part.residual);
}

}  // namespace
