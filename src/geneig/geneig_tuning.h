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
// runs.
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
// The rounding unit: the relative precision of the deflation tests, the
// pivot floors and the balancing's lower bound, below which entries differ
// from zero only by rounding.
inline constexpr double kGeneigUlp = kUnitRoundoff;
// The safe minimum of the reductions and the deflation test: the smallest
// magnitude whose reciprocal does not overflow.
inline constexpr double kGeneigSafeMin = kSafeTiny;
// About sqrt of the largest double: the balancing's upper bound and the
// overflow bound of the small shifted solve, so that a product of two
// quantities below it stays finite.
inline constexpr double kGeneigBigNum = kLargestBelowTwoTo512;
// Below this value the scaled discriminant of a 2 by 2 block counts as
// giving a complex pair: four rounding units, the room rounding leaves in
// the discriminant of a block with a double eigenvalue.
inline constexpr double kGeneigRealPairThreshold = kTwiceMachineEpsilon;
// Balancing accepts a scaling that shrinks c + r below this fraction.
inline constexpr double kGeneigBalanceAccept = from_bits(0x3FEE666666666666ull);  // 0.95

}  // namespace rs

// ---- multishift QR, deflation window, bulge sweep, Schur reordering --------
namespace rs {

// Windows and shift subproblems of at most this order are handled by the
// double-shift QR, larger ones by the multishift QR itself.
inline constexpr int32_t kGeneigMultishiftMinOrder = 75;
// Iteration limit of the multishift QR: kGeneigMultishiftIterFactor
// iterations per row of the active range, counting at least
// kGeneigMultishiftIterMinRows rows.
inline constexpr int32_t kGeneigMultishiftIterFactor = 30;
inline constexpr int32_t kGeneigMultishiftIterMinRows = 10;
// A sweep is skipped when the window deflated more than this percentage of
// its order (and the active block is still large).
inline constexpr int32_t kGeneigMultishiftNibble = 14;
// From this many iterations without deflation on the window doubles; every
// kGeneigMultishiftExceptionalPeriod iterations without deflation use
// exceptional shifts.
inline constexpr int32_t kGeneigMultishiftWindowGrowth = 5;
inline constexpr int32_t kGeneigMultishiftExceptionalPeriod = 6;
// Exceptional shifts: the 2 by 2 blocks [f*s + h, s; g*s, f*s + h] with s
// the sum of two subdiagonal magnitudes.
// The same block as the double-shift QR's exceptional shift: both methods
// break a stagnating iteration with one shift rule.
inline constexpr double kGeneigMultishiftExceptionalFactor = kGeneigExceptionalFactor;
inline constexpr double kGeneigMultishiftExceptionalOff = kGeneigExceptionalOff;
// Recommended shift counts by the order nh of the active range: from
// kGeneigShiftsFrom* on, kGeneigShifts* shifts; between
// kGeneigShiftsLogFrom and kGeneigShiftsFrom590 the count is
// nh / log2(nh), at least kGeneigShiftsLogMin.
inline constexpr int32_t kGeneigShiftsFrom6000 = 6000;
inline constexpr int32_t kGeneigShifts6000 = 256;
inline constexpr int32_t kGeneigShiftsFrom3000 = 3000;
inline constexpr int32_t kGeneigShifts3000 = 128;
inline constexpr int32_t kGeneigShiftsFrom590 = 590;
inline constexpr int32_t kGeneigShifts590 = 64;
inline constexpr int32_t kGeneigShiftsLogFrom = 150;
inline constexpr double kGeneigShiftsLogMin = 10.0;
inline constexpr int32_t kGeneigShiftsFrom60 = 60;
inline constexpr int32_t kGeneigShifts60 = 10;
inline constexpr int32_t kGeneigShiftsFrom30 = 30;
inline constexpr int32_t kGeneigShifts30 = 4;
inline constexpr int32_t kGeneigShiftsSmall = 2;
// ln 2, for the logarithm to base 2 of the shift count rule.
inline constexpr double kGeneigLn2 = kLn2;
// Recommended window: the shift count up to this order of the active
// range, one and a half times it above.
inline constexpr int32_t kGeneigWindowWideAbove = 500;
// Most shifts: (n + kGeneigShiftCapOffset) / kGeneigShiftCapDivisor, even.
// Largest window: (n - 1) / kGeneigWindowCapDivisor.
inline constexpr int32_t kGeneigShiftCapOffset = 6;
inline constexpr int32_t kGeneigShiftCapDivisor = 9;
inline constexpr int32_t kGeneigWindowCapDivisor = 3;
// The sweep accumulates its reflections in a small orthogonal matrix
// (applied by matrix products) from this many shifts on: the first value
// below order kGeneigAccumulateLargeFrom, the second from it on.
inline constexpr int32_t kGeneigAccumulateShifts = 10;
inline constexpr int32_t kGeneigAccumulateShiftsLarge = 14;
inline constexpr int32_t kGeneigAccumulateLargeFrom = 3000;
// Window of order 1: the absolute deflation floor of the coupling entry
// beside the relative test with kGeneigUlp, the square of the half rounding
// unit, so that only a coupling far below any rounding error of the window
// deflates on the floor alone.
inline constexpr double kGeneigWindowSingleFloor = kHalfUnitRoundoffSquared;
// Swap of adjacent Schur blocks: rejection threshold relative to the
// largest entry, and the floor and overflow guard of the small Sylvester
// solve.
// Ten rounding units: a swap whose residual exceeds this many times the
// largest entry of the blocks is rejected as unstable.
inline constexpr double kGeneigSwapTenUlp = kTenUnitRoundoff;
inline constexpr double kGeneigSwapTiny =
    from_bits(0x1FF0000000000001ull);  // 7.458340731200208e-155

}  // namespace rs
