// Tuning constants of the operations, kept in one place.
#pragma once

#include <cstdint>

namespace rs {

// The frame's in-place conversions (transpose_square_in_place,
// mirror_lower_to_upper) work on square tiles of this many rows and
// columns: a tile and its mirror image (2 * 32 * 32 doubles, 16 KiB) stay in
// the first-level cache while one is read down its columns and the other
// written across its rows.
inline constexpr int32_t kConversionTile = 32;

}  // namespace rs
