// Column-major dense matrix view: a pointer to element (0, 0) and a leading
// dimension.  Sizes, leading dimensions and indices are 32-bit; element
// offsets are formed in 64 bits so that i + j*ld never wraps.
#pragma once

#include <cstdint>

namespace rs {

// Offset of element (i, j) in a column-major array with leading dimension ld.
constexpr int64_t cm_offset(int32_t i, int32_t j, int32_t ld) {
  return static_cast<int64_t>(i) + static_cast<int64_t>(j) * static_cast<int64_t>(ld);
}

// Offset of element (i, j) in a row-major array with n columns.
constexpr int64_t rm_offset(int32_t i, int32_t j, int32_t n) {
  return static_cast<int64_t>(i) * static_cast<int64_t>(n) + static_cast<int64_t>(j);
}

template <typename T>
struct MatrixView {
  T* data;
  int32_t ld;
  T& operator()(int32_t i, int32_t j) const { return data[cm_offset(i, j, ld)]; }
  T* at(int32_t i, int32_t j) const { return data + cm_offset(i, j, ld); }
  MatrixView block(int32_t i, int32_t j) const { return MatrixView{at(i, j), ld}; }
};

using DenseMatrix = MatrixView<double>;
using ConstDenseMatrix = MatrixView<const double>;

}  // namespace rs
