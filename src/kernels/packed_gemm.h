// General matrix product with packed operands, and the dispatch between the
// AVX2 packed body and the BLAS.
//
//   C := alpha * op(A) * op(B) + beta * C
// with op(X) = X (letter 'N') or X' (letter 'T'), op(A) m by k, op(B) k by
// n, C m by n (leading dimension ldc), arguments in the order of the BLAS
// dgemm.  beta = 0 writes C without reading it; alpha = 0 or k = 0 reads
// neither A nor B; no element of C outside its m by n block is read or
// written.
//
// The BLAS computes products with a short inner dimension on unpacked
// operands, which is slow when m and n are large (the rank-96 updates of
// the block reflectors).  gemm() takes gemm_packed_avx2() when the
// processor has AVX2 with FMA, kPackedGemmMinDepth <= k <=
// kPackedGemmMaxDepth and m, n >= kPackedGemmMinOrder (kernels_tuning.h),
// unless the library runs BLIS's AVX-512 set, whose packed kernels are
// faster; any other call goes to the BLAS.
// The two agree to rounding.
//
// gemm_packed_avx2() blocks n by kPackedGemmNc, k by kPackedGemmKc and m by
// kPackedGemmMc.  For each (n, k) block it copies op(B) into slivers of
// nt_tile::kTileCols columns (row l of a sliver contiguous), for each m
// block op(A) into slivers of nt_tile::kTileRows rows (column l
// contiguous), and multiplies the slivers in register tiles: full tiles in
// an unrolled product, edge tiles through the masked tiles of
// gemm_nt_tile.h.  beta is applied with the first k block, the
// later ones add.  It may be called only when cpu_has_avx2_fma() is true.
// Workspace of gemm_packed_avx2(): kPackedGemmWorkBytes bytes (the copies,
// kPackedGemmKc * (kPackedGemmMc + kPackedGemmNc) doubles), aligned to
// kPackedGemmWorkAlign bytes; gemm() allocates it per call and hands the
// product to the BLAS when it cannot.
// No status.  Flops: 2*m*n*k.
#pragma once

#include <cstddef>
#include <cstdint>

#include "kernels/kernels_tuning.h"

namespace rs {

inline constexpr std::size_t kPackedGemmWorkAlign = 64;
inline constexpr std::size_t kPackedGemmWorkBytes =
    sizeof(double) * static_cast<std::size_t>(kPackedGemmKc) * (kPackedGemmMc + kPackedGemmNc);
static_assert(kPackedGemmWorkBytes % kPackedGemmWorkAlign == 0);

void gemm(char transa, char transb, int32_t m, int32_t n, int32_t k, double alpha, const double* a,
          int32_t lda, const double* b, int32_t ldb, double beta, double* c, int32_t ldc);

void gemm_packed_avx2(char transa, char transb, int32_t m, int32_t n, int32_t k, double alpha,
                      const double* a, int32_t lda, const double* b, int32_t ldb, double beta,
                      double* c, int32_t ldc, double* work);

}  // namespace rs
