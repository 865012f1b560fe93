// Tuning constants and fixed limits of the sparse toolkit, kept in one
// place.  Floating-point values are written from their bit patterns.
#pragma once

#include <cstdint>

#include "common/constants.h"

namespace rs {

// ---- result blocks ---------------------------------------------------------
// A result block whose byte count, formed in double precision, exceeds this
// value (2147483647.0) is refused with kStatusSparseNoMemory before anything is
// allocated.
inline constexpr double kSparseByteLimit = from_bits(0x41DFFFFFFFC00000ull);

// The product with the transpose limits the entry count of its result
// instead: a count that reaches this value is refused.
inline constexpr int64_t kSparseEntryLimit = 0x7FFFFFFF;

// ... and compares its result byte count with 2^64 only, the bound of a
// 64-bit byte count.
inline constexpr double kSparseWideByteLimit = kTwoTo64;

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
// Unit roundoff of every measure's scale: the measures count rounding
// units.
inline constexpr double kAccuracyEps = kUnitRoundoff;
// Stored as the residual measure when its scale is exactly zero (1e20).
inline constexpr double kAccuracyNoScale = from_bits(0x4415AF1D78B58C40ull);

// ---- orthonormal bases -----------------------------------------------------
// A candidate whose norm after a projection pass is at most
// kBasisDependentRatio times its norm before the pass is dependent: what is
// left is rounding, one rounding unit of the norm.
inline constexpr double kBasisDependentRatio = kUnitRoundoff;
// Below kBasisEstimateRatio times the norm before a pass, the norm
// estimated from the projection coefficients (a difference of squares) is
// replaced by a measured one: below the square root of the rounding unit
// that difference is all cancellation.
inline constexpr double kBasisEstimateRatio = kSqrtUnitRoundoff;
// A remainder keeping more than kBasisKeepRatio of its norm is accepted; a
// smaller one is projected once more (1/sqrt(2) rounded down, the bound of
// the classical two-pass criterion).
inline constexpr double kBasisKeepRatio = kInvSqrt2RoundedDown;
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
