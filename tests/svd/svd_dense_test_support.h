// Dense test matrices and BLAS-based measures shared by the tests of the
// bidiagonal reductions and the singular value driver.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "common/blas.h"
#include "support/lapack_svd_op_oracle.h"
#include "support/lapack_svd_oracle.h"
#include "support/matrices.h"

namespace svdtest {

using rstest::Mat;

inline constexpr double kEpsilon = 2.220446049250313e-16;  // 2^-52

inline Mat identity_matrix(int n) {
  Mat a(n, n);
  for (int i = 0; i < n; ++i) a(i, i) = 1.0;
  return a;
}

// ||Q'Q - I||_F / (max(rows, cols) eps) over the columns of the m by n q.
inline double column_orthogonality(const Mat& q) {
  if (q.n == 0) return 0.0;
  Mat g(q.n, q.n);
  // G := Q' * Q
  rs::blas::dgemm('T', 'N', q.n, q.n, q.m, 1.0, q.data(), q.ld, q.data(), q.ld, 0.0, g.data(),
                  g.ld);
  double s = 0.0;
  for (int j = 0; j < q.n; ++j)
    for (int i = 0; i < q.n; ++i) {
      const double d = g(i, j) - (i == j ? 1.0 : 0.0);
      s += d * d;
    }
  return std::sqrt(s) / (std::max(q.m, q.n) * kEpsilon);
}

// The same over the rows.
inline double row_orthogonality(const Mat& q) {
  Mat t(q.n, q.m);
  for (int j = 0; j < q.n; ++j)
    for (int i = 0; i < q.m; ++i) t(j, i) = q(i, j);
  return column_orthogonality(t);
}

// ||A - U(:, 0:k-1) diag(s) VT(0:k-1, :)||_F / (||A||_F max(m, n) eps).
inline double svd_residual(const Mat& a, const Mat& u, const double* s, const Mat& vt) {
  const int m = a.m, n = a.n, k = std::min(m, n);
  if (k == 0) return 0.0;
  Mat us(m, k);
  for (int j = 0; j < k; ++j)
    for (int i = 0; i < m; ++i) us(i, j) = u(i, j) * s[j];
  Mat r = a;
  // R := A - US * VT(0:k-1, :)
  rs::blas::dgemm('N', 'N', m, n, k, -1.0, us.data(), us.ld, vt.data(), vt.ld, 1.0, r.data(), r.ld);
  const double an = rstest::frobenius(a);
  return rstest::frobenius(r) / ((an > 0.0 ? an : 1.0) * std::max(m, n) * kEpsilon);
}

// max |s - ref| / (max(m, n) eps max(ref)) (0 for an all-zero ref and s).
inline double value_error(const std::vector<double>& s, const std::vector<double>& ref, int m,
                          int n) {
  double smax = 0.0, worst = 0.0;
  for (double v : ref) smax = std::max(smax, std::fabs(v));
  for (size_t i = 0; i < ref.size(); ++i) worst = std::max(worst, std::fabs(s[i] - ref[i]));
  if (smax == 0.0) return worst == 0.0 ? 0.0 : INFINITY;
  return worst / (std::max(m, n) * kEpsilon * smax);
}

// Singular values by dgesdd('N'), decreasing.
inline std::vector<double> oracle_singular_values(const Mat& a) {
  Mat c = a;
  std::vector<double> s(static_cast<size_t>(std::max(std::min(a.m, a.n), 1)));
  svdoporacle::gesdd('N', a.m, a.n, c.data(), c.ld, s.data(), nullptr, 1, nullptr, 1);
  s.resize(static_cast<size_t>(std::min(a.m, a.n)));
  return s;
}

// Singular values of the upper bidiagonal (d, e) by dlasq1, decreasing.
inline std::vector<double> bidiagonal_values(std::vector<double> d, std::vector<double> e) {
  const int n = static_cast<int>(d.size());
  e.resize(static_cast<size_t>(std::max(n, 1)));
  svdoracle::lasq1(n, d.data(), e.data());
  return d;
}

// Test matrices of the dense tables.
struct DenseCase {
  std::string name;
  Mat a;
};

inline Mat scaled(Mat a, double f) {
  for (double& x : a.a) x *= f;
  return a;
}

// Rank r: the product of m by r and r by n random factors.
inline Mat rank_deficient(int m, int n, int r, uint64_t seed) {
  Mat x = rstest::random_matrix(m, r, seed), y = rstest::random_matrix(r, n, seed + 1);
  Mat a(m, n);
  rs::blas::dgemm('N', 'N', m, n, r, 1.0, x.data(), x.ld, y.data(), y.ld, 0.0, a.data(), a.ld);
  return a;
}

// Columns scaled by ratio^j: singular values spread over many magnitudes.
inline Mat graded(int m, int n, double ratio, uint64_t seed) {
  Mat a = rstest::random_matrix(m, n, seed);
  double f = 1.0;
  for (int j = 0; j < n; ++j, f *= ratio)
    for (int i = 0; i < m; ++i) a(i, j) *= f;
  return a;
}

// H(i, j) = 1 / (i + j + 1).
inline Mat hilbert(int m, int n) {
  Mat a(m, n);
  for (int j = 0; j < n; ++j)
    for (int i = 0; i < m; ++i) a(i, j) = 1.0 / (i + j + 1);
  return a;
}

// U diag(1 + small) V' for random orthogonal U, V: tightly clustered values.
inline Mat clustered(int m, int n, uint64_t seed) {
  Mat a = rstest::random_matrix(m, n, seed);
  const int k = std::min(m, n);
  Mat c = a;
  Mat u(m, m), vt(n, n);
  std::vector<double> s(static_cast<size_t>(k));
  svdoporacle::gesdd('A', m, n, c.data(), c.ld, s.data(), u.data(), u.ld, vt.data(), vt.ld);
  Mat r(m, n);
  for (int l = 0; l < k; ++l) {
    const double sl = 1.0 + 1e-10 * l;
    for (int j = 0; j < n; ++j)
      for (int i = 0; i < m; ++i) r(i, j) += u(i, l) * sl * vt(l, j);
  }
  return r;
}

}  // namespace svdtest
