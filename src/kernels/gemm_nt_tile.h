// Register tiles of C := C - A * B' style products on unpacked column-major
// operands, for the kernels with an AVX2 body (gemm_nt, syrk, trsm).
//
// A tile is up to 4 * MV rows of C (MV vectors of four) by NR columns, held
// in MV * NR ymm accumulators.  Each step l of the inner product loads the
// tile's rows of column l of A (contiguous) and broadcasts the NR entries
// of column l of B (rows of B are the tile's columns).  With MASK the last
// vector holds fewer than four rows: its loads and stores are masked, so no
// element outside the tile is read or written.
//
// Everything here is inline and compiled for AVX2 with fused multiply-add;
// only functions with the same target may call it, after checking
// cpu_has_avx2_fma().
#pragma once

#include <immintrin.h>

#include <cstdint>

#define RS_TARGET_AVX2 __attribute__((target("avx2,fma")))

namespace rs::nt_tile {

// Rows per tile: three vectors of four.
inline constexpr int32_t kTileRows = 12;
// Columns per tile.
inline constexpr int32_t kTileCols = 4;

// Lanes 0..r-1 set (r in 1..4).
RS_TARGET_AVX2 inline __m256i lane_mask(int32_t r) {
  return _mm256_cmpgt_epi64(_mm256_set1_epi64x(r), _mm256_setr_epi64x(0, 1, 2, 3));
}

// Masked or plain load / store of four entries; `masked` is a constant at
// every (unrolled) call.
RS_TARGET_AVX2 inline __m256d load(bool masked, const double* p, __m256i mask) {
  if (masked) {
    return _mm256_maskload_pd(p, mask);
  } else {
    return _mm256_loadu_pd(p);
  }
}

RS_TARGET_AVX2 inline void store(bool masked, double* p, __m256i mask, __m256d v) {
  if (masked) {
    _mm256_maskstore_pd(p, mask, v);
  } else {
    _mm256_storeu_pd(p, v);
  }
}

// acc := A(tile rows, 0:k) * B(0:NR, 0:k)', a and b at the tile's first
// row / column; mask selects the rows of the last vector when MASK.
template <int MV, int NR, bool MASK>
RS_TARGET_AVX2 inline void accumulate(int32_t k, const double* a, int32_t lda, const double* b,
                                      int32_t ldb, __m256i mask, __m256d (&acc)[MV][NR]) {
#pragma GCC unroll 4
  for (int v = 0; v < MV; ++v)
#pragma GCC unroll 4
    for (int j = 0; j < NR; ++j) acc[v][j] = _mm256_setzero_pd();
  const int64_t sa = lda, sb = ldb;
  for (int32_t l = 0; l < k; ++l) {
    __m256d av[MV];
#pragma GCC unroll 4
    for (int v = 0; v < MV; ++v) av[v] = load(MASK && v == MV - 1, a + 4 * v, mask);
#pragma GCC unroll 4
    for (int j = 0; j < NR; ++j) {
      const __m256d bj = _mm256_broadcast_sd(b + j);
#pragma GCC unroll 4
      for (int v = 0; v < MV; ++v) acc[v][j] = _mm256_fmadd_pd(av[v], bj, acc[v][j]);
    }
    a += sa;
    b += sb;
  }
}

// acc := beta * C + alpha * acc in place (C not read when beta = 0).
template <int MV, int NR, bool MASK>
RS_TARGET_AVX2 inline void combine(double alpha, double beta, const double* c, int32_t ldc,
                                   __m256i mask, __m256d (&acc)[MV][NR]) {
  const __m256d va = _mm256_set1_pd(alpha);
  const __m256d vb = _mm256_set1_pd(beta);
#pragma GCC unroll 4
  for (int j = 0; j < NR; ++j) {
    const double* cj = c + int64_t{j} * ldc;
#pragma GCC unroll 4
    for (int v = 0; v < MV; ++v) {
      const __m256d r = _mm256_mul_pd(va, acc[v][j]);
      if (beta == 0.0) {
        acc[v][j] = r;
      } else {
        const __m256d cv = load(MASK && v == MV - 1, cj + 4 * v, mask);
        acc[v][j] = beta == 1.0 ? _mm256_add_pd(cv, r) : _mm256_fmadd_pd(vb, cv, r);
      }
    }
  }
}

// C(tile) := acc.
template <int MV, int NR, bool MASK>
RS_TARGET_AVX2 inline void store_tile(double* c, int32_t ldc, __m256i mask,
                                      const __m256d (&acc)[MV][NR]) {
#pragma GCC unroll 4
  for (int j = 0; j < NR; ++j)
#pragma GCC unroll 4
    for (int v = 0; v < MV; ++v)
      store(MASK && v == MV - 1, c + int64_t{j} * ldc + 4 * v, mask, acc[v][j]);
}

// Calls Op::template run<MV, NR, MASK>(rows, args...) for a tile of `rows`
// (1..kTileRows) rows and NR columns.
template <class Op, int NR, class... Args>
RS_TARGET_AVX2 inline void by_rows(int32_t rows, Args... args) {
  if (rows >= 12) {
    Op::template run<3, NR, false>(rows, args...);
  } else if (rows > 8) {
    Op::template run<3, NR, true>(rows, args...);
  } else if (rows == 8) {
    Op::template run<2, NR, false>(rows, args...);
  } else if (rows > 4) {
    Op::template run<2, NR, true>(rows, args...);
  } else if (rows == 4) {
    Op::template run<1, NR, false>(rows, args...);
  } else {
    Op::template run<1, NR, true>(rows, args...);
  }
}

// The same for `cols` (1..kTileCols) columns.
template <class Op, class... Args>
RS_TARGET_AVX2 inline void by_shape(int32_t rows, int32_t cols, Args... args) {
  switch (cols) {
    case 1:
      by_rows<Op, 1>(rows, args...);
      break;
    case 2:
      by_rows<Op, 2>(rows, args...);
      break;
    case 3:
      by_rows<Op, 3>(rows, args...);
      break;
    default:
      by_rows<Op, 4>(rows, args...);
      break;
  }
}

// Mask of the last vector of a tile of `rows` rows with MV vectors.
template <int MV>
RS_TARGET_AVX2 inline __m256i tail_mask(int32_t rows) {
  return lane_mask(rows - 4 * (MV - 1));
}

}  // namespace rs::nt_tile
