// Reflectors of order 2 and 3 applied element by element, as the QR sweeps
// use them on the bulges.
#pragma once

#include <cstdint>

#include "common/dense_view.h"

namespace rs {

// The reflector I - t1 w w' with w = (1, v2) or (1, v2, v3), applied from
// the right to columns c.. of X over rows [r0, r1) (reflect*_right) or
// from the left to rows r.. of X over columns [c0, c1) (reflect*_left).
// Each row (column) forms sum = x0 + v2 x1 (+ v3 x2) and subtracts
// sum t1, sum t2 (, sum t3) with t2 = t1 v2, t3 = t1 v3.
// Flops: 4 per row or column of order 2, 6 per one of order 3, plus 1 or 2
// for t2, t3.
inline void reflect2_right(DenseMatrix x, int32_t c, int32_t r0, int32_t r1, double t1, double v2) {
  const double t2 = t1 * v2;
  for (int32_t j = r0; j < r1; ++j) {
    const double refsum = x(j, c) + v2 * x(j, c + 1);
    x(j, c) -= refsum * t1;
    x(j, c + 1) -= refsum * t2;
  }
}

inline void reflect2_left(DenseMatrix x, int32_t r, int32_t c0, int32_t c1, double t1, double v2) {
  const double t2 = t1 * v2;
  for (int32_t j = c0; j < c1; ++j) {
    const double refsum = x(r, j) + v2 * x(r + 1, j);
    x(r, j) -= refsum * t1;
    x(r + 1, j) -= refsum * t2;
  }
}

inline void reflect3_right(DenseMatrix x, int32_t c, int32_t r0, int32_t r1, double t1, double v2,
                           double v3) {
  const double t2 = t1 * v2;
  const double t3 = t1 * v3;
  for (int32_t j = r0; j < r1; ++j) {
    const double refsum = x(j, c) + v2 * x(j, c + 1) + v3 * x(j, c + 2);
    x(j, c) -= refsum * t1;
    x(j, c + 1) -= refsum * t2;
    x(j, c + 2) -= refsum * t3;
  }
}

inline void reflect3_left(DenseMatrix x, int32_t r, int32_t c0, int32_t c1, double t1, double v2,
                          double v3) {
  const double t2 = t1 * v2;
  const double t3 = t1 * v3;
  for (int32_t j = c0; j < c1; ++j) {
    const double refsum = x(r, j) + v2 * x(r + 1, j) + v3 * x(r + 2, j);
    x(r, j) -= refsum * t1;
    x(r + 1, j) -= refsum * t2;
    x(r + 2, j) -= refsum * t3;
  }
}

}  // namespace rs
