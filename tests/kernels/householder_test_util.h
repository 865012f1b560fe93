// Measures shared by the Householder and QR tests.
//
// Every matrix sits in a guarded array (support/guarded.h): a leading
// dimension above its row count (gap rows) and guard cells in front and
// behind, all holding the guard NaN that must survive bit for bit; a read of
// it poisons the results with NaN.  Workspaces are sized exactly by the
// routine's formula and guarded the same way, their inside holding the guard
// NaN too.
#pragma once

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "common/blas.h"
#include "support/guarded.h"
#include "support/matrices.h"

namespace qrtest {

inline constexpr double kUnit = 1.1102230246251565e-16;  // 2^-53

using rstest::GuardedMat;
using rstest::GuardedVec;

inline rstest::Mat scaled(rstest::Mat a, double s) {
  for (double& x : a.a) x *= s;
  return a;
}

// Largest |a(i, j) - b(i, j)| over the m by n block, NaN-aware (NaN gives
// infinity).
template <typename A, typename B>
double max_diff(const A& a, const B& b, int32_t m, int32_t n) {
  double d = 0.0;
  for (int32_t j = 0; j < n; ++j)
    for (int32_t i = 0; i < m; ++i) {
      const double e = std::fabs(a(i, j) - b(i, j));
      if (!(e <= d)) d = std::isnan(e) ? INFINITY : e;
    }
  return d;
}

template <typename A>
double max_abs_of(const A& a, int32_t m, int32_t n) {
  double d = 0.0;
  for (int32_t j = 0; j < n; ++j)
    for (int32_t i = 0; i < m; ++i) d = std::fmax(d, std::fabs(a(i, j)));
  return d;
}

// ||A - Q*R||_F / (||A||_F * max(m, n) * eps) for Q m by p (only its first
// p columns) and R p by n upper triangular held in the upper part of r.
// A and R are first scaled by a power of two that brings A's largest entry
// near 1, so that tiny and huge matrices are measured alike.
inline double qr_residual(const rstest::Mat& a, const rstest::Mat& q, const rstest::Mat& r) {
  const int32_t m = a.m, n = a.n, p = q.n;
  const double big = max_abs_of(a, m, n);
  const int e = big > 0.0 ? std::ilogb(big) : 0;
  rstest::Mat ru(p, n);
  for (int32_t j = 0; j < n; ++j)
    for (int32_t i = 0; i <= j && i < p; ++i) ru(i, j) = std::ldexp(r(i, j), -e);
  rstest::Mat d = a;
  for (double& x : d.a) x = std::ldexp(x, -e);
  const double an = rstest::frobenius(d);
  if (m > 0 && n > 0 && p > 0)
    rs::blas::dgemm('N', 'N', m, n, p, -1.0, q.data(), q.ld, ru.data(), ru.ld, 1.0, d.data(), d.ld);
  const int32_t mx = m > n ? m : n;
  return an == 0.0 ? rstest::frobenius(d) : rstest::frobenius(d) / (an * mx * kUnit);
}

// ||Q'Q - I||_F / (n * eps) over the columns of Q.
inline double orth_measure(const rstest::Mat& q) {
  const int32_t n = q.n;
  if (n == 0) return 0.0;
  rstest::Mat g(n, n);
  rs::blas::dgemm('T', 'N', n, n, q.m, 1.0, q.data(), q.ld, q.data(), q.ld, 0.0, g.data(), g.ld);
  for (int32_t i = 0; i < n; ++i) g(i, i) -= 1.0;
  return rstest::frobenius(g) / (n * kUnit);
}

}  // namespace qrtest
