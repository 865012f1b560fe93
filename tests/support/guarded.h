// Guarded arrays: the caller's arrays of a test with guard cells around
// them, so that a write outside (or a read of uninitialised workspace) shows.
// Guard cells hold a NaN with a payload of its own and are compared by bits;
// workspace starts as another NaN (kPoison), so that a routine that reads it
// before writing it spreads NaN into its results.
#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "support/matrices.h"

namespace rstest {

inline constexpr uint64_t kGuardBits = 0x7FF8DEAD0000BEEFull;
inline constexpr uint64_t kPoisonBits = 0x7FF8BAD00000F00Dull;
inline const double kGuard = std::bit_cast<double>(kGuardBits);
inline const double kPoison = std::bit_cast<double>(kPoisonBits);
// Guard cells of an int32 array.
inline constexpr int32_t kGuardInt = -0x5a5a5a5;
// Guard cells before and after every guarded array.
inline constexpr int32_t kGuardLen = 16;

// True when x holds the guard NaN, bit for bit.
// A NaN no result can carry: arrays filled with it show what a call left
// untouched.
inline constexpr uint64_t kMarkBits = 0x7FF8DEADBEEF0042ull;
inline std::vector<double> marked(size_t n) {
  return std::vector<double>(n, std::bit_cast<double>(kMarkBits));
}
inline bool all_marked(const std::vector<double>& v) {
  for (double x : v)
    if (std::bit_cast<uint64_t>(x) != kMarkBits) return false;
  return true;
}

inline bool is_guard(double x) { return std::bit_cast<uint64_t>(x) == kGuardBits; }

// Guard value and default fill of a guarded array of T.
template <typename T>
struct GuardTraits;
template <>
struct GuardTraits<double> {
  static double guard() { return kGuard; }
  static double fill() { return kPoison; }
};
template <>
struct GuardTraits<int32_t> {
  static int32_t guard() { return kGuardInt; }
  static int32_t fill() { return kGuardInt; }
};

// n elements between kGuardLen guard cells on either side; the inside
// starts as fill (the poison NaN for doubles by default).
template <typename T>
class GuardedArray {
 public:
  explicit GuardedArray(size_t n, T fill = GuardTraits<T>::fill()) : len_(n) {
    buf_.reserve(n + 2 * static_cast<size_t>(kGuardLen));
    buf_.assign(static_cast<size_t>(kGuardLen), GuardTraits<T>::guard());
    buf_.insert(buf_.end(), n, fill);
    buf_.insert(buf_.end(), static_cast<size_t>(kGuardLen), GuardTraits<T>::guard());
  }
  T* data() { return buf_.data() + kGuardLen; }
  const T* data() const { return buf_.data() + kGuardLen; }
  T& operator[](size_t i) { return data()[i]; }
  T operator[](size_t i) const { return data()[i]; }
  size_t size() const { return len_; }
  // True when every guard cell still holds the guard, bit for bit.
  bool guards_intact() const {
    const T g = GuardTraits<T>::guard();
    for (size_t i = 0; i < static_cast<size_t>(kGuardLen); ++i) {
      if (!same(buf_[i], g) || !same(buf_[buf_.size() - 1 - i], g)) return false;
    }
    return true;
  }
  // Every cell, guards included.
  const std::vector<T>& cells() const { return buf_; }
  // True when the inside still holds fill, bit for bit.
  bool untouched(T fill = GuardTraits<T>::fill()) const {
    for (size_t i = 0; i < len_; ++i) {
      if (!same(buf_[kGuardLen + i], fill)) return false;
    }
    return true;
  }

 private:
  static bool same(T x, T y) { return std::memcmp(&x, &y, sizeof(T)) == 0; }
  std::vector<T> buf_;
  size_t len_;
};

using GuardedVec = GuardedArray<double>;
using GuardedInt = GuardedArray<int32_t>;

// Column-major m by n block with leading dimension ld = m + gap_rows: guard
// cells before and after the array and in rows m..ld-1 of every column; the
// block starts as fill.
struct GuardedMat {
  int32_t m = 0, n = 0, ld = 1;
  std::vector<double> buf;

  GuardedMat(int32_t rows, int32_t cols, int32_t gap_rows = 3, double fill = 0.0)
      : m(rows),
        n(cols),
        ld(std::max(1, rows + gap_rows)),
        buf(static_cast<size_t>(2 * kGuardLen) + static_cast<size_t>(ld) * std::max(0, cols),
            kGuard) {
    for (int32_t j = 0; j < n; ++j)
      for (int32_t i = 0; i < m; ++i) (*this)(i, j) = fill;
  }
  explicit GuardedMat(const Mat& a, int32_t gap_rows = 3) : GuardedMat(a.m, a.n, gap_rows) {
    for (int32_t j = 0; j < n; ++j)
      for (int32_t i = 0; i < m; ++i) (*this)(i, j) = a(i, j);
  }
  double* data() { return buf.data() + kGuardLen; }
  const double* data() const { return buf.data() + kGuardLen; }
  double& operator()(int32_t i, int32_t j) {
    return data()[static_cast<size_t>(i) + static_cast<size_t>(j) * ld];
  }
  double operator()(int32_t i, int32_t j) const {
    return data()[static_cast<size_t>(i) + static_cast<size_t>(j) * ld];
  }
  double* at(int32_t i, int32_t j) { return &(*this)(i, j); }
  Mat mat() const {
    Mat r(m, n);
    for (int32_t j = 0; j < n; ++j)
      for (int32_t i = 0; i < m; ++i) r(i, j) = (*this)(i, j);
    return r;
  }
  // True when every guard cell still holds the guard pattern.
  bool guards_intact() const {
    auto ok = [](double x) { return std::bit_cast<uint64_t>(x) == kGuardBits; };
    for (int32_t i = 0; i < kGuardLen; ++i)
      if (!ok(buf[static_cast<size_t>(i)]) || !ok(buf[buf.size() - 1 - static_cast<size_t>(i)]))
        return false;
    for (int32_t j = 0; j < n; ++j)
      for (int32_t i = m; i < ld; ++i)
        if (!ok((*this)(i, j))) return false;
    return true;
  }
};

// Bitwise equality of two guarded matrices (values and guards alike).
inline bool same_bits(const GuardedMat& a, const GuardedMat& b) {
  if (a.buf.size() != b.buf.size()) return false;
  for (size_t i = 0; i < a.buf.size(); ++i)
    if (std::bit_cast<uint64_t>(a.buf[i]) != std::bit_cast<uint64_t>(b.buf[i])) return false;
  return true;
}

// Bitwise equality of two guarded arrays (values and guards alike).
template <typename T>
bool same_bits(const GuardedArray<T>& a, const GuardedArray<T>& b) {
  return a.cells().size() == b.cells().size() &&
         std::memcmp(a.cells().data(), b.cells().data(), a.cells().size() * sizeof(T)) == 0;
}

}  // namespace rstest
