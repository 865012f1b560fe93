// Tuning constants of the SPD inverse family (triangular inverse, triangle
// products, the inverse sweep and its single-thread variants), kept in one
// place.
#pragma once

#include <cstdint>

#include "common/constants.h"

namespace rs {

// Panel width of tri_inverse and triangle_product: orders up to this are
// handled by the unblocked sweeps alone, larger ones in panels of this many
// columns with level-3 BLAS around the unblocked diagonal blocks.
inline constexpr int32_t kTriKernelBlock = 96;

// Panel width of chol_product_lower (L*L' in place), worked from the right.
inline constexpr int32_t kProductLowerBlock = 96;

// Single-precision recursive Cholesky: split above this many columns, the
// left-looking sweep at or below it.
inline constexpr int32_t kSingleRecursiveBase = 96;

// Single-precision pivot limits: a squared pivot of magnitude 1e9 or more
// fails with 8; a pivot at or below the tolerance outside strict mode is
// marked with 2^32 (both exact in single precision).
inline constexpr float kSinglePivotOverflow = from_bits32(0x4E6E6B28u);   // 1e9
inline constexpr float kSingleSingularMarker = from_bits32(0x4F800000u);  // 2^32

// Block size of spd_inverse by thread count band and schedule: the first
// step whose up_to is at least k gives the size (the last step of every row
// has up_to INT32_MAX), which is then capped at k.
struct InverseBlockStep {
  int32_t up_to;
  int32_t size;
};

inline constexpr int32_t kInverseStepsMax = 6;
struct InverseBlockRow {
  InverseBlockStep steps[kInverseStepsMax];
};

inline constexpr int32_t kAnyK = INT32_MAX;

// Rows: one thread; two; three or four (and any count of 0 or less); five
// to eight; nine to sixteen; more than sixteen.
inline constexpr InverseBlockRow kInverseBlockStatic[6] = {
    {{{kAnyK, 1936}}},
    {{{1500, 232}, {4200, 464}, {10500, 968}, {kAnyK, 1936}}},
    {{{2500, 168}, {3500, 232}, {15000, 464}, {kAnyK, 968}}},
    {{{1800, 104}, {3500, 136}, {4500, 168}, {7500, 232}, {19500, 464}, {kAnyK, 968}}},
    {{{2000, 80}, {4200, 104}, {5000, 168}, {8200, 232}, {kAnyK, 464}}},
    {{{3000, 80}, {4500, 104}, {5000, 136}, {6500, 168}, {8200, 232}, {kAnyK, 320}}},
};
inline constexpr InverseBlockRow kInverseBlockDynamic[6] = {
    {{{kAnyK, 1936}}},
    {{{4000, 320}, {kAnyK, 464}}},
    {{{4000, 272}, {8000, 320}, {kAnyK, 464}}},
    {{{6500, 136}, {8000, 168}, {kAnyK, 464}}},
    {{{4000, 136}, {7000, 168}, {12000, 272}, {kAnyK, 464}}},
    {{{2500, 136}, {4500, 168}, {9500, 200}, {kAnyK, 232}}},
};

}  // namespace rs
