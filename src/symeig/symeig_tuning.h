// Tuning constants of the symmetric eigen solvers, kept in one place: the
// reductions and the drivers, the tridiagonal solvers, bisection and inverse
// iteration.  Block sizes and crossovers are fixed by the problem's size
// (never taken from the environment).  Machine constants are built from
// their bit patterns (several sit a few units in the last place above a
// power of two and are used exactly as they are); the rounding units that
// the solvers share (kUnitRoundoff, kHalfUnitRoundoff, ...) are those of
// common/constants.h.
#pragma once

#include <cstdint>

#include "common/constants.h"
#include "common/letters.h"

namespace rs {

// ---- one-stage Householder tridiagonal reduction ---------------------------
// Panel width nb by the order n: kTridiagReduceBlock32 below
// kTridiagReduceFrom48, kTridiagReduceBlock48 up to kTridiagReduceUpTo48,
// kTridiagReduceBlock64 below kTridiagReduceFrom80, kTridiagReduceBlock80
// below kTridiagReduceFrom96, kTridiagReduceBlock96 from there on.  The
// panel's rank-2nb update is the level-3 half of the reduction, so nb grows
// with n.
inline constexpr int32_t kTridiagReduceBlock32 = 32;
inline constexpr int32_t kTridiagReduceBlock48 = 48;
inline constexpr int32_t kTridiagReduceBlock64 = 64;
inline constexpr int32_t kTridiagReduceBlock80 = 80;
inline constexpr int32_t kTridiagReduceBlock96 = 96;
inline constexpr int32_t kTridiagReduceFrom48 = 3600;
inline constexpr int32_t kTridiagReduceUpTo48 = 5000;
inline constexpr int32_t kTridiagReduceFrom80 = 14000;
inline constexpr int32_t kTridiagReduceFrom96 = 20000;
constexpr int32_t tridiag_reduce_block_size(int32_t n) {
  if (n < kTridiagReduceFrom48) return kTridiagReduceBlock32;
  if (n <= kTridiagReduceUpTo48) return kTridiagReduceBlock48;
  if (n < kTridiagReduceFrom80) return kTridiagReduceBlock64;
  if (n < kTridiagReduceFrom96) return kTridiagReduceBlock80;
  return kTridiagReduceBlock96;
}

// ---- symmetric eigen driver -------------------------------------------------
// Values only above this order go through the two-stage reduction.
inline constexpr int32_t kSymeigTwoStageCrossover = 2000;

// Whether a driver call for (jobz, n) takes the two-stage reduction: values
// only (exactly kJobValues) above kSymeigTwoStageCrossover.
constexpr bool symeig_uses_two_stage(char jobz, int32_t n) {
  return jobz == kJobValues && n > kSymeigTwoStageCrossover;
}

// Band half-width of the two-stage reduction by the order (values only, n
// above the crossover): kTwoStageBand32 below kTwoStageFrom48,
// kTwoStageBand48 up to kTwoStageUpTo48, kTwoStageBand64 above.
inline constexpr int32_t kTwoStageBand32 = 32;
inline constexpr int32_t kTwoStageBand48 = 48;
inline constexpr int32_t kTwoStageBand64 = 64;
inline constexpr int32_t kTwoStageFrom48 = 2400;
inline constexpr int32_t kTwoStageUpTo48 = 4480;
constexpr int32_t symeig_two_stage_band(int32_t n) {
  if (n < kTwoStageFrom48) return kTwoStageBand32;
  if (n <= kTwoStageUpTo48) return kTwoStageBand48;
  return kTwoStageBand64;
}

// Safe range of the drivers: a matrix whose largest lower-triangle magnitude
// lies strictly outside [kUnitRoundoff, upper] is scaled into it first.  The
// symmetric eigen driver's upper bound: the largest double below 2^512,
// about the square root of the largest double, so that no square of an
// entry overflows.
inline constexpr double kSymeigScaleMax = kLargestBelowTwoTo512;
// Upper bound of the selected-eigenpair driver's safe range: the largest
// double below 2^256.  The tridiagonal entries of a
// matrix scaled to this bound stay below n times it, so the squares that
// bisection forms (e(j)^2, d(j)*d(j+1)) and the right-hand-side scale of
// inverse iteration (about n^3 times its square) stay finite; with
// kSymeigScaleMax e(j)^2 could overflow to infinity.
inline constexpr double kSelectedScaleMax = kLargestBelowTwoTo256;

// ---- tridiagonal QL/QR and divide and conquer -------------------------------
// Largest order solved by implicit QL/QR in divide and conquer: unreduced
// blocks and the leaves of the merge tree have at most this many rows.
inline constexpr int32_t kTridiagLeafSize = 25;

// Sweep budget of the tridiagonal QL/QR iterations: this many sweeps per
// row, counted together over all blocks (30*n in total).
inline constexpr int32_t kTridiagSweepsPerRow = 30;

// The solvers split T after row i when
// |e(i)| <= kHalfUnitRoundoff * sqrt|d(i)| * sqrt|d(i+1)|; QL/QR converges
// when |e|^2 <= kHalfUnitRoundoffSquared * |d(i) d(i+1)| + kSafeMinimum.
// The safe minimum, the smallest normal double, is the negligible absolute
// floor of that test (blocks are iterated at a one-norm of at most
// kTridiagQrNormMax, where it removes only couplings far below rounding).
inline constexpr double kSafeMinimum = kSmallestNormal;
// Largest one-norm an implicit QL/QR block is iterated at unscaled; a block
// above it is scaled by a power of two to a one-norm in [1/2, 1); a block
// below kUnitRoundoff is scaled up to it.
inline constexpr double kTridiagQrNormMax = 1.0;
// sqrt(largest double)/3: upper scaling bound of a root-free QL/QR block.
// The root-free sweep squares values up to twice the block norm, which
// stays finite below this bound (2^512 would overflow to NaN).
inline constexpr double kRootFreeScaleMax =
    from_bits(0x5FD5555555555555ull);  // 4.4692693099808655e153
// 2^-256: below this squared cosine a root-free sweep takes the limit
// oldc * bb for its next p = gamma^2 / c rather than the quotient, whose
// two factors have lost their precision to underflow by then; the limit
// differs from the exact value by far less than a rounding unit of the
// block's norm squared.
inline constexpr double kRootFreeCosineFloor = from_bits(0x2FF0000000000000ull);  // 8.636e-78
// sqrt(2), used by the closed-form 2 by 2 eigenvalues.
inline constexpr double kSqrt2 = from_bits(0x3FF6A09E667F3BCDull);  // 1.4142135623730951

// Factor of the divide-and-conquer deflation tolerance: four rounding
// units, the rounding error of the merge's own arithmetic.
inline constexpr double kDcDeflationEps = kTwiceMachineEpsilon;
// Normalises the merge vector z (each half contributes a unit vector):
// 1/sqrt(2) rounded down, so that the normalised z never exceeds unit norm.
inline constexpr double kDcInvSqrt2 = kInvSqrt2RoundedDown;

// Passes of the secular-equation root finder per root; it stops when |f|
// is within kHalfUnitRoundoff of its error bound.
inline constexpr int32_t kSecularPassLimit = 30;
// The root finder switches between its two two-pole step forms when |f|
// has not dropped below 1/kSecularSwitchRatio of its previous value.
inline constexpr double kSecularSwitchRatio = 10.0;

// ---- bisection on Sturm counts -----------------------------------------------
// T splits after row j when e(j)^2 < kSafeTiny + kBisectSplitFactor*|d(j)*d(j+1)|;
// kSafeTiny is also the scale of pivmin and the absolute convergence width
// of an interval, kMachineEpsilon its relative width, and the Gershgorin
// bounds widen by kBisectWidening * (pivmin + n * kUnitRoundoff * ||T||).
// 2^-106 plus four units in the last place, the rounded square of
// kUnitRoundoff (1.232595164407832e-32).
inline constexpr double kBisectSplitFactor = from_bits(0x3950000000000004ull);
// Factor by which the Gershgorin bounds are widened (2.1).
inline constexpr double kBisectWidening = from_bits(0x4000CCCCCCCCCCCDull);
// ln 2, for the pass limit log2(width / pivmin) + 2.
inline constexpr double kBisectLn2 = kLn2;
// Ceiling of a pass limit.  Finite data never needs more than about 2000
// passes (log2 of the widest double range over the safe minimum); a limit
// that is not a finite number (non-finite input) gives no passes at all.
inline constexpr double kBisectPassCeiling = 4096.0;

// ---- inverse iteration -------------------------------------------------------
// Close eigenvalues are perturbed in units of kUnitRoundoff*|lambda|, the
// right-hand side is scaled with it too, and the perturbed triangular solve
// uses kHalfUnitRoundoff as its tolerance factor and kSafeTiny as its safe
// minimum.
// A close eigenvalue is moved up to at least kInvIterPerturbFactor*|unit*lambda|
// above its predecessor.
inline constexpr double kInvIterPerturbFactor = 10.0;
// Successive eigenvalues closer than this fraction of the block's 1-norm are
// re-orthogonalised against each other.
inline constexpr double kInvIterOrthoFactor = 0.001;
// Norm criterion: an iterate counts when max|x| >= sqrt(kInvIterNormNumerator/s).
inline constexpr double kInvIterNormNumerator = 0.1;
// Rescaling factor of the solve, the rounded reciprocal of the safe
// minimum kSafeTiny it divides by.
inline constexpr double kInvIterRescale = kSafeTinyReciprocal;
// Overflow threshold factor of the solve (1.9958403095347203e292).
inline constexpr double kInvIterOverflow = from_bits(0x7CA0000000000001ull);
// Passes per eigenvector: the last one always ends in failure.
inline constexpr int32_t kInvIterMaxPasses = 5;
// Passes that must meet the norm criterion before a vector is accepted.
inline constexpr int32_t kInvIterNormChecks = 2;

}  // namespace rs
