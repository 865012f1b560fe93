// Tuning constants of the kernels, kept in one place: block sizes,
// crossovers and thresholds of the Householder, QR, LQ and dense auxiliary
// kernels, fixed by the problem's size (never taken from the environment),
// the limits of the three-pole secular root, the crossovers of the value
// sort and the constants of the uniform random generator.
#pragma once

#include <cstdint>

#include "common/constants.h"

namespace rs {

// ---- dense helpers ----------------------------------------------------------
// Columns of more than this many rows are copied and cleared through
// memcpy / memset; 12 rows and fewer use element loops.
inline constexpr int32_t kHelperMemRows = 12;

// ---- small BLAS-like kernels ------------------------------------------------
// trmm() computes a triangular product itself, in plain loops, while the
// triangle's order is at most kTrmmSmallMaxOrder and m*n*order at most
// kTrmmSmallLeftMaxWork (triangle on the left: a product per column of B)
// or kTrmmSmallRightMaxWork (on the right: whole columns of B combined);
// larger products go to the BLAS, whose fixed cost per call (a few
// microseconds) is then small against the work.
inline constexpr int32_t kTrmmSmallMaxOrder = 32;
inline constexpr int64_t kTrmmSmallLeftMaxWork = 16384;
inline constexpr int64_t kTrmmSmallRightMaxWork = 65536;
// Where the library runs BLIS's AVX-512 set (common/blas_kernel_set.h),
// whose triangular product is faster, the left-side bound is
// kTrmmSmallLeftMaxWorkAvx512.  Measured on an AMD EPYC of family 0x1A
// (time plain loops / AVX-512 set, triangle on the left): order 4 with 256
// columns 0.79, order 8 with 64 columns 0.70 and 128 columns 1.21, order
// 16 with 32 columns 0.85 and 64 columns 1.52; on the right the bound
// holds (order 32: 0.97 at 64 rows, 1.24 at 128).
inline constexpr int64_t kTrmmSmallLeftMaxWorkAvx512 = 4096;

// syrk() (lower, no transposition) computes C := alpha * A * A' + beta * C
// in AVX2 register tiles while n <= kSyrkSmallMaxOrder and k <=
// kSyrkSmallMaxDepth; trsm() (right, lower, transposed, non-unit) solves
// in them while m <= kTrsmSmallMaxRows and n <= kTrsmSmallMaxOrder; gemv()
// ('N', unit stride of y) while m * n <= kGemvSmallMaxWork.  Measured
// against the BLAS: the register tiles take a quarter to a third off at
// orders 100 to 125 (the halves of recursive factors of 200 to 4000) and
// more below; from 128 on, with the operands' columns a power of two apart
// and once a row panel no longer fits the first-level cache, the BLAS's
// packed kernels win.  The sweep's products (at most half the sweep's
// order square) are all below the gemv bound, where the register kernel
// takes about a third off.
inline constexpr int32_t kSyrkSmallMaxOrder = 127;
inline constexpr int32_t kSyrkSmallMaxDepth = 127;
// Where the library runs BLIS's AVX-512 set, whose rank-k update is faster
// than its AVX2 set's, syrk() keeps to n <= kSyrkSmallMaxOrderAvx512 and
// k <= kSyrkSmallMaxDepthAvx512.  Measured on an AMD EPYC of family 0x1A
// (time register tiles / AVX-512 set): 0.86 at n = k = 100, 0.91 at
// n = 104, k = 112, 0.98 at n = 64, k = 112; 1.01 at n = 64, k = 127; 1.07
// to 1.12 at n = 112 and at n = 127 from k = 96 on (against the AVX2 set
// the tiles take a fifth or more off at every shape up to 127).  The
// triangular solve and the matrix-vector product compete with the same
// BLIS kernels on both sets (small solves run on the AVX2 set there too),
// so their bounds hold.
inline constexpr int32_t kSyrkSmallMaxOrderAvx512 = 104;
inline constexpr int32_t kSyrkSmallMaxDepthAvx512 = 112;
inline constexpr int32_t kTrsmSmallMaxRows = 127;
inline constexpr int32_t kTrsmSmallMaxOrder = 127;
inline constexpr int64_t kGemvSmallMaxWork = 4096;

// gemm() computes on packed copies (gemm_packed_avx2) when the inner
// dimension k lies in [kPackedGemmMinDepth, kPackedGemmMaxDepth] and m and
// n are both at least kPackedGemmMinOrder; other shapes go to the BLAS.
// Measured against the BLAS, which computes products with k below 220 on
// unpacked operands: a quarter to a third off at k = 96 with m, n from 400
// to 2000 (half with B transposed), at most even below these bounds and
// from k = 220 on (where the BLAS packs); products with m or n thin and k
// large are slower packed and stay on the BLAS.
// The packed body blocks k by kPackedGemmKc, m by kPackedGemmMc and n by
// kPackedGemmNc: a copy of an m block of op(A) fits the second-level cache,
// a sliver of the op(B) copy (kTileCols columns) the first.  The copies
// take kPackedGemmKc * (kPackedGemmMc + kPackedGemmNc) doubles (1.3 MiB),
// allocated per call.
// Where the library runs BLIS's AVX-512 set the packed body is never taken:
// measured on an AMD EPYC of family 0x1A it takes 1.8 to 1.97 times the
// AVX-512 set's time at m = n from 400 to 2000, k from 64 to 219 (with BLIS's
// AVX2 set forced on the same processor, 0.78 to 1.04).
inline constexpr int32_t kPackedGemmMinDepth = 64;
inline constexpr int32_t kPackedGemmMaxDepth = 219;
inline constexpr int32_t kPackedGemmMinOrder = 400;
inline constexpr int32_t kPackedGemmKc = 256;
inline constexpr int32_t kPackedGemmMc = 144;
inline constexpr int32_t kPackedGemmNc = 512;

// ---- Householder blocks -----------------------------------------------------
// Recursive T factors and QR / LQ panels hand blocks of at most this many
// columns (rows) to unrolled code; larger ones split by householder_split.
inline constexpr int32_t kHouseholderSmallBlock = 4;

// Left-side block reflector application: from this many (trimmed) columns
// of C on, the work matrix is kept transposed (lastc by k).
inline constexpr int32_t kBlockApplyTransposedW = 5000;

// ---- QR factorisation -------------------------------------------------------
// Panel width of the blocked QR: kQrFactorBlockLarge once min(m, n) reaches
// kQrFactorLargeFrom, kQrFactorBlockSmall below.
inline constexpr int32_t kQrFactorBlockSmall = 32;
inline constexpr int32_t kQrFactorBlockLarge = 96;
inline constexpr int32_t kQrFactorLargeFrom = 1400;

// ---- product with Q ---------------------------------------------------------
// Block size of qr_apply_q: kQrApplyBlockLarge from kQrApplyLargeFrom
// reflectors on, kQrApplyBlockSmall below; blocked once k reaches the block
// size.
inline constexpr int32_t kQrApplyBlockSmall = 64;
inline constexpr int32_t kQrApplyBlockLarge = 96;
inline constexpr int32_t kQrApplyLargeFrom = 512;

// ---- Q generation -----------------------------------------------------------
// (block size, crossover) of qr_generate_q by the number k of reflectors:
// k < kQrGenerateMidFrom: (kQrGenerateBlockSmall, kQrGenerateCrossSmall);
// k = kQrGenerateMidFrom: (kQrGenerateBlockLarge, kQrGenerateCrossSmall);
// up to kQrGenerateLargeFrom - 1: (kQrGenerateBlockLarge, kQrGenerateCrossMid);
// from kQrGenerateLargeFrom on: (kQrGenerateBlockLarge, kQrGenerateCrossLarge).
inline constexpr int32_t kQrGenerateBlockSmall = 16;
inline constexpr int32_t kQrGenerateBlockLarge = 32;
inline constexpr int32_t kQrGenerateCrossSmall = 16;
inline constexpr int32_t kQrGenerateCrossMid = 32;
inline constexpr int32_t kQrGenerateCrossLarge = 64;
inline constexpr int32_t kQrGenerateMidFrom = 1000;
inline constexpr int32_t kQrGenerateLargeFrom = 2049;

// ---- least squares ----------------------------------------------------------
// Panel width of qr_least_squares and of qr_factor_with_rhs.
inline constexpr int32_t kQrLeastSquaresPanel = 4;
inline constexpr int32_t kQrWithRhsPanel = 96;

// ---- LQ factorisation (row-stored reflectors) -----------------------------
// Panel height of lq_factor by k = min(m, n): kLqFactorBlockSmall up to
// kLqFactorSmallUpTo, kLqFactorBlockMedium up to kLqFactorMediumUpTo,
// kLqFactorBlockLarge above.  There is no unblocked crossover.
inline constexpr int32_t kLqFactorBlockSmall = 32;
inline constexpr int32_t kLqFactorBlockMedium = 64;
inline constexpr int32_t kLqFactorBlockLarge = 96;
inline constexpr int32_t kLqFactorSmallUpTo = 512;
inline constexpr int32_t kLqFactorMediumUpTo = 1024;

// Reflectors per block of lq_apply_q by k: kLqApplyBlockSmall up to
// kLqApplySmallUpTo, kLqApplyBlockLarge above; blocked once k reaches the
// block size.
inline constexpr int32_t kLqApplyBlockSmall = 64;
inline constexpr int32_t kLqApplyBlockLarge = 96;
inline constexpr int32_t kLqApplySmallUpTo = 320;

// Reflectors per block of lq_min_norm_solve by m: kLqSolveBlockSmall up to
// kLqSolveSmallUpTo, kLqSolveBlockLarge above; blocked once m reaches the
// block size.
inline constexpr int32_t kLqSolveBlockSmall = 64;
inline constexpr int32_t kLqSolveBlockLarge = 96;
inline constexpr int32_t kLqSolveSmallUpTo = 320;

// Block size of lq_generate_q, equal to its crossover, by k:
// kLqGenerateBlockSmall up to kLqGenerateSmallUpTo, kLqGenerateBlockMedium
// up to kLqGenerateMediumUpTo, kLqGenerateBlockLarge above; blocked when k
// exceeds the block size.
inline constexpr int32_t kLqGenerateBlockSmall = 16;
inline constexpr int32_t kLqGenerateBlockMedium = 32;
inline constexpr int32_t kLqGenerateBlockLarge = 96;
inline constexpr int32_t kLqGenerateSmallUpTo = 400;
inline constexpr int32_t kLqGenerateMediumUpTo = 1024;

// ---- three-pole secular root -------------------------------------------------
// Iterations of secular_root_three_pole.  It stops when |f| <=
// kMachineEpsilon * its error bound or the bracket is narrower than
// kMachineEpsilon * |tau|, and works on copies scaled by kThreePoleScale
// when a pole lies within kHalfUnitRoundoffSquared of the start value.
inline constexpr int32_t kThreePolePassLimit = 40;
// 2^-103 plus four ulps (4.930380657631328e-32).
inline constexpr double kThreePoleScale = from_bits(0x3970000000000004ull);

// ---- value sort ---------------------------------------------------------------
// value_sort gives ranges shorter than kValueSortSmallRange an insertion
// pass of at most kValueSortSmallBudget exchanges and the whole of a longer
// array a first pass of kValueSortFirstBudget, so that data in order cost
// one scan; ranges longer than kValueSortNintherAbove take their pivot as
// the median of three medians.  Pending ranges wait on a stack of
// kValueSortStackDepth entries, more than the at most log2(n) the sort keeps.
inline constexpr int32_t kValueSortStackDepth = 64;
inline constexpr int32_t kValueSortSmallRange = 8;
inline constexpr int32_t kValueSortSmallBudget = 64;
inline constexpr int32_t kValueSortFirstBudget = 1;
inline constexpr int32_t kValueSortNintherAbove = 40;

// ---- uniform random generator ------------------------------------------------
// The generator works on 48-bit numbers held in four 12-bit limbs.
inline constexpr int32_t kRandomLimbBase = 4096;
// 2^-12, the weight of one limb relative to the next more significant one.
inline constexpr double kRandomLimbScale = from_bits(0x3F30000000000000ull);
// Numbers are made in chunks of this many: the multiplier table holds the
// first 64 powers of the multiplier.
inline constexpr int32_t kRandomChunk = 64;

}  // namespace rs
