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

// Each bit pattern below is written once, under a name that says its value.
// A folder that uses one in a role of its own gives it a second name in its
// tuning file, as an alias whose comment says why that value serves there.

// sqrt(2^-53) plus one unit in the last place (1.053671212772351e-08).
inline constexpr double kSqrtUnitRoundoff = from_bits(0x3E46A09E667F3BCEull);
// The default pivot tolerance of the Cholesky family and the relative
// symmetry tolerance of the checked inverse: pivots and asymmetries at the
// square root of the rounding unit are the ones that rounding alone cannot
// explain.
inline constexpr double kPivotTolerance = kSqrtUnitRoundoff;

// The largest double below 2^256 (1.1579208923731618e77).
inline constexpr uint64_t kLargestBelowTwoTo256Bits = 0x4FEFFFFFFFFFFFFFull;
inline constexpr double kLargestBelowTwoTo256 = from_bits(kLargestBelowTwoTo256Bits);
// Written on the diagonal for a pivot at or below the tolerance when not in
// strict mode: a value no factorisation of ordinary data produces, so that
// the host can tell the marked pivots by their bits.
inline constexpr uint64_t kSingularMarkerBits = kLargestBelowTwoTo256Bits;
inline constexpr double kSingularMarker = kLargestBelowTwoTo256;

// The largest double below 2^512, about the square root of the largest
// double (1.3407807929942596e154).
inline constexpr double kLargestBelowTwoTo512 = from_bits(0x5FEFFFFFFFFFFFFFull);

// The largest finite double (1.7976931348623157e308).
inline constexpr double kLargestDouble = from_bits(0x7FEFFFFFFFFFFFFFull);

// The smallest normal double, 2^-1022 (2.2250738585072014e-308).
inline constexpr double kSmallestNormal = from_bits(0x0010000000000000ull);

// 2^64 (1.8446744073709552e19).
inline constexpr double kTwoTo64 = from_bits(0x43F0000000000000ull);

// ln 2 (0.6931471805599453).
inline constexpr double kLn2 = from_bits(0x3FE62E42FEFA39EFull);

// 1/sqrt(2) rounded down, one unit in the last place below the nearest
// double (0.7071067811865475).
inline constexpr double kInvSqrt2RoundedDown = from_bits(0x3FE6A09E667F3BCCull);

// A pivot whose magnitude reaches this value fails with kStatusPivotOverflow.
inline constexpr double kPivotOverflow = from_bits(0x47D2CED32A16A1B1ull);  // 1e38

// 1e-16, the context's small tolerance.
inline constexpr double kSmallTolerance = from_bits(0x3C9CD2B297D889BCull);

// Rounding units a few units in the last place above their power of two,
// each written once and named by its value.  Where a solver uses one in a
// role of its own (a split test, a scaling bound, a stopping factor), the
// comment at the use says so.
//
// 2^-51 plus two ulps (4.440892098500628e-16).
inline constexpr double kTwiceMachineEpsilon = from_bits(0x3CC0000000000002ull);
// 2^-52 plus two ulps (2.2204460492503141e-16).
inline constexpr double kMachineEpsilon = from_bits(0x3CB0000000000002ull);
// 2^-53 plus two ulps (1.110223024625157e-16).
inline constexpr double kUnitRoundoff = from_bits(0x3CA0000000000002ull);
// Five units of 2^-52 plus two ulps, ten rounding units
// (1.110223024625157e-15).
inline constexpr double kTenUnitRoundoff = from_bits(0x3CD4000000000002ull);
// 2^-54 plus two ulps (5.551115123125785e-17).
inline constexpr double kHalfUnitRoundoff = from_bits(0x3C90000000000002ull);
// 2^-108 plus four ulps, the rounded square of kHalfUnitRoundoff
// (3.08148791101958e-33).
inline constexpr double kHalfUnitRoundoffSquared = from_bits(0x3930000000000004ull);

// 2^-971 less three ulps (5.01042090002243e-293): the smallest magnitude the
// reflector generation, the bisection and inverse iteration divide by or
// scale with directly; below it they rescale or substitute it.
inline constexpr double kSafeTiny = from_bits(0x033FFFFFFFFFFFFDull);
// 2^971 plus two ulps, the rounded reciprocal of kSafeTiny
// (1.9958403095347207e292).
inline constexpr double kSafeTinyReciprocal = from_bits(0x7CA0000000000002ull);

// The host's missing-value marker: any double whose top 16 bits are all ones.
constexpr bool is_missing_value(double x) { return (to_bits(x) >> 48) == 0xFFFFu; }

// True when x carries the singular-pivot marker (compared by bits).
constexpr bool is_singular_marker(double x) { return to_bits(x) == kSingularMarkerBits; }

}  // namespace rs
