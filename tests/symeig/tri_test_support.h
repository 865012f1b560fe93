// Tridiagonal test matrices and measures shared by the tests of the
// tridiagonal eigen solvers: the table of matrix families (each also scaled
// across the exponent range), the residual and orthogonality measures, and
// arrays with NaN guard zones.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "common/blas.h"
#include "support/guarded.h"

namespace tritest {

// The machine epsilon of the measures below, 2^-52.
inline constexpr double kEps = std::numeric_limits<double>::epsilon();

struct Tri {
  std::string name;
  std::vector<double> d, e;  // e has max(n - 1, 0) entries
  int n() const { return static_cast<int>(d.size()); }
};

inline Tri wilkinson(int n) {  // W_n^+: d_i = |(n-1)/2 - i|, e = 1
  Tri t{"wilkinson" + std::to_string(n), {}, {}};
  for (int i = 0; i < n; ++i) t.d.push_back(std::fabs((n - 1) / 2.0 - i));
  t.e.assign(n > 0 ? n - 1 : 0, 1.0);
  return t;
}

// Copies of W21+ glued by a small coupling: many close pairs, heavy deflation.
inline Tri glued_wilkinson(int copies, double glue) {
  Tri w = wilkinson(21);
  Tri t{"glued" + std::to_string(copies) + "x21_" +
            std::to_string(static_cast<int>(-std::log10(glue))),
        {},
        {}};
  for (int c = 0; c < copies; ++c) {
    t.d.insert(t.d.end(), w.d.begin(), w.d.end());
    t.e.insert(t.e.end(), w.e.begin(), w.e.end());
    if (c + 1 < copies) t.e.push_back(glue);
  }
  return t;
}

inline Tri random_tri(int n, uint64_t seed) {
  Tri t{"random" + std::to_string(n), std::vector<double>(n),
        std::vector<double>(n > 0 ? n - 1 : 0)};
  std::mt19937_64 gen(seed);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  for (auto& v : t.d) v = u(gen);
  for (auto& v : t.e) v = u(gen);
  return t;
}

inline Tri clustered(int n, uint64_t seed) {  // d_i = 1 + i*1e-14, tiny couplings
  Tri t{"clustered" + std::to_string(n), std::vector<double>(n),
        std::vector<double>(n > 0 ? n - 1 : 0)};
  std::mt19937_64 gen(seed);
  std::uniform_real_distribution<double> u(0.1e-14, 1e-14);
  for (int i = 0; i < n; ++i) t.d[i] = 1.0 + i * 1e-14;
  for (auto& v : t.e) v = u(gen);
  return t;
}

inline Tri graded(int n) {  // d_i = 10^-i, e_i = 0.5*10^-(i + 1/2)
  Tri t{"graded" + std::to_string(n), std::vector<double>(n),
        std::vector<double>(n > 0 ? n - 1 : 0)};
  for (int i = 0; i < n; ++i) t.d[i] = std::pow(10.0, -i);
  for (int i = 0; i + 1 < n; ++i) t.e[i] = 0.5 * std::pow(10.0, -(i + 0.5));
  return t;
}

inline Tri zero_tri(int n) {
  return Tri{"zero" + std::to_string(n), std::vector<double>(n, 0.0),
             std::vector<double>(n > 0 ? n - 1 : 0, 0.0)};
}

inline Tri diagonal_signed_zeros(int n, uint64_t seed) {
  Tri t = random_tri(n, seed);
  t.name = "diag_pm0_" + std::to_string(n);
  for (int i = 0; i < n; ++i) {
    if (i % 3 == 0) t.d[i] = 0.0;
    if (i % 3 == 1) t.d[i] = -0.0;
  }
  for (int i = 0; i + 1 < n; ++i) t.e[i] = i % 2 ? 0.0 : -0.0;
  return t;
}

// Blocks of the given orders separated by zero couplings.
inline Tri split_blocks(const std::vector<int>& orders, uint64_t seed) {
  Tri t{"split", {}, {}};
  for (size_t b = 0; b < orders.size(); ++b) {
    Tri r = random_tri(orders[b], seed + b);
    t.d.insert(t.d.end(), r.d.begin(), r.d.end());
    t.e.insert(t.e.end(), r.e.begin(), r.e.end());
    if (b + 1 < orders.size()) t.e.push_back(0.0);
    t.name += '_';
    t.name += std::to_string(orders[b]);
  }
  return t;
}

inline Tri explicit_tri(std::string name, std::vector<double> d, std::vector<double> e) {
  return Tri{std::move(name), std::move(d), std::move(e)};
}

inline Tri scaled(const Tri& t, double s) {
  Tri r = t;
  for (auto& v : r.d) v *= s;
  for (auto& v : r.e) v *= s;
  char buf[32];
  std::snprintf(buf, sizeof buf, "_x%.0e", s);
  r.name += buf;
  return r;
}

// The family table: every shape of the solvers' paths (leaf partitions 25,
// 26 and 51, splits into blocks of every kind, deflation-heavy glued
// matrices, clusters, grading, zeros).
inline std::vector<Tri> base_families() {
  return {
      explicit_tri("order0", {}, {}),
      explicit_tri("order1", {-2.5}, {}),
      explicit_tri("antidiag2", {0.0, 0.0}, {1.0}),
      explicit_tri("two_one", {2.0, 2.0}, {1.0}),
      explicit_tri("descending3", {3.0, 1.0, -4.0}, {0.5, 0.25}),
      wilkinson(21),
      glued_wilkinson(3, 1e-8),
      glued_wilkinson(5, 1e-14),
      glued_wilkinson(2, 1e-11),
      clustered(40, 5),
      graded(30),
      random_tri(10, 1),
      random_tri(25, 2),
      random_tri(26, 3),
      random_tri(51, 4),
      random_tri(120, 6),
      zero_tri(7),
      zero_tri(30),
      diagonal_signed_zeros(12, 7),
      diagonal_signed_zeros(40, 8),
      split_blocks({1, 2, 1, 7, 25, 1, 26, 3, 40, 1}, 20),
  };
}

inline const std::vector<double>& family_scales() {
  static const std::vector<double> s = {1.0, 1e-300, 1e-150, 1e-20, 1e20, 1e154, 1e300};
  return s;
}

inline double one_norm(const Tri& t) {
  double r = 0.0;
  const int n = t.n();
  for (int i = 0; i < n; ++i) {
    double c = std::fabs(t.d[i]);
    if (i > 0) c += std::fabs(t.e[i - 1]);
    if (i + 1 < n) c += std::fabs(t.e[i]);
    r = std::max(r, c);
  }
  return r;
}

// ||T Z - Z diag(w)||_F / (||T||_1 * n * eps), computed in units of the
// largest entry so that no scale overflows or underflows.
inline double residual_ratio(const Tri& t, const double* z, int ldz, const double* w) {
  const int n = t.n();
  const double tn = one_norm(t);
  if (n == 0 || tn == 0.0) return 0.0;
  const double inv = 1.0 / tn;
  double sum = 0.0;
  for (int j = 0; j < n; ++j) {
    const double* zj = z + static_cast<size_t>(j) * ldz;
    for (int i = 0; i < n; ++i) {
      double v = (t.d[i] * inv) * zj[i] - (w[j] * inv) * zj[i];
      if (i > 0) v += (t.e[i - 1] * inv) * zj[i - 1];
      if (i + 1 < n) v += (t.e[i] * inv) * zj[i + 1];
      sum += v * v;
    }
  }
  return std::sqrt(sum) / (n * kEps);
}

// ||Z'Z - I||_F / (n * eps).
inline double orthogonality_ratio(int n, const double* z, int ldz) {
  if (n == 0) return 0.0;
  std::vector<double> g(static_cast<size_t>(n) * n);
  // Lower triangle of Z'Z; the strictly lower entries count twice.
  rs::blas::dsyrk('L', 'T', n, n, 1.0, z, ldz, 0.0, g.data(), n);
  double sum = 0.0;
  for (int j = 0; j < n; ++j)
    for (int i = j; i < n; ++i) {
      const double v = g[i + static_cast<size_t>(j) * n] - (i == j ? 1.0 : 0.0);
      sum += (i == j ? 1.0 : 2.0) * v * v;
    }
  return std::sqrt(sum) / (n * kEps);
}

// max |w - ref| / (n * eps * ||T||_1); 0 for an empty or zero matrix.
inline double value_error_ratio(const Tri& t, const double* w, const double* ref) {
  const int n = t.n();
  const double tn = one_norm(t);
  if (n == 0 || tn == 0.0) {
    for (int i = 0; i < n; ++i) {
      if (w[i] != ref[i]) return std::numeric_limits<double>::infinity();
    }
    return 0.0;
  }
  double worst = 0.0;
  for (int i = 0; i < n; ++i) worst = std::max(worst, std::fabs(w[i] / tn - ref[i] / tn));
  return worst / (std::max(n, 1) * kEps);
}

// Worst ratios over a series of eigendecompositions checked by
// expect_eigenpairs_near; record() stores them as test properties.
struct WorstRatios {
  double val = 0, res = 0, orth = 0;
  void record() const {
    ::testing::Test::RecordProperty("worst_value_ratio", std::to_string(val));
    ::testing::Test::RecordProperty("worst_residual_ratio", std::to_string(res));
    ::testing::Test::RecordProperty("worst_orthogonality_ratio", std::to_string(orth));
  }
};

// Eigenpairs w, z (n by n, leading dimension n) of t against the oracle's
// eigenvalues ref: the value error, residual and orthogonality ratios are
// each at most 4.  The ratios are folded into *worst when it is given.
inline void expect_eigenpairs_near(const Tri& t, const double* w, const double* z,
                                   const double* ref, WorstRatios* worst = nullptr) {
  const int n = t.n();
  const double v = value_error_ratio(t, w, ref);
  const double res = residual_ratio(t, z, n, w);
  const double orth = orthogonality_ratio(n, z, n);
  EXPECT_LE(v, 4.0) << t.name;
  EXPECT_LE(res, 4.0) << t.name;
  EXPECT_LE(orth, 4.0) << t.name;
  if (worst != nullptr) {
    worst->val = std::max(worst->val, v);
    worst->res = std::max(worst->res, res);
    worst->orth = std::max(worst->orth, orth);
  }
}

// Eigenvalues of t by an oracle with eigenvectors, called as
// oracle(n, d, e, z) on copies of t's entries (e with one spare entry, z
// n*n + 1 doubles); the oracle's status is expected to be 0.
template <typename Oracle>
std::vector<double> oracle_eigenvalues(const Tri& t, Oracle oracle) {
  const int n = t.n();
  std::vector<double> d = t.d, e = t.e, z(static_cast<size_t>(n) * n + 1);
  e.push_back(0.0);
  EXPECT_EQ(oracle(n, d.data(), e.data(), z.data()), 0) << t.name;
  return d;
}

inline bool ascending(const std::vector<double>& w, int n) {
  for (int i = 1; i < n; ++i) {
    if (w[i] < w[i - 1]) return false;
  }
  return true;
}

// The guarded arrays of the tridiagonal tests.
using rstest::GuardedInt;
using rstest::GuardedVec;

}  // namespace tritest
