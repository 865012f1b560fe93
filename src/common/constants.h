// Machine constants built from their bit patterns.
//
// The library never queries the floating-point environment: every constant
// is a fixed double.  Several of them sit a few units in the last place
// above a power of two and are used exactly as they are, so they are
// written as bit patterns rather than decimal literals.
#pragma once

#include <bit>
#include <cstdint>

namespace rs {

constexpr double from_bits(uint64_t bits) { return std::bit_cast<double>(bits); }
constexpr uint64_t to_bits(double x) { return std::bit_cast<uint64_t>(x); }
constexpr float from_bits32(uint32_t bits) { return std::bit_cast<float>(bits); }

// sqrt(2^-53) plus one unit in the last place: the default pivot tolerance
// of the Cholesky family and the relative symmetry tolerance of the checked
// inverse (1.053671212772351e-08).
inline constexpr double kPivotTolerance = from_bits(0x3E46A09E667F3BCEull);

// Written on the diagonal for a pivot at or below the tolerance when not in
// strict mode: the largest double below 2^256 (1.1579208923731618e77).
inline constexpr uint64_t kSingularMarkerBits = 0x4FEFFFFFFFFFFFFFull;
inline constexpr double kSingularMarker = from_bits(kSingularMarkerBits);

// A pivot whose magnitude reaches this value fails with status 8.
inline constexpr double kPivotOverflow = from_bits(0x47D2CED32A16A1B1ull);  // 1e38

// 1e-16, the context's small tolerance.
inline constexpr double kSmallTolerance = from_bits(0x3C9CD2B297D889BCull);

// The host's missing-value marker: any double whose top 16 bits are all ones.
constexpr bool is_missing_value(double x) { return (to_bits(x) >> 48) == 0xFFFFu; }

// True when x carries the singular-pivot marker (compared by bits).
constexpr bool is_singular_marker(double x) { return to_bits(x) == kSingularMarkerBits; }

}  // namespace rs
