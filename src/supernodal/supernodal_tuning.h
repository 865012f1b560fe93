// Tuning constants of the supernodal factorisation, kept in one place.
#pragma once

#include <cstdint>

namespace rs {

// Assembly clears a run of more than this many values of a panel row by a
// block fill, shorter runs value by value.
inline constexpr int32_t kSupernodalFillRun = 12;

// The extend-add subtracts a contiguous column group this many values at a
// time, and a group scattered through the column map this many at a time.
inline constexpr int32_t kSupernodalContiguousUnroll = 8;
inline constexpr int32_t kSupernodalScatteredUnroll = 4;

// Task kinds the worker serves from the shared pool (0 .. 3, in order).
inline constexpr int32_t kSupernodalTaskKinds = 4;

}  // namespace rs
