// Product of a matrix with the transpose of another on unpacked operands,
// in AVX2 register tiles.
//
//   C := alpha * A * B' + beta * C
// with A m by k (leading dimension lda), B n by k (ldb), C m by n (ldc), all
// column-major and read in place (no packing).  beta = 0 writes C without
// reading it, alpha = 0 reads neither A nor B; no element of C outside its m by n block is read or
// written. C is tiled into nt_tile::kTileRows by nt_tile::kTileCols blocks held in registers over
// the whole inner product; edge tiles use masked loads and stores, so any m, n, k >= 0 is served.
//
// This is the register kernel under syrk() and trsm() (small_syrk.h,
// small_trsm.h).  It may be called only when cpu_has_avx2_fma() is true.
// No workspace, no status.  Flops: 2*m*n*k.
#pragma once

#include <cstdint>

namespace rs {

void gemm_nt_avx2(int32_t m, int32_t n, int32_t k, double alpha, const double* a, int32_t lda,
                  const double* b, int32_t ldb, double beta, double* c, int32_t ldc);

}  // namespace rs
