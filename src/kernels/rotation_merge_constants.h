// Constants of the merge permutation and the uniform random generator.
#pragma once

#include <cstdint>

#include "common/constants.h"

namespace rs {

// The generator works on 48-bit numbers held in four 12-bit limbs.
inline constexpr int32_t kRandomLimbBase = 4096;
// 2^-12, the weight of one limb relative to the next more significant one.
inline constexpr double kRandomLimbScale = from_bits(0x3F30000000000000ull);
// Numbers are made in chunks of this many: the multiplier table holds the
// first 64 powers of the multiplier.
inline constexpr int32_t kRandomChunk = 64;

}  // namespace rs
