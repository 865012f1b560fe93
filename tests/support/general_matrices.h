// Non-symmetric test matrices of the general eigen tests (column-major, n
// by n, leading dimension n): random, graded, the classically hard
// families, and the Hessenberg form of any of them.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "geneig/geneig_hessenberg.h"

namespace geneigtest {

using Dense = std::vector<double>;

inline double& at(Dense& a, int n, int i, int j) { return a[i + static_cast<size_t>(j) * n]; }
inline double at(const Dense& a, int n, int i, int j) { return a[i + static_cast<size_t>(j) * n]; }

// Uniform entries in [-1, 1).
inline Dense random_dense(int n, uint64_t seed) {
  std::mt19937_64 gen(seed);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  Dense a(static_cast<size_t>(n) * n);
  for (double& x : a) x = u(gen);
  return a;
}

// A := H A H for a few random Householder reflectors H (an orthogonal
// similarity that fills the matrix while keeping its eigenvalues).
inline Dense orthogonal_similarity(Dense a, int n, uint64_t seed) {
  std::mt19937_64 gen(seed);
  std::normal_distribution<double> g;
  for (int r = 0; r < 3; ++r) {
    std::vector<double> v(static_cast<size_t>(n));
    double vv = 0;
    for (double& x : v) {
      x = g(gen);
      vv += x * x;
    }
    const double beta = 2.0 / vv;
    // A := (I - beta v v') A
    for (int j = 0; j < n; ++j) {
      double s = 0;
      for (int i = 0; i < n; ++i) s += v[i] * at(a, n, i, j);
      for (int i = 0; i < n; ++i) at(a, n, i, j) -= beta * s * v[i];
    }
    // A := A (I - beta v v')
    for (int i = 0; i < n; ++i) {
      double s = 0;
      for (int j = 0; j < n; ++j) s += at(a, n, i, j) * v[j];
      for (int j = 0; j < n; ++j) at(a, n, i, j) -= beta * s * v[j];
    }
  }
  return a;
}

// D R D^-1 with D = diag(10^(k*span/(n-1))): a badly scaled similarity of a
// random matrix, which balancing undoes up to powers of two.
inline Dense graded(int n, double span, uint64_t seed) {
  Dense a = random_dense(n, seed);
  for (int j = 0; j < n; ++j)
    for (int i = 0; i < n; ++i) {
      const double di = std::pow(10.0, span * i / std::max(1, n - 1));
      const double dj = std::pow(10.0, span * j / std::max(1, n - 1));
      at(a, n, i, j) *= di / dj;
    }
  return a;
}

// Uniform entries in [-1, 1) of which `count` (positions drawn at random,
// repeats allowed) are replaced by +-value: a few huge entries among
// ordinary ones (value 1e247, count 1 to 3), or many tiny ones (value
// 1e-300, count a third of the entries).
inline Dense entries_among_unit(int n, double value, int count, uint64_t seed) {
  Dense a = random_dense(n, seed);
  std::mt19937_64 gen(seed ^ 0x9E3779B97F4A7C15ull);
  for (int h = 0; h < count; ++h) {
    const size_t k = gen() % a.size();
    a[k] = gen() % 2 ? value : -value;
  }
  return a;
}

// D R D^-1 with R random and D = diag(2^k_i), the k_i drawn uniformly from
// [-span, span]: balancing recovers R up to powers of two, so the balanced
// matrix is smaller than the largest entry by up to 2^span.
inline Dense power_of_two_similarity(int n, int span, uint64_t seed) {
  Dense a = random_dense(n, seed);
  std::mt19937_64 gen(seed ^ 0x9E3779B97F4A7C15ull);
  std::vector<int> k(static_cast<size_t>(n));
  for (int& e : k) e = static_cast<int>(gen() % (2 * span + 1)) - span;
  for (int j = 0; j < n; ++j)
    for (int i = 0; i < n; ++i) at(a, n, i, j) = std::ldexp(at(a, n, i, j), k[i] - k[j]);
  return a;
}

// R diag(10^(from + (to - from) j/(n-1))): columns graded from 10^from to
// 10^to (not a similarity).
inline Dense graded_columns(int n, double from, double to, uint64_t seed) {
  Dense a = random_dense(n, seed);
  for (int j = 0; j < n; ++j) {
    const double f = std::pow(10.0, from + (to - from) * j / std::max(1, n - 1));
    for (int i = 0; i < n; ++i) at(a, n, i, j) *= f;
  }
  return a;
}

// Jordan block of order n for the eigenvalue lambda.
inline Dense jordan(int n, double lambda) {
  Dense a(static_cast<size_t>(n) * n, 0.0);
  for (int i = 0; i < n; ++i) {
    at(a, n, i, i) = lambda;
    if (i + 1 < n) at(a, n, i, i + 1) = 1.0;
  }
  return a;
}

// Companion matrix of the monic polynomial with the given roots (ones on
// the subdiagonal, minus the coefficients in the last column).
inline Dense companion(const std::vector<double>& roots) {
  const int n = static_cast<int>(roots.size());
  std::vector<double> c(static_cast<size_t>(n) + 1, 0.0);  // c[k] coefficient of x^k
  c[0] = 1.0;
  int deg = 0;
  for (double r : roots) {
    for (int k = deg + 1; k >= 1; --k) c[k] = c[k - 1] - r * c[k];
    c[0] = -r * c[0];
    ++deg;
  }
  Dense a(static_cast<size_t>(n) * n, 0.0);
  for (int i = 1; i < n; ++i) at(a, n, i, i - 1) = 1.0;
  for (int i = 0; i < n; ++i) at(a, n, i, n - 1) = -c[i];
  return a;
}

// Grcar matrix: -1 on the subdiagonal, 1 on the diagonal and the k
// superdiagonals.
inline Dense grcar(int n, int k) {
  Dense a(static_cast<size_t>(n) * n, 0.0);
  for (int i = 0; i < n; ++i) {
    if (i > 0) at(a, n, i, i - 1) = -1.0;
    for (int j = i; j <= i + k && j < n; ++j) at(a, n, i, j) = 1.0;
  }
  return a;
}

// Kahan matrix: diag(1, s, ..., s^(n-1)) (I - c U), U the strictly upper
// ones, s = sin(theta), c = cos(theta).
inline Dense kahan(int n, double theta) {
  Dense a(static_cast<size_t>(n) * n, 0.0);
  const double s = std::sin(theta), c = std::cos(theta);
  double d = 1.0;
  for (int i = 0; i < n; ++i) {
    at(a, n, i, i) = d;
    for (int j = i + 1; j < n; ++j) at(a, n, i, j) = -c * d;
    d *= s;
  }
  return a;
}

// Block diagonal of identical rotations [cos t, -sin t; sin t, cos t]
// (repeated complex pairs), a trailing 1 when n is odd.
inline Dense rotation_blocks(int n, double t) {
  Dense a(static_cast<size_t>(n) * n, 0.0);
  int i = 0;
  for (; i + 1 < n; i += 2) {
    at(a, n, i, i) = std::cos(t);
    at(a, n, i, i + 1) = -std::sin(t);
    at(a, n, i + 1, i) = std::sin(t);
    at(a, n, i + 1, i + 1) = std::cos(t);
  }
  if (i < n) at(a, n, i, i) = 1.0;
  return a;
}

// P' U P for a random upper triangular U and a fixed permutation P.
inline Dense permuted_triangular(int n, uint64_t seed) {
  Dense u = random_dense(n, seed);
  for (int j = 0; j < n; ++j)
    for (int i = j + 1; i < n; ++i) at(u, n, i, j) = 0.0;
  std::vector<int> p(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) p[i] = (i * 7 + 3) % n;
  // gcd(7, n) must be 1 for p to be a permutation; fall back to a reversal.
  std::vector<bool> seen(static_cast<size_t>(n), false);
  bool perm = true;
  for (int i = 0; i < n; ++i) {
    if (seen[p[i]]) perm = false;
    seen[p[i]] = true;
  }
  if (!perm)
    for (int i = 0; i < n; ++i) p[i] = n - 1 - i;
  Dense a(static_cast<size_t>(n) * n);
  for (int j = 0; j < n; ++j)
    for (int i = 0; i < n; ++i) at(a, n, p[i], p[j]) = at(u, n, i, j);
  return a;
}

// Upper Hessenberg matrix from a square one by our reduction (entries
// below the subdiagonal zeroed).
inline Dense hessenberg_of(int n, const Dense& a0) {
  Dense h = a0;
  std::vector<double> tau(static_cast<size_t>(n)),
      work(static_cast<size_t>(rs::geneig_hessenberg_reduce_work(n, 0, n)));
  rs::geneig_hessenberg_reduce(n, 0, n, h.data(), n, tau.data(), work.data());
  for (int j = 0; j < n; ++j)
    for (int i = j + 2; i < n; ++i) at(h, n, i, j) = 0;
  return h;
}

}  // namespace geneigtest
