// Tuning constants of the dense Cholesky family (the factorisations, the
// triangular inverse and triangle products, the SPD inverse and the
// single-precision variants), kept in one place.
#pragma once

#include <cstdint>

#include "common/constants.h"

namespace rs {

// The recursive kernels split a block in halves above this many columns and
// factor blocks of at most this many columns by the left-looking sweep.
inline constexpr int32_t kCholRecursiveBase = 96;

// Added to the finished counter by a worker whose kernel failed; a value of
// 1 or more tells the dynamic workers to stop.
inline constexpr int64_t kCholFinishedFailure = 1000000;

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
// fails with kStatusPivotOverflow; a pivot at or below the tolerance outside
// strict mode is marked with 2^32 (both exact in single precision).
inline constexpr float kSinglePivotOverflow = from_bits32(0x4E6E6B28u);   // 1e9
inline constexpr float kSingleSingularMarker = from_bits32(0x4F800000u);  // 2^32

// Row of the thread-count-banded block-size table for a thread count: 0 for one thread, 1 for
// two, 2 for three or four (and any count of 0 or less), 3 for five to
// eight, 4 for nine to sixteen, 5 above sixteen.
constexpr int32_t context_thread_band(int32_t threads) {
  if (threads == 1) return 0;
  if (threads == 2) return 1;
  if (threads <= 4) return 2;
  if (threads <= 8) return 3;
  if (threads <= 16) return 4;
  return 5;
}

// One row of the block-size table: block sizes f[k] for n up to limit[k]
// (inclusive), the last entry applying to every larger n.
struct CholBlockSizeRow {
  int count;
  int32_t limit[6];
  int32_t size[6];
};

// Block-size table of the blocked Cholesky driver, indexed [band][schedule
// dynamic?][upper?]; its lower-triangle column also gives the block size of
// the SPD inverse sweep.  The band comes from context_thread_band: 0 one thread, 1 two, 2 three or
// four (and any other count not above four), 3 five to eight, 4 nine to sixteen, 5 above sixteen.
inline constexpr CholBlockSizeRow kCholBlockSizes[6][2][2] = {
    // one thread: the schedule does not matter
    {{{1, {0}, {1936}}, {3, {1500, 4000}, {464, 968, 1936}}},
     {{1, {0}, {1936}}, {3, {1500, 4000}, {464, 968, 1936}}}},
    // two threads
    {{{4, {1500, 4200, 10500}, {232, 464, 968, 1936}},
      {4, {2000, 7000, 14000}, {232, 464, 968, 1936}}},
     {{2, {4000}, {320, 464}}, {3, {3000, 4500}, {272, 384, 464}}}},
    // three or four threads
    {{{4, {2500, 3500, 15000}, {168, 232, 464, 968}},
      {4, {1800, 4400, 15000}, {136, 232, 464, 968}}},
     {{3, {4000, 8000}, {272, 320, 464}}, {3, {5300, 8000}, {272, 384, 464}}}},
    // five to eight threads
    {{{6, {1800, 3500, 4500, 7500, 19500}, {104, 136, 168, 232, 464, 968}},
      {4, {2600, 7500, 20000}, {80, 232, 464, 968}}},
     {{3, {6500, 8000}, {136, 168, 464}}, {3, {4100, 9000}, {136, 168, 464}}}},
    // nine to sixteen threads
    {{{5, {2000, 4200, 5000, 8200}, {80, 104, 168, 232, 464}},
      {4, {3000, 5000, 9000}, {80, 168, 232, 464}}},
     {{4, {4000, 7000, 12000}, {136, 168, 272, 464}},
      {6, {4100, 5400, 8000, 15000, 18000}, {136, 168, 200, 272, 384, 464}}}},
    // above sixteen threads
    {{{6, {3000, 4500, 5000, 6500, 8200}, {80, 104, 136, 168, 232, 320}},
      {4, {4200, 6500, 10000}, {80, 168, 232, 320}}},
     {{4, {2500, 4500, 9500}, {136, 168, 200, 232}}, {3, {4500, 6900}, {136, 200, 232}}}},
};

}  // namespace rs
