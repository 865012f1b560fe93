// Shared pieces of the Cholesky tests: guard zones, cheap SPD matrices and
// factor comparisons.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "cholesky/chol_run_state.h"
#include "common/blas.h"
#include "common/constants.h"
#include "support/guarded.h"
#include "support/lapack_cholesky_oracle.h"
#include "support/matrices.h"

namespace rstest {

// Guard entries hold the guard NaN of support/guarded.h (kGuard,
// is_guard): any change of a guarded entry shows up in a bitwise
// comparison.

// Symmetric, strongly diagonally dominant (so positive definite, condition
// about 3): entries in [-1, 1) off the diagonal, n plus that on it.  O(n^2).
inline Mat dominant_spd(int32_t n, uint64_t seed, int32_t ld = 0) {
  Mat r(n, n, ld);
  std::mt19937_64 gen(seed);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  for (int32_t j = 0; j < n; ++j) {
    for (int32_t i = j; i < n; ++i) {
      const double x = u(gen);
      r(i, j) = x;
      r(j, i) = x;
    }
    r(j, j) += n;
  }
  return r;
}

// Fills the padding rows (ld > m) and the triangle the kernel must not touch
// with the guard (lower: strictly upper part; upper: strictly lower part).
inline void guard_other_triangle(Mat& a, bool lower) {
  for (int32_t j = 0; j < a.n; ++j) {
    for (int32_t i = 0; i < a.ld; ++i) {
      const bool pad = i >= a.m;
      const bool other = lower ? i < j : i > j;
      if (pad || other) a.a[static_cast<size_t>(i) + static_cast<size_t>(j) * a.ld] = kGuard;
    }
  }
}

// Count of guard entries that changed (positions where expected holds the
// guard and actual does not hold it bit for bit).
inline int64_t broken_guards(const Mat& expected, const Mat& actual) {
  int64_t bad = 0;
  for (size_t k = 0; k < expected.a.size(); ++k) {
    if (is_guard(expected.a[k]) && !is_guard(actual.a[k])) ++bad;
  }
  return bad;
}

// Count of entries of the padding and of the untouched triangle that no
// longer hold the guard (the zone guard_other_triangle filled).
inline int64_t broken_guard_zone(const Mat& a, bool lower) {
  int64_t bad = 0;
  for (int32_t j = 0; j < a.n; ++j) {
    for (int32_t i = 0; i < a.ld; ++i) {
      const bool zone = i >= a.m || (lower ? i < j : i > j);
      if (zone && !is_guard(a.a[static_cast<size_t>(i) + static_cast<size_t>(j) * a.ld])) ++bad;
    }
  }
  return bad;
}

// || L - R ||_F / || R ||_F over the chosen triangle of the leading n by n.
inline double triangle_rel_diff(const Mat& l, const Mat& r, bool lower) {
  double d = 0, s = 0;
  for (int32_t j = 0; j < r.n; ++j) {
    for (int32_t i = lower ? j : 0; i < (lower ? r.m : j + 1); ++i) {
      const double e = l(i, j) - r(i, j);
      d += e * e;
      s += r(i, j) * r(i, j);
    }
  }
  return std::sqrt(d) / std::sqrt(s);
}

// || A - L L' ||_F / (|| A ||_F n eps) over the lower triangle, A full
// symmetric, L in the lower triangle of f.
inline double lower_residual(const Mat& a, const Mat& f) {
  const int32_t n = a.n;
  Mat l(n, n);
  for (int32_t j = 0; j < n; ++j)
    for (int32_t i = j; i < n; ++i) l(i, j) = f(i, j);
  Mat r(n, n);
  for (int32_t j = 0; j < n; ++j)
    for (int32_t i = 0; i < n; ++i) r(i, j) = a(i, j);
  // R := A - L L'
  rs::blas::dsyrk('L', 'N', n, n, -1.0, l.data(), l.ld, 1.0, r.data(), r.ld);
  double d = 0, s = 0;
  for (int32_t j = 0; j < n; ++j)
    for (int32_t i = j; i < n; ++i) {
      d += r(i, j) * r(i, j);
      s += a(i, j) * a(i, j);
    }
  return std::sqrt(d) / (std::sqrt(s) * n * kEps);
}

// Packed block-row upper storage of the upper triangle of a (the strictly
// lower part of the diagonal blocks holds the guard).
inline std::vector<double> pack_upper(const Mat& a, int32_t nb) {
  const int32_t n = a.n;
  const int32_t v = rs::chol_block_count(n, nb);
  const int32_t last = rs::chol_last_size(n, nb, v);
  const int32_t bs = v == 1 ? n : nb;
  std::vector<double> p(rs::chol_upper_packed_size(n, nb), kGuard);
  for (int32_t i = 0; i < v; ++i) {
    const int32_t h = v == 1 ? n : rs::chol_block_rows(i, v, nb, last);
    double* panel = p.data() + rs::chol_upper_panel_offset(n, bs, i);
    for (int32_t c = i * bs; c < n; ++c)
      for (int32_t r = i * bs; r < i * bs + h && r <= c; ++r)
        panel[(r - i * bs) + static_cast<int64_t>(c - i * bs) * h] = a(r, c);
  }
  return p;
}

inline Mat unpack_upper(const std::vector<double>& p, int32_t n, int32_t nb) {
  const int32_t v = rs::chol_block_count(n, nb);
  const int32_t last = rs::chol_last_size(n, nb, v);
  const int32_t bs = v == 1 ? n : nb;
  Mat u(n, n);
  for (int32_t i = 0; i < v; ++i) {
    const int32_t h = v == 1 ? n : rs::chol_block_rows(i, v, nb, last);
    const double* panel = p.data() + rs::chol_upper_panel_offset(n, bs, i);
    for (int32_t c = i * bs; c < n; ++c)
      for (int32_t r = i * bs; r < i * bs + h && r <= c; ++r)
        u(r, c) = panel[(r - i * bs) + static_cast<int64_t>(c - i * bs) * h];
  }
  return u;
}

}  // namespace rstest
