// Tuning values and machine constants of the general eigen solvers, in one
// place.  Floating-point constants are written from their bit patterns
// (several sit a few units in the last place above a power of two and are
// used exactly as they are).
#pragma once

#include <cstdint>

#include "common/constants.h"

namespace rs {

// ---- Schur routine by order -------------------------------------------------
// The driver hands the Schur stage to the multishift QR from these full
// orders on (values only, with vectors); below them the double-shift QR
// runs.  The multishift QR is not part of the library yet: from these
// orders on the driver returns kStatusNoConvergence wherever it would call
// it.
inline constexpr int32_t kGeneigMultishiftFromValues = 170;
inline constexpr int32_t kGeneigMultishiftFromVectors = 135;

// ---- Hessenberg reduction ---------------------------------------------------
// Panel width: kGeneigHessenbergBlockLarge when the active block has more
// than kGeneigHessenbergLargeAbove rows, kGeneigHessenbergBlockSmall
// otherwise; full panels are used as long as they fit.
inline constexpr int32_t kGeneigHessenbergBlockSmall = 64;
inline constexpr int32_t kGeneigHessenbergBlockLarge = 96;
inline constexpr int32_t kGeneigHessenbergLargeAbove = 512;

// ---- double-shift QR --------------------------------------------------------
// A block that has not split off once its sweep count exceeds this value
// fails (kGeneigSweepLimit + 1 sweeps per block).
inline constexpr int32_t kGeneigSweepLimit = 400;
// Exceptional shifts: every kGeneigExceptionalBottom sweeps from the bottom
// of the block, at the other multiples of kGeneigExceptionalTop from its top.
inline constexpr int32_t kGeneigExceptionalTop = 10;
inline constexpr int32_t kGeneigExceptionalBottom = 20;
inline constexpr double kGeneigExceptionalFactor = from_bits(0x3FE8000000000000ull);  // 0.75
inline constexpr double kGeneigExceptionalOff = from_bits(0xBFDC000000000000ull);     // -0.4375

// ---- right eigenvectors -----------------------------------------------------
// Vectors of the quasi-triangular factor are multiplied by the Schur
// vectors in blocks of at most this many columns (one dgemm per block).
inline constexpr int32_t kGeneigVectorBlock = 96;

// ---- machine constants ------------------------------------------------------
// 2^-53 plus two ulps: the relative precision of the deflation tests, the
// pivot floors and the balancing's lower bound.
inline constexpr double kGeneigUlp = from_bits(0x3CA0000000000002ull);  // 1.110223024625157e-16
// The safe minimum of the reductions and the deflation test.
inline constexpr double kGeneigSafeMin = from_bits(0x033FFFFFFFFFFFFDull);  // 5.01042090002243e-293
// About sqrt of the largest double: the balancing's upper bound and the
// overflow bound of the small shifted solve.
inline constexpr double kGeneigBigNum = from_bits(0x5FEFFFFFFFFFFFFFull);  // 1.3407807929942596e154
// Below this value the discriminant of a 2 by 2 block counts as giving a
// complex pair.
inline constexpr double kGeneigRealPairThreshold =
    from_bits(0x3CC0000000000002ull);  // 4.440892098500628e-16
// Balancing accepts a scaling that shrinks c + r below this fraction.
inline constexpr double kGeneigBalanceAccept = from_bits(0x3FEE666666666666ull);  // 0.95

}  // namespace rs
