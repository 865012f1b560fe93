// Symmetric rank-k update of the lower triangle, and the dispatch between
// the AVX2 register kernel and the BLAS.
//
//   C := alpha * A * A' + beta * C   (uplo 'L', trans 'N')
// with A n by k (leading dimension lda) and C n by n (ldc), the letters as
// in the BLAS dsyrk.  Only the lower triangle of C, diagonal included, is
// read and written; its strictly upper triangle is never touched.  beta = 0
// writes the triangle without reading it; alpha = 0 or k = 0 leaves A
// unread.
//
// The BLAS's syrk has a fixed cost per call (packing and partitioning) of
// several microseconds, large against the work of the updates in recursive
// Cholesky factors of a few hundred columns.  syrk() takes syrk_avx2() when
// the processor has AVX2 with FMA, the letters are 'L', 'N' and
// syrk_takes_avx2_body(n, k): n <= kSyrkSmallMaxOrder, k <=
// kSyrkSmallMaxDepth, or the tighter kSyrkSmallMaxOrderAvx512 and
// kSyrkSmallMaxDepthAvx512 where the library runs BLIS's AVX-512 set
// (kernels_tuning.h); any other call goes to the BLAS.  The two agree to
// rounding.
//
// syrk_avx2() walks C in row panels of nt_tile::kTileRows: the part left
// of the diagonal goes to gemm_nt_avx2(), the tiles the diagonal crosses
// are computed whole in registers and only their lower part stored.  It may be called only
// when cpu_has_avx2_fma() is true.
// No workspace, no status.  Flops: about n*n*k.
#pragma once

#include <cstdint>

namespace rs {

void syrk(char uplo, char trans, int32_t n, int32_t k, double alpha, const double* a, int32_t lda,
          double beta, double* c, int32_t ldc);

// The size rule of syrk() (on a processor with AVX2 and FMA).
bool syrk_takes_avx2_body(int32_t n, int32_t k);

// uplo 'L', trans 'N' only.
void syrk_avx2(int32_t n, int32_t k, double alpha, const double* a, int32_t lda, double beta,
               double* c, int32_t ldc);

}  // namespace rs
