/*
 * Builds seeded test matrices and computes the norms by which tests judge results. The generators
 * start from random_matrix, which seeds a fresh engine on each call, so the same seed and shape
 * repeat the same entries. The positive definite ones then form a product with dgemm, and the
 * row-major variants copy entries out through Mat's indexing. The measures and multiply use plain
 * loops and do not go through the BLAS.
 */
#include "support/matrices.h"

#include <cmath>

#include "common/blas.h"

namespace rstest {

// Draws run column by column over the m rows alone, so ld changes the padding but not the entries.
Mat random_matrix(int32_t m, int32_t n, uint64_t seed, int32_t ld) {
  Mat r(m, n, ld);
  std::mt19937_64 gen(seed);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  for (int32_t j = 0; j < n; ++j)
    for (int32_t i = 0; i < m; ++i) r(i, j) = u(gen);
  return r;
}

std::vector<double> random_rowmajor(int32_t m, int32_t n, uint64_t seed, double scale) {
  Mat a = random_matrix(m, n, seed);
  std::vector<double> r(static_cast<size_t>(m) * n);
  for (int32_t i = 0; i < m; ++i)
    for (int32_t j = 0; j < n; ++j) r[static_cast<size_t>(i) * n + j] = scale * a(i, j);
  return r;
}

Mat random_spd(int32_t n, uint64_t seed, int32_t ld) {
  Mat b = random_matrix(n, n, seed);
  Mat r(n, n, ld);
  if (n > 0)
    rs::blas::dgemm('N', 'T', n, n, n, 1.0, b.data(), b.ld, b.data(), b.ld, 0.0, r.data(), r.ld);
  // B B' has no negative eigenvalues, so adding n to the diagonal lifts them all to about n or
  // more.
  for (int32_t i = 0; i < n; ++i) r(i, i) += n;
  return r;
}

std::vector<double> random_spd_rowmajor(int32_t n, uint64_t seed) {
  const Mat a = random_spd(n, seed);
  std::vector<double> r(static_cast<size_t>(n) * n);
  for (int32_t i = 0; i < n; ++i)
    for (int32_t j = 0; j < n; ++j) r[static_cast<size_t>(i) * n + j] = a(i, j);
  return r;
}

Mat graded_spd(int32_t n, double cond, uint64_t seed) {
  // Q diag(d) Q' with Q from the QR of a random matrix, built by Gram-Schmidt.
  Mat q = random_matrix(n, n, seed);
  for (int32_t j = 0; j < n; ++j) {
    // The second pass removes the components along earlier columns that rounding left after the
    // first.
    for (int pass = 0; pass < 2; ++pass) {
      for (int32_t k = 0; k < j; ++k) {
        double d = 0;
        for (int32_t i = 0; i < n; ++i) d += q(i, k) * q(i, j);
        for (int32_t i = 0; i < n; ++i) q(i, j) -= d * q(i, k);
      }
    }
    double s = 0;
    for (int32_t i = 0; i < n; ++i) s += q(i, j) * q(i, j);
    s = std::sqrt(s);
    for (int32_t i = 0; i < n; ++i) q(i, j) /= s;
  }
  Mat qd = q;
  for (int32_t j = 0; j < n; ++j) {
    // For n = 3 and cond = 100 the eigenvalues are 1, 0.1 and 0.01; n = 1 would divide by zero,
    // hence the constant.
    double d = n > 1 ? std::pow(cond, -static_cast<double>(j) / (n - 1)) : 1.0;
    for (int32_t i = 0; i < n; ++i) qd(i, j) *= d;
  }
  Mat r(n, n);
  if (n > 0)
    rs::blas::dgemm('N', 'T', n, n, n, 1.0, qd.data(), qd.ld, q.data(), q.ld, 0.0, r.data(), r.ld);
  // dgemm may round the two triangles differently; averaging each pair makes the result exactly
  // symmetric.
  for (int32_t j = 0; j < n; ++j)
    for (int32_t i = 0; i < j; ++i) r(i, j) = r(j, i) = 0.5 * (r(i, j) + r(j, i));
  return r;
}

Mat multiply(const Mat& a, bool ta, const Mat& b, bool tb) {
  int32_t m = ta ? a.n : a.m, k = ta ? a.m : a.n, n = tb ? b.m : b.n;
  Mat c(m, n);
  for (int32_t j = 0; j < n; ++j)
    for (int32_t i = 0; i < m; ++i) {
      double s = 0;
      for (int32_t l = 0; l < k; ++l) s += (ta ? a(l, i) : a(i, l)) * (tb ? b(j, l) : b(l, j));
      c(i, j) = s;
    }
  return c;
}

double frobenius(const Mat& a) {
  double s = 0;
  for (int32_t j = 0; j < a.n; ++j)
    for (int32_t i = 0; i < a.m; ++i) s += a(i, j) * a(i, j);
  return std::sqrt(s);
}

double max_abs(const Mat& a) {
  double s = 0;
  for (int32_t j = 0; j < a.n; ++j)
    for (int32_t i = 0; i < a.m; ++i) s = std::fmax(s, std::fabs(a(i, j)));
  return s;
}

double diff_frobenius(const Mat& a, const Mat& b) {
  double s = 0;
  for (int32_t j = 0; j < a.n; ++j)
    for (int32_t i = 0; i < a.m; ++i) s += (a(i, j) - b(i, j)) * (a(i, j) - b(i, j));
  return std::sqrt(s);
}

double orthogonality(const Mat& q) {
  double s = 0;
  for (int32_t j = 0; j < q.n; ++j)
    for (int32_t i = 0; i < q.n; ++i) {
      double d = 0;
      for (int32_t l = 0; l < q.m; ++l) d += q(l, i) * q(l, j);
      d -= (i == j) ? 1.0 : 0.0;
      s += d * d;
    }
  return std::sqrt(s);
}

}  // namespace rstest
