// Guarded arrays and measures shared by the Householder and QR tests.
//
// Every matrix sits in a larger array: a leading dimension above its row
// count (gap rows) and guard words in front and behind, all holding a NaN
// sentinel that must survive bit for bit; a read of it poisons the results
// with NaN.  Workspaces are sized exactly by the routine's formula and
// guarded the same way.
#pragma once

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "common/blas.h"
#include "support/matrices.h"

namespace qrtest {

inline constexpr uint64_t kSentinelBits = 0x7FF8DEADBEEF0042ull;
inline const double kSentinel = std::bit_cast<double>(kSentinelBits);
inline constexpr int32_t kGuard = 16;
inline constexpr double kUnit = 1.1102230246251565e-16;  // 2^-53

inline bool is_sentinel(double x) { return std::bit_cast<uint64_t>(x) == kSentinelBits; }

// A guarded vector of n doubles.
struct GVec {
  std::vector<double> buf;
  int32_t n;
  explicit GVec(int64_t len, double fill = kSentinel)
      : buf(static_cast<size_t>(len) + 2 * kGuard, kSentinel), n(static_cast<int32_t>(len)) {
    for (int64_t i = 0; i < len; ++i) buf[kGuard + i] = fill;
  }
  double* p() { return buf.data() + kGuard; }
  const double* p() const { return buf.data() + kGuard; }
  double& operator[](int64_t i) { return buf[kGuard + i]; }
  double operator[](int64_t i) const { return buf[kGuard + i]; }
  bool guards_intact() const {
    for (int32_t i = 0; i < kGuard; ++i)
      if (!is_sentinel(buf[i]) || !is_sentinel(buf[buf.size() - 1 - i])) return false;
    return true;
  }
  bool same_bits(const GVec& o) const {
    if (buf.size() != o.buf.size()) return false;
    for (size_t i = 0; i < buf.size(); ++i)
      if (std::bit_cast<uint64_t>(buf[i]) != std::bit_cast<uint64_t>(o.buf[i])) return false;
    return true;
  }
  // True when no entry (inside or outside) changed from the sentinel.
  bool untouched() const {
    for (double x : buf)
      if (!is_sentinel(x)) return false;
    return true;
  }
};

// A guarded column-major m by n matrix with leading dimension ld > m.
struct GMat {
  int32_t m, n, ld;
  std::vector<double> buf;
  GMat(int32_t rows, int32_t cols, int32_t gap = 3)
      : m(rows), n(cols), ld(rows + gap),
        buf(static_cast<size_t>(rows + gap) * (cols > 0 ? cols : 0) + 2 * kGuard, kSentinel) {}
  static GMat from(const rstest::Mat& a, int32_t gap = 3) {
    GMat g(a.m, a.n, gap);
    for (int32_t j = 0; j < a.n; ++j)
      for (int32_t i = 0; i < a.m; ++i) g(i, j) = a(i, j);
    return g;
  }
  double* p() { return buf.data() + kGuard; }
  const double* p() const { return buf.data() + kGuard; }
  double& operator()(int32_t i, int32_t j) {
    return buf[kGuard + static_cast<size_t>(i) + static_cast<size_t>(j) * ld];
  }
  double operator()(int32_t i, int32_t j) const {
    return buf[kGuard + static_cast<size_t>(i) + static_cast<size_t>(j) * ld];
  }
  // Guard words and gap rows still hold the sentinel.
  bool guards_intact() const {
    for (int32_t i = 0; i < kGuard; ++i)
      if (!is_sentinel(buf[i]) || !is_sentinel(buf[buf.size() - 1 - i])) return false;
    for (int32_t j = 0; j < n; ++j)
      for (int32_t i = m; i < ld; ++i)
        if (!is_sentinel((*this)(i, j))) return false;
    return true;
  }
  rstest::Mat mat() const {
    rstest::Mat r(m, n);
    for (int32_t j = 0; j < n; ++j)
      for (int32_t i = 0; i < m; ++i) r(i, j) = (*this)(i, j);
    return r;
  }
  bool same_bits(const GMat& o) const {
    if (buf.size() != o.buf.size()) return false;
    for (size_t i = 0; i < buf.size(); ++i)
      if (std::bit_cast<uint64_t>(buf[i]) != std::bit_cast<uint64_t>(o.buf[i])) return false;
    return true;
  }
};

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
