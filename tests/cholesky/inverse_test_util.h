// Helpers of the inverse family's tests: guarded matrices whose padding and
// unused triangle hold a NaN sentinel that must survive bit for bit, and
// the normwise measures the tests compare against.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "cholesky/chol_run_state.h"
#include "common/blas.h"
#include "support/guarded.h"
#include "support/lapack_cholesky_oracle.h"
#include "support/matrices.h"

namespace invtest {

using rstest::Mat;

// Guard entries hold the guard NaN of support/guarded.h.
inline double guard_value() { return rstest::kGuard; }
using rstest::is_guard;

inline bool in_triangle(bool lower, int32_t i, int32_t j) { return lower ? i >= j : i <= j; }

// n by n matrix with leading dimension n + pad, every element the guard,
// then the chosen triangle (with the diagonal) copied from src.
inline Mat guarded_triangle(const Mat& src, bool lower, int32_t pad = 3) {
  const int32_t n = src.n;
  Mat g(n, n, n + pad, guard_value());
  for (int32_t j = 0; j < n; ++j)
    for (int32_t i = 0; i < n; ++i)
      if (in_triangle(lower, i, j)) g(i, j) = src(i, j);
  return g;
}

// Counts the elements outside the chosen triangle (padding rows included)
// that lost the guard pattern.
inline int64_t guard_damage(const Mat& g, bool lower) {
  int64_t bad = 0;
  for (int32_t j = 0; j < g.n; ++j)
    for (int32_t i = 0; i < g.ld; ++i) {
      const bool inside = i < g.m && in_triangle(lower, i, j);
      if (!inside && !is_guard(g(i, j))) ++bad;
    }
  return bad;
}

// Full square copy of the chosen triangle, the other one set to zero
// (triangular) or mirrored (symmetric).
inline Mat triangle_of(const Mat& g, bool lower, bool symmetric) {
  const int32_t n = g.n;
  Mat r(n, n);
  for (int32_t j = 0; j < n; ++j)
    for (int32_t i = 0; i < n; ++i) {
      if (in_triangle(lower, i, j)) {
        r(i, j) = g(i, j);
      } else {
        r(i, j) = symmetric ? g(j, i) : 0.0;
      }
    }
  return r;
}

inline double one_norm(const Mat& a) {
  double best = 0.0;
  for (int32_t j = 0; j < a.n; ++j) {
    double s = 0.0;
    for (int32_t i = 0; i < a.m; ++i) s += std::fabs(a(i, j));
    best = std::max(best, s);
  }
  return best;
}

inline Mat product(const Mat& a, const Mat& b) {
  Mat c(a.m, b.n);
  if (a.m > 0 && b.n > 0 && a.n > 0)
    rs::blas::dgemm('N', 'N', a.m, b.n, a.n, 1.0, a.data(), a.ld, b.data(), b.ld, 0.0, c.data(),
                    c.ld);
  return c;
}

// ||A X - I||_1 / (n ||A||_1 ||X||_1 eps), A and X full n by n.
inline double inverse_residual(const Mat& a, const Mat& x) {
  const int32_t n = a.n;
  if (n == 0) return 0.0;
  Mat r = product(a, x);
  for (int32_t i = 0; i < n; ++i) r(i, i) -= 1.0;
  return one_norm(r) / (n * one_norm(a) * one_norm(x) * rstest::kEps);
}

// ||A - B||_F / (n ||B||_F eps) over the chosen triangle.
inline double triangle_difference(const Mat& a, const Mat& b, bool lower) {
  double d = 0.0, s = 0.0;
  const int32_t n = a.n;
  for (int32_t j = 0; j < n; ++j)
    for (int32_t i = 0; i < n; ++i)
      if (in_triangle(lower, i, j)) {
        d += (a(i, j) - b(i, j)) * (a(i, j) - b(i, j));
        s += b(i, j) * b(i, j);
      }
  if (n == 0 || s == 0.0) return std::sqrt(d);
  return std::sqrt(d) / (n * std::sqrt(s) * rstest::kEps);
}

// The lower or upper Cholesky factor of a random SPD matrix (a well
// conditioned triangle with a positive diagonal), computed by the oracle.
inline Mat oracle_factor(int32_t n, bool lower, uint64_t seed) {
  Mat a = rstest::random_spd(n, seed);
  if (n > 0) {
    EXPECT_EQ(invoracle::dpotrf(lower ? 'L' : 'U', n, a.data(), a.ld), 0);
  }
  return triangle_of(a, lower, false);
}

// The upper triangle of u in the packed block-row upper storage of block
// size nb (one panel of n rows when nb < 1 or nb >= n); the strictly lower
// part of each diagonal block holds the guard.
inline std::vector<double> pack_block_rows(const Mat& u, int32_t nb) {
  const int32_t n = u.n;
  const int32_t v = rs::chol_block_count(n, nb);
  const int32_t bs = v <= 1 ? n : nb;
  const int32_t last = v <= 1 ? n : rs::chol_last_size(n, nb, v);
  std::vector<double> p(static_cast<size_t>(rs::chol_upper_packed_size(n, nb)), guard_value());
  for (int32_t i = 0; i < v; ++i) {
    const int32_t h = rs::chol_block_rows(i, v, bs, last);
    double* panel = p.data() + rs::chol_upper_panel_offset(n, bs, i);
    for (int32_t c = i * bs; c < n; ++c)
      for (int32_t r = i * bs; r < i * bs + h && r <= c; ++r)
        panel[(r - i * bs) + static_cast<int64_t>(c - i * bs) * h] = u(r, c);
  }
  return p;
}

// The inverse of pack_block_rows (zeros below the diagonal); guard counts
// the packed positions below the diagonal that lost the guard.
inline Mat unpack_block_rows(const std::vector<double>& p, int32_t n, int32_t nb,
                             int64_t* guard_lost = nullptr) {
  const int32_t v = rs::chol_block_count(n, nb);
  const int32_t bs = v <= 1 ? n : nb;
  const int32_t last = v <= 1 ? n : rs::chol_last_size(n, nb, v);
  Mat u(n, n);
  int64_t lost = 0;
  for (int32_t i = 0; i < v; ++i) {
    const int32_t h = rs::chol_block_rows(i, v, bs, last);
    const double* panel = p.data() + rs::chol_upper_panel_offset(n, bs, i);
    for (int32_t c = i * bs; c < n; ++c)
      for (int32_t r = i * bs; r < i * bs + h; ++r) {
        const double x = panel[(r - i * bs) + static_cast<int64_t>(c - i * bs) * h];
        if (r <= c) {
          u(r, c) = x;
        } else if (!is_guard(x)) {
          ++lost;
        }
      }
  }
  if (guard_lost != nullptr) *guard_lost = lost;
  return u;
}

}  // namespace invtest
