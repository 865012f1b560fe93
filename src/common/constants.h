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

// A pivot whose magnitude reaches this value fails with kStatusPivotOverflow.
inline constexpr double kPivotOverflow = from_bits(0x47D2CED32A16A1B1ull);  // 1e38

// 1e-16, the context's small tolerance.
inline constexpr double kSmallTolerance = from_bits(0x3C9CD2B297D889BCull);

// Rounding units a few units in the last place above their power of two,
// each written once and named by its value.  Where a solver uses one in a
// role of its own (a split test, a scaling bound, a stopping factor), the
// comment at the use says so.
//
// 2^-52 plus two ulps (2.2204460492503141e-16).
inline constexpr double kMachineEpsilon = from_bits(0x3CB0000000000002ull);
// 2^-53 plus two ulps (1.110223024625157e-16).
inline constexpr double kUnitRoundoff = from_bits(0x3CA0000000000002ull);
// 2^-54 plus two ulps (5.551115123125785e-17).
inline constexpr double kHalfUnitRoundoff = from_bits(0x3C90000000000002ull);
// 2^-108 plus four ulps, the rounded square of kHalfUnitRoundoff
// (3.08148791101958e-33).
inline constexpr double kHalfUnitRoundoffSquared = from_bits(0x3930000000000004ull);

// 2^-971 less three ulps (5.01042090002243e-293): the smallest magnitude the
// reflector generation, the bisection and inverse iteration divide by or
// scale with directly; below it they rescale or substitute it.
inline constexpr double kSafeTiny = from_bits(0x033FFFFFFFFFFFFDull);

// The host's missing-value marker: any double whose top 16 bits are all ones.
constexpr bool is_missing_value(double x) { return (to_bits(x) >> 48) == 0xFFFFu; }

// True when x carries the singular-pivot marker (compared by bits).
constexpr bool is_singular_marker(double x) { return to_bits(x) == kSingularMarkerBits; }

}  // namespace rs
