// Bidiagonal test matrices and the measures shared by the singular value
// tests.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "support/guarded.h"
#include "support/matrices.h"

namespace svdtest {

inline constexpr double kEps = std::numeric_limits<double>::epsilon();  // 2^-52

// The guarded buffers of the singular value tests (zero-filled inside).
using rstest::GuardedVec;

// Upper bidiagonal: diagonal d (n), superdiagonal e (n - 1, or n with an
// extra column).
struct Bidiag {
  std::string name;
  std::vector<double> d, e;
  int n() const { return static_cast<int>(d.size()); }
};

inline Bidiag random_bidiag(int n, uint64_t seed, int extra = 0) {
  std::mt19937_64 gen(seed);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  Bidiag b{"random" + std::to_string(n), {}, {}};
  for (int i = 0; i < n; ++i) b.d.push_back(u(gen));
  for (int i = 0; i < n - 1 + extra; ++i) b.e.push_back(u(gen));
  return b;
}

// Entries scaled by ratio^i down the diagonal (ratio < 1 grades downwards,
// > 1 upwards): singular values spread over many orders of magnitude, each
// determined to high relative accuracy.
inline Bidiag graded_bidiag(int n, double ratio, uint64_t seed, int extra = 0) {
  std::mt19937_64 gen(seed);
  std::uniform_real_distribution<double> u(0.5, 1.5);
  Bidiag b{"graded" + std::to_string(n) + "_r" + std::to_string(ratio), {}, {}};
  double s = 1.0;
  for (int i = 0; i < n; ++i) {
    b.d.push_back((i % 3 == 1 ? -1.0 : 1.0) * u(gen) * s);
    if (i < n - 1 + extra) b.e.push_back(u(gen) * s);
    s *= ratio;
  }
  return b;
}

// Diagonal close to 1 with tiny couplings: tightly clustered values.
inline Bidiag clustered_bidiag(int n, uint64_t seed, int extra = 0) {
  std::mt19937_64 gen(seed);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  Bidiag b{"clustered" + std::to_string(n), {}, {}};
  for (int i = 0; i < n; ++i) b.d.push_back(1.0 + 1e-12 * u(gen));
  for (int i = 0; i < n - 1 + extra; ++i) b.e.push_back(1e-9 * u(gen));
  return b;
}

// Random with one diagonal entry tiny: one singular value near 0.
inline Bidiag near_singular_bidiag(int n, uint64_t seed, int extra = 0) {
  Bidiag b = random_bidiag(n, seed, extra);
  b.name = "nearsingular" + std::to_string(n);
  b.d[static_cast<size_t>(n / 2)] = 1e-13;
  return b;
}

// Random with an exact zero on the diagonal: an exact zero singular value.
inline Bidiag zero_diag_bidiag(int n, uint64_t seed, int extra = 0) {
  Bidiag b = random_bidiag(n, seed, extra);
  b.name = "zerodiag" + std::to_string(n);
  b.d[static_cast<size_t>(n / 3)] = 0.0;
  return b;
}

// All off-diagonal entries 0 (extra column kept).
inline Bidiag diagonal_bidiag(int n, uint64_t seed, int extra = 0) {
  Bidiag b = random_bidiag(n, seed, extra);
  b.name = "diagonal" + std::to_string(n);
  for (int i = 0; i < n - 1; ++i) b.e[static_cast<size_t>(i)] = 0.0;
  return b;
}

// The families of the accuracy tables, with sqre extra entries of e.
inline std::vector<Bidiag> families(int extra = 0) {
  std::vector<Bidiag> out;
  for (int n : {1, 2, 3, 4, 7, 17, 25, 40}) {
    out.push_back(random_bidiag(n, 100 + n, extra));
    if (n >= 3) {
      out.push_back(graded_bidiag(n, 0.5, 200 + n, extra));
      out.push_back(graded_bidiag(n, 2.0, 300 + n, extra));
      out.push_back(clustered_bidiag(n, 400 + n, extra));
      out.push_back(near_singular_bidiag(n, 500 + n, extra));
      out.push_back(zero_diag_bidiag(n, 600 + n, extra));
      out.push_back(diagonal_bidiag(n, 700 + n, extra));
    }
  }
  // Strong grading: values over about 60 orders of magnitude.
  out.push_back(graded_bidiag(20, 1e-3, 811, extra));
  out.push_back(graded_bidiag(20, 1e3, 812, extra));
  return out;
}

// The dense n by (n + extra) matrix.
inline rstest::Mat dense(const Bidiag& b, int extra) {
  const int n = b.n();
  rstest::Mat a(n, n + extra);
  for (int i = 0; i < n; ++i) {
    a(i, i) = b.d[static_cast<size_t>(i)];
    if (i + 1 < n + extra) a(i, i + 1) = b.e[static_cast<size_t>(i)];
  }
  return a;
}

inline rstest::Mat identity(int n) {
  rstest::Mat a(n, n);
  for (int i = 0; i < n; ++i) a(i, i) = 1.0;
  return a;
}

// Largest relative error of computed singular values against reference
// ones (both sorted the same way), in units of n*eps; a reference value of
// 0 is measured against the largest value.
inline double relative_error_ratio(const std::vector<double>& got, const std::vector<double>& ref) {
  const size_t n = ref.size();
  double smax = 0.0;
  for (double v : ref) smax = std::max(smax, std::fabs(v));
  double worst = 0.0;
  for (size_t i = 0; i < n; ++i) {
    const double scale = ref[i] != 0.0 ? std::fabs(ref[i]) : (smax > 0.0 ? smax : 1.0);
    worst = std::max(worst, std::fabs(got[i] - ref[i]) / scale);
  }
  return worst / (static_cast<double>(std::max<size_t>(n, 1)) * kEps);
}

// || A - U diag(s) VT(0:n, :) ||_F / (||A||_F n eps) for A n by nc.
inline double residual_ratio(const rstest::Mat& a, const rstest::Mat& u, const double* s,
                             const rstest::Mat& vt) {
  const int n = a.m, nc = a.n;
  double num = 0.0;
  for (int j = 0; j < nc; ++j) {
    for (int i = 0; i < n; ++i) {
      double v = 0.0;
      for (int k = 0; k < n; ++k) v += u(i, k) * s[k] * vt(k, j);
      const double r = a(i, j) - v;
      num += r * r;
    }
  }
  const double an = rstest::frobenius(a);
  return std::sqrt(num) / ((an > 0.0 ? an : 1.0) * std::max(n, 1) * kEps);
}

// || Q^T Q - I ||_F / (n eps) over the columns of q, and the same for rows.
inline double orthogonality_ratio(const rstest::Mat& q) {
  return rstest::orthogonality(q) / (std::max(q.n, 1) * kEps);
}
inline double row_orthogonality_ratio(const rstest::Mat& q) {
  rstest::Mat t(q.n, q.m);
  for (int i = 0; i < q.m; ++i)
    for (int j = 0; j < q.n; ++j) t(j, i) = q(i, j);
  return orthogonality_ratio(t);
}

}  // namespace svdtest
