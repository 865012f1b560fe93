// Small shifted solve against dlaln2 and on the pivot-table cases; right
// eigenvectors of quasi-triangular matrices against dtrevc3, with and
// without the back-transformation, across the vector-block boundaries.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <limits>
#include <random>
#include <vector>

#include "common/blas.h"
#include "common/constants.h"
#include "geneig/geneig_hessenberg.h"
#include "geneig/geneig_right_vectors.h"
#include "geneig/geneig_schur_double_shift.h"
#include "geneig/geneig_small_solve.h"
#include "geneig/geneig_tuning.h"
#include "support/general_matrices.h"
#include "support/lapack_geneig_oracle.h"

namespace {

using geneigtest::at;
using geneigtest::Dense;
using cplx = std::complex<double>;
constexpr double kEps = std::numeric_limits<double>::epsilon();
const double kGuard = rs::from_bits(0x7FF8DEADBEEF000Bull);

// ---- small solve ------------------------------------------------------------

TEST(GeneigSmallSolve, RandomSystemsMatchDlaln2) {
  std::mt19937_64 gen(3);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  for (int t = 0; t < 3000; ++t) {
    const int na = 1 + t % 2;
    const int nw = (t / 2) % 2 == 0 ? 1 : 2;
    double a[4] = {u(gen), u(gen), u(gen), 0};
    a[3] = a[0];
    const double b[4] = {u(gen), u(gen), u(gen), u(gen)};
    const double wr = u(gen), wi = nw == 1 ? 0.0 : u(gen);
    const double smin = 1e-10;
    double x[4] = {0, 0, 0, 0}, y[4] = {0, 0, 0, 0}, sx = 0, sy = 0;
    rs::geneig_small_solve(na, nw == 1 ? 1 : 0, smin, a, 2, b, 2, wr, wi, x, 2, &sx);
    ASSERT_EQ(geneigtest::lapack::laln2(na, nw, smin, a, 2, b, 2, wr, wi, y, 2, &sy), 0);
    EXPECT_EQ(sx, sy);
    double xmax = 0;
    for (int k = 0; k < 4; ++k) xmax = std::max(xmax, std::fabs(y[k]));
    for (int k = 0; k < (nw == 1 ? na : na + 2); ++k) {
      const int idx = nw == 1 ? k : (k < na ? k : 2 + (k - na));
      EXPECT_NEAR(x[idx], y[idx], 64 * kEps * xmax) << "trial " << t << " entry " << idx;
    }
  }
}

TEST(GeneigSmallSolve, PivotTableAndFloors) {
  double x[4], s = 0;
  // Largest entry A(1,0): right-hand side rows exchanged; (A - 0.5) X = B.
  {
    const double a[4] = {1, 5, 3, 1}, b[2] = {1, 2};
    rs::geneig_small_solve(2, 1, 1e-12, a, 2, b, 2, 0.5, 0, x, 2, &s);
    EXPECT_EQ(s, 1.0);
    EXPECT_NEAR(x[0], -5.5 / -14.75, 4 * kEps);
    EXPECT_NEAR(x[1], -4.0 / -14.75, 4 * kEps);
  }
  // Largest entry A(0,1): solution rows exchanged.
  {
    const double a[4] = {1, 3, 5, 1}, b[2] = {1, 2};
    rs::geneig_small_solve(2, 1, 1e-12, a, 2, b, 2, 0.5, 0, x, 2, &s);
    EXPECT_NEAR(x[0], (0.5 * 1 - 5 * 2) / -14.75, 4 * kEps);
    EXPECT_NEAR(x[1], (0.5 * 2 - 3 * 1) / -14.75, 4 * kEps);
  }
  // A zero block minus a zero shift: X = B / smin.
  {
    const double a[4] = {0, 0, 0, 0}, b[4] = {3, -6, 1, 2};
    rs::geneig_small_solve(2, 0, 0.5, a, 2, b, 2, 0, 0, x, 2, &s);
    EXPECT_EQ(s, 1.0);
    EXPECT_EQ(x[0], 6.0);
    EXPECT_EQ(x[1], -12.0);
    EXPECT_EQ(x[2], 2.0);
    EXPECT_EQ(x[3], 4.0);
  }
  // 1 by 1 with A = wr: pivot smin; a huge right-hand side is scaled.
  {
    const double a = 2.0, b = 3.0;
    rs::geneig_small_solve(1, 1, 0.25, &a, 1, &b, 1, 2.0, 0, x, 1, &s);
    EXPECT_EQ(s, 1.0);
    EXPECT_EQ(x[0], 12.0);
    const double big = 1e300;
    rs::geneig_small_solve(1, 1, 1e-20, &a, 1, &big, 1, 2.0, 0, x, 1, &s);
    EXPECT_EQ(s, 1.0 / big);
    EXPECT_TRUE(std::isfinite(x[0]));
  }
}

// ---- right eigenvectors -----------------------------------------------------

// Quasi-triangular T: random upper part, distinct real diagonal, and
// standardised pairs whose first row is listed.
Dense quasi_triangular(int n, const std::vector<int>& pairs, uint64_t seed) {
  std::mt19937_64 gen(seed);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  Dense t(static_cast<size_t>(n) * n, 0.0);
  for (int j = 0; j < n; ++j) {
    for (int i = 0; i < j; ++i) at(t, n, i, j) = u(gen);
    at(t, n, j, j) = 2.0 * j / n - 1.0 + 0.1 * u(gen) / n;
  }
  for (int k : pairs) {
    at(t, n, k + 1, k + 1) = at(t, n, k, k);
    const double b = 0.5 + 0.5 * std::fabs(u(gen));
    const double c = -(0.2 + std::fabs(u(gen)));
    at(t, n, k, k + 1) = (k % 3 == 0) ? b : -c;  // either of |b| >= |c| and |b| < |c|
    at(t, n, k + 1, k) = (k % 3 == 0) ? c : -b;
  }
  return t;
}

// Eigenvalues of T read from its diagonal blocks.
void values_of(int n, const Dense& t, std::vector<double>* wr, std::vector<double>* wi) {
  wr->assign(n, 0.0);
  wi->assign(n, 0.0);
  for (int k = 0; k < n; ++k) {
    (*wr)[k] = at(t, n, k, k);
    if (k + 1 < n && at(t, n, k + 1, k) != 0) {
      const double w =
          std::sqrt(std::fabs(at(t, n, k + 1, k))) * std::sqrt(std::fabs(at(t, n, k, k + 1)));
      (*wr)[k + 1] = at(t, n, k, k);
      (*wi)[k] = w;
      (*wi)[k + 1] = -w;
      ++k;
    }
  }
}

// Unit norm, largest component real and positive.
std::vector<cplx> normalised(std::vector<cplx> x) {
  double s = 0, best = -1;
  int k = 0;
  for (size_t i = 0; i < x.size(); ++i) {
    s += std::norm(x[i]);
    if (std::norm(x[i]) > best * (1 + 1e-10)) best = std::norm(x[i]), k = static_cast<int>(i);
  }
  const cplx f = std::conj(x[k]) / (std::abs(x[k]) * std::sqrt(s));
  for (cplx& v : x) v *= f;
  return x;
}

void expect_same_vectors(int n, const Dense& v, const Dense& ov, const std::vector<double>& wi,
                         double tol) {
  for (int k = 0; k < n; ++k) {
    const std::vector<cplx> x = normalised(geneigtest::eigenvector(n, v.data(), n, wi.data(), k));
    const std::vector<cplx> y = normalised(geneigtest::eigenvector(n, ov.data(), n, wi.data(), k));
    double d = 0;
    for (int i = 0; i < n; ++i) d = std::max(d, std::abs(x[i] - y[i]));
    EXPECT_LE(d, tol) << "vector " << k;
  }
}

TEST(GeneigRightVectors, VectorsOfTAgainstDtrevc3) {
  struct Case {
    int n;
    std::vector<int> pairs;
  };
  const Case cases[] = {{1, {}}, {2, {0}}, {7, {1, 4}}, {30, {0, 5, 10, 27}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.n);
    const int n = c.n;
    const Dense t = quasi_triangular(n, c.pairs, 10 + n);
    Dense v(static_cast<size_t>(n) * n, kGuard), ov(v.size());
    std::vector<double> work(2 * static_cast<size_t>(n) + 1, kGuard);
    rs::geneig_right_vectors(n, n, t.data(), n, 0, v.data(), work.data());
    EXPECT_EQ(rs::to_bits(work.back()), rs::to_bits(kGuard));
    ASSERT_EQ(geneigtest::lapack::trevc3('A', n, t.data(), n, ov.data(), n), 0);
    std::vector<double> wr, wi;
    values_of(n, t, &wr, &wi);
    // Rows below each vector's position are zero, and the scaling is by the
    // largest (|re| + |im|) component.
    for (int k = 0; k < n; ++k) {
      const bool pair = wi[k] != 0;
      const int last = pair && wi[k] > 0 ? k + 1 : k;
      double m = 0;
      for (int i = 0; i < n; ++i) {
        const double re = at(v, n, i, pair && wi[k] < 0 ? k - 1 : k);
        const double im = pair ? at(v, n, i, wi[k] > 0 ? k + 1 : k) : 0.0;
        if (i > last) {
          EXPECT_EQ(re, 0.0);
          EXPECT_EQ(im, 0.0);
        }
        m = std::max(m, std::fabs(re) + std::fabs(im));
      }
      EXPECT_NEAR(m, 1.0, 4 * kEps) << k;
    }
    for (int k = 0; k < n; ++k)
      if (wi[k] == 0) {
        for (int i = 0; i < n; ++i) EXPECT_NEAR(at(v, n, i, k), at(ov, n, i, k), 1e-12);
      }
    expect_same_vectors(n, v, ov, wi, 1e-12);
    EXPECT_LE(geneigtest::eigen_residual(n, t.data(), n, wr.data(), wi.data(), v.data(), n), 10.0);
  }
}

// With the back-transformation: the vectors of Q T Q' for a random
// orthogonal Q, against dtrevc3 ('B'), across the block boundaries: 95
// vectors make one block, 96 two, and a pair in work columns 0 and 1 closes
// a block of 96.
TEST(GeneigRightVectors, BackTransformedAgainstDtrevc3) {
  struct Case {
    int n;
    std::vector<int> pairs;
  };
  const Case cases[] = {{5, {1}}, {95, {}}, {96, {}}, {97, {1, 60}}, {97, {}}, {40, {3, 20, 38}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.n << " pairs " << c.pairs.size());
    const int n = c.n;
    const Dense t = quasi_triangular(n, c.pairs, 20 + n);
    // Q: a product of three random Householder reflectors.
    Dense q(static_cast<size_t>(n) * n, 0.0);
    for (int i = 0; i < n; ++i) at(q, n, i, i) = 1.0;
    std::mt19937_64 gen(40 + n);
    std::normal_distribution<double> g;
    for (int r = 0; r < 3; ++r) {
      std::vector<double> w(static_cast<size_t>(n));
      double ww = 0;
      for (double& x : w) x = g(gen), ww += x * x;
      for (int j = 0; j < n; ++j) {
        double s = 0;
        for (int i = 0; i < n; ++i) s += w[i] * at(q, n, i, j);
        for (int i = 0; i < n; ++i) at(q, n, i, j) -= 2.0 / ww * s * w[i];
      }
    }
    Dense v = q, ov = q;
    std::vector<double> work(static_cast<size_t>(rs::geneig_right_vectors_work(n, 1)) + 1, kGuard);
    rs::geneig_right_vectors(n, n, t.data(), n, 1, v.data(), work.data());
    EXPECT_EQ(rs::to_bits(work.back()), rs::to_bits(kGuard));
    ASSERT_EQ(geneigtest::lapack::trevc3('B', n, t.data(), n, ov.data(), n), 0);
    std::vector<double> wr, wi;
    values_of(n, t, &wr, &wi);
    expect_same_vectors(n, v, ov, wi, 1e-11);
    // A = Q T Q'
    Dense qt(q.size()), a(q.size());
    rs::blas::dgemm('N', 'N', n, n, n, 1.0, q.data(), n, t.data(), n, 0.0, qt.data(), n);
    rs::blas::dgemm('N', 'T', n, n, n, 1.0, qt.data(), n, q.data(), n, 0.0, a.data(), n);
    EXPECT_LE(geneigtest::eigen_residual(n, a.data(), n, wr.data(), wi.data(), v.data(), n), 10.0);
  }
}

// A diagonal T: the vectors of T are unit vectors, and with the
// back-transformation Q's columns scaled to a largest entry of magnitude 1.
TEST(GeneigRightVectors, DiagonalT) {
  const int n = 6;
  Dense t(36, 0.0);
  for (int i = 0; i < n; ++i) at(t, n, i, i) = i + 1.0;
  Dense v(36, kGuard);
  std::vector<double> work(static_cast<size_t>(rs::geneig_right_vectors_work(n, 1)));
  rs::geneig_right_vectors(n, n, t.data(), n, 0, v.data(), work.data());
  for (int j = 0; j < n; ++j)
    for (int i = 0; i < n; ++i) EXPECT_EQ(at(v, n, i, j), i == j ? 1.0 : 0.0);
  Dense q = geneigtest::random_dense(n, 3), w = q;
  rs::geneig_right_vectors(n, n, t.data(), n, 1, w.data(), work.data());
  for (int j = 0; j < n; ++j) {
    double m = 0;
    for (int i = 0; i < n; ++i) m = std::max(m, std::fabs(at(q, n, i, j)));
    for (int i = 0; i < n; ++i) EXPECT_NEAR(at(w, n, i, j), at(q, n, i, j) / m, 2 * kEps);
  }
}

}  // namespace
