// Tuning constants of the common layer: which of the private BLAS's kernel
// sets takes a call, by the call's shape.
#pragma once

#include <cstdint>

namespace rs {

// ---- kernel set by shape ------------------------------------------------------
// Where the library runs BLIS's AVX-512 set, small products and triangular
// solves go to BLIS's AVX2 set instead (blas_kernel_set.h): the AVX-512 set
// has no kernels for unpacked small operands (it packs every operand, with
// 16 by 14 register tiles) and none for triangular solves (its solve runs
// portable C), while the AVX2 set multiplies small operands unpacked and
// solves with its own kernels.  Measured on an AMD EPYC of family 0x1A (one
// core, operands in cache, time AVX-512 set / AVX2 set):
//   dgemm, m = n = 64: 1.35 at k = 16, 1.10 at k = 32, 0.94 at k = 64;
//     m = n = 100: 1.01 at k = 16, 0.90 at k = 32; from m = n = 150 on the
//     AVX-512 set is faster at every k (0.45 to 0.77);
//   dgemm with n = 16 columns: 1.2 to 3.1 at m = k from 32 to 2000;
//   dtrsm, triangle of order 16 to 300: 1.07 to 3.8 whatever the other
//     dimension (16 to 1000); order 500: 0.86 to 1.38, order 1000: 0.7
//     to 1.2;
//   dtrmm and dsyrk: the AVX-512 set is as fast or faster at every shape
//     (0.53 to 1.1), so they stay on it.
// A product takes the AVX2 set when m * n * k is at most
// kAvx2GemmMaxWork or min(m, n) is at most kAvx2GemmMaxThinSide.
inline constexpr int64_t kAvx2GemmMaxWork = 262144;  // 64 * 64 * 64
inline constexpr int32_t kAvx2GemmMaxThinSide = 16;
// A triangular solve runs on the AVX2 set while the triangle's order is at
// most kAvx2TrsmMaxOrder; a larger one is split in two (the first part's
// order half the order rounded up to kTrsmSplitAlign) with the coupling as
// a product.  Measured (square right-side solves, GF/s, AVX-512 set / AVX2
// set / split with this bound): order 300: 49 / 56 / 72; 400: 59 / 57 / 80;
// 1000: 64 / 57 / 85; 1936 (with 2064 rows): 71 / 59 / 99.  A bound of 200
// gave 64, 67, 90, 98; 400 (no split up to 400) 56, 58, 81, 93.
inline constexpr int32_t kAvx2TrsmMaxOrder = 128;
inline constexpr int32_t kTrsmSplitAlign = 8;

}  // namespace rs
