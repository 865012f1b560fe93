// Tuning constants and fixed limits of the sparse toolkit, kept in one
// place.  Floating-point values are written from their bit patterns.
#pragma once

#include <cstdint>

#include "common/constants.h"

namespace rs {

// ---- result blocks ---------------------------------------------------------
// A result block whose byte count, formed in double precision, exceeds this
// value (2147483647.0) is refused with status 1 before anything is
// allocated.
inline constexpr double kSparseByteLimit = from_bits(0x41DFFFFFFFC00000ull);

// The product with the transpose limits the entry count of its result
// instead: a count that reaches this value is refused.
inline constexpr int64_t kSparseEntryLimit = 0x7FFFFFFF;

// ... and compares its result byte count with 2^64 only.
inline constexpr double kSparseWideByteLimit = from_bits(0x43F0000000000000ull);

// ---- fills -----------------------------------------------------------------
// Vectors of at most this many doubles are zeroed in a loop, longer ones
// with memset (mat-vec outputs, dense columns).
inline constexpr int32_t kSparseZeroLoopMax = 12;
// Pointer and marker arrays of at most this many entries are preset in a
// loop, longer ones with a byte fill.
inline constexpr int32_t kSparseIndexLoopMax = 24;

// ---- matrix-vector products ------------------------------------------------
// Average column length up to which the mat-vec takes two columns per step
// (8.0).
inline constexpr double kMatvecPairDensity = from_bits(0x4020000000000000ull);

// The normal-equations product A*A'*x works in chunks of this many columns
// (its stack vector holds kNormalChunkWide doubles) ...
inline constexpr int32_t kNormalChunkWide = 2048;
// ... or of this many when the matrix averages at least
// kNormalDenseColumns (200.0) entries per column.
inline constexpr int32_t kNormalChunkNarrow = 464;
inline constexpr double kNormalDenseColumns = from_bits(0x4069000000000000ull);

// ---- permutations ----------------------------------------------------------
// Columns of at least this many entries are copied in groups of this size.
inline constexpr int32_t kPermuteGroup = 16;

// ===========================================================================
// Dense layouts, dense-sparse and cross products, accuracy measures and
// orthonormal bases.
// ===========================================================================

// ---- copies and clears -----------------------------------------------------
// Contiguous copies of more than this many doubles go through block copies
// (memcpy, or memmove where source and destination overlap); shorter ones
// through loops.  The same bound decides how the tile copies of whole
// columns are made.
inline constexpr int32_t kDenseCopyLoopMax = 12;
// The cross products clear the part of a column of C that they write with
// a loop when the order of C (the row count for the sparse-sparse product)
// is at most this, otherwise with memset.
inline constexpr int32_t kCrossClearLoopMaxOrder = 12;

// ---- A'*op(B) with a dense operand -----------------------------------------
// The transposed form of csc_times_dense_blocked copies rows of B into
// contiguous columns of work (the chunked form) when A has at least
// kBlockedChunkMinColumns columns and at least kBlockedChunkDensity (10.0)
// entries per column on average ...
inline constexpr int32_t kBlockedChunkMinColumns = 2000;
inline constexpr double kBlockedChunkDensity = from_bits(0x4024000000000000ull);
// ... in chunks of kBlockedChunkWidth rows of B, or kBlockedChunkWidthDense
// rows when A averages at least kBlockedChunkDenseDensity (30.0) entries per
// column.  Its work array holds r * min(n, kBlockedChunkWidthDense) doubles.
inline constexpr int32_t kBlockedChunkWidth = 192;
inline constexpr int32_t kBlockedChunkWidthDense = 288;
inline constexpr double kBlockedChunkDenseDensity = from_bits(0x403E000000000000ull);

// ---- accuracy measures -----------------------------------------------------
// Unit roundoff of every measure's scale (1.110223024625157e-16, two units
// in the last place above 2^-53).
inline constexpr double kAccuracyEps = from_bits(0x3CA0000000000002ull);
// Stored as the residual measure when its scale is exactly zero (1e20).
inline constexpr double kAccuracyNoScale = from_bits(0x4415AF1D78B58C40ull);

// ---- orthonormal bases -----------------------------------------------------
// A candidate whose norm after a projection pass is at most
// kBasisDependentRatio (1.110223024625157e-16) times its norm before the
// pass is dependent.
inline constexpr double kBasisDependentRatio = from_bits(0x3CA0000000000002ull);
// Below kBasisEstimateRatio (1.053671212772351e-08) times the norm before a
// pass, the norm estimated from the projection coefficients is replaced by
// a measured one.
inline constexpr double kBasisEstimateRatio = from_bits(0x3E46A09E667F3BCEull);
// A remainder keeping more than kBasisKeepRatio (0.7071067811865475, one
// unit in the last place below 1/sqrt(2)) of its norm is accepted; a
// smaller one is projected once more.
inline constexpr double kBasisKeepRatio = from_bits(0x3FE6A09E667F3BCCull);
// basis_orthonormalize_against drops a column whose norm after a pass is
// below kBasisDropNorm (5.551115123125785e-16), an absolute bound.
inline constexpr double kBasisDropNorm = from_bits(0x3CC4000000000002ull);
// Random replacements of a dependent column before giving up.
inline constexpr int32_t kBasisRestarts = 10;
// Projection passes per candidate: at most kBasisExtendPasses in
// basis_extend_orthonormal, exactly kBasisAgainstPasses in
// basis_orthonormalize_against.
inline constexpr int32_t kBasisExtendPasses = 2;
inline constexpr int32_t kBasisAgainstPasses = 3;

}  // namespace rs
