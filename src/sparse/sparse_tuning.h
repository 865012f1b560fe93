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

}  // namespace rs
