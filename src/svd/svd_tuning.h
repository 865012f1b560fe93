// Constants of the singular value solvers, in one place: machine constants
// from their bit patterns (several sit a few units in the last place above
// a power of two and are used exactly as they are), iteration limits, and
// the block sizes and crossovers of the reduction and the driver.
#pragma once

#include <cstdint>

#include "common/constants.h"

namespace rs {

// ---- bidiagonal implicit QR -------------------------------------------------
// 100 * 2^-54 plus three ulps: the relative convergence tolerance.
inline constexpr double kBidiagQrTol = from_bits(0x3CF9000000000003ull);  // 5.551115123125785e-15
// The half rounding unit: the zero-shift test, the negligible-shift test
// and the closed-form 2 by 2 singular value decomposition compare with the
// precision of one rounding.
inline constexpr double kBidiagQrEps = kHalfUnitRoundoff;
// The absolute floor of the split threshold is the iteration budget divided
// by the reciprocal of the safe minimum, so that the floor stays at the
// safe minimum's scale whatever the budget.
inline constexpr double kBidiagQrFloorDivisor = kSafeTinyReciprocal;
// Iteration budget: this many passes times n^2 (an inner pass over rows
// ll..m counts m - ll).
inline constexpr int64_t kBidiagQrPassesPerOrderSquared = 6;

// ---- dqds ---------------------------------------------------------------------
// The rounding unit: the shift threshold of the shifted transform.
inline constexpr double kDqdsEps = kUnitRoundoff;
// 100 ulps: the hidden-convergence test.
inline constexpr double kDqdsTol = from_bits(0x3D09000000000003ull);  // 1.110223024625157e-14
// The square of kDqdsTol: split and deflation tests.
inline constexpr double kDqdsTol2 = from_bits(0x3A23880000000005ull);  // 1.232595164407832e-28
// Safe minimum of the unshifted transform and the initial passes: the
// smallest magnitude whose reciprocal does not overflow.
inline constexpr double kDqdsSafeMin = kSafeTiny;
// A block is reversed when its last q exceeds this many times its first.
inline constexpr double kDqdsReverseBias = from_bits(0x3FF8000000000000ull);  // 1.5
// 1/3 and 1/12 of the shift choice.
inline constexpr double kDqdsThird = from_bits(0x3FD5555555555555ull);    // 0.3333333333333333
inline constexpr double kDqdsTwelfth = from_bits(0x3FB5555555555555ull);  // 0.08333333333333333
// Limit of the estimated norm ratio in the shift choice.
inline constexpr double kDqdsShiftCap = from_bits(0x3FE2000000000000ull);  // 0.5625
// Safety factors of the shift choice.
inline constexpr double kDqdsShiftGapFactor = from_bits(0x3FF028F5C28F5C29ull);   // 1.01
inline constexpr double kDqdsShiftNormFactor = from_bits(0x3FF0CCCCCCCCCCCDull);  // 1.05
// After a late failure the shift becomes (dmin + tau) times 1 - 2*2^-53.
inline constexpr double kDqdsLateFailureFactor =
    from_bits(0x3FEFFFFFFFFFFFFEull);  // 0.9999999999999998
// Shift types below this value retry a failed transform with shift 0.
inline constexpr int32_t kDqdsZeroShiftBelowType = -22;
// Step budget of one block: this many steps per row of the block.
inline constexpr int32_t kDqdsStepsPerRow = 100;

}  // namespace rs

// ==== bidiagonal divide and conquer ==========================================
namespace rs {

// 0.9 * 2^-54 plus four ulps: diagonal entries below it (after scaling to
// norm 1) are raised to it, and off-diagonal entries below it split the
// matrix.
inline constexpr double kBidiagDcTiny = from_bits(0x3C8CCCCCCCCCCCD1ull);  // 4.996003610813207e-17
// Problems of lower order go to the bidiagonal QR as a whole.
inline constexpr int32_t kBidiagDcDirectBelow = 25;
// Unreduced subproblems up to this order go to the bidiagonal QR; larger
// ones are cut into a tree.
inline constexpr int32_t kBidiagDcLeafMax = 25;
// The bidiagonal QR's split threshold has an absolute floor near 1e-289,
// so a small whole problem whose largest entry lies below this bound
// (2^-500) is scaled up by an exact power of two around that call.
inline constexpr double kBidiagDcDirectScaleBelow =
    from_bits(0x20B0000000000000ull);  // 3.054936363499605e-151
// The tree has trunc(log(N / kBidiagDcLevelDivisor) / kLn2) + 1 levels.
inline constexpr double kBidiagDcLevelDivisor = 26.0;
// ln 2, for the logarithm to base 2 of that count.
inline constexpr double kBidiagDcLn2 = kLn2;
// Eight half rounding units: the deflation tolerance of a merge is this
// times the largest of |alpha|, |beta| and the largest merged singular
// value, the rounding error of the merge's own arithmetic.
inline constexpr double kBidiagDcDeflateFactor = kTwiceMachineEpsilon;

// ---- singular-value secular root ----------------------------------------------
// A root is found when |f| <= kHalfUnitRoundoff times its error bound.
//
// sqrt(2^-54) plus one ulp: the tiny-pole test that arms the geometric
// average safeguard.
inline constexpr double kSecularRootSqrtEps =
    from_bits(0x3E40000000000001ull);  // 7.45058059692383e-09
// Steps allowed per root.
inline constexpr int32_t kSecularRootMaxSteps = 400;
// An inner root also counts as found once its bracket is at most this
// relative width (2^-49, eight units of 2^-52): the correction is then
// fixed to working precision, while rounding in f can keep |f| just above
// kHalfUnitRoundoff times the error bound with the iterates bouncing between
// the bracket's ends.
inline constexpr double kSecularRootBracketWidth =
    from_bits(0x3CE0000000000000ull);  // 1.7763568394002505e-15

}  // namespace rs

// ==== dense reductions and the singular value driver =========================
namespace rs {

// ---- one-stage bidiagonal reduction -------------------------------------------
// Panel width: kBidiagReduceBlockLarge once min(m, n) reaches
// kBidiagReduceLargeFrom, kBidiagReduceBlockSmall below.  Panels are taken
// while the panel start is below min(m, n) minus the panel width; the rest
// is reduced one column at a time.
inline constexpr int32_t kBidiagReduceBlockSmall = 16;
inline constexpr int32_t kBidiagReduceBlockLarge = 32;
inline constexpr int32_t kBidiagReduceLargeFrom = 1600;

// ---- singular value driver ----------------------------------------------------
// A matrix with at least this many times as many rows as columns (or
// columns as rows), the product formed in double precision, is first
// reduced by QR (LQ): the double nearest 11/6.
inline constexpr double kSvdElongatedRatio =
    from_bits(0x3FFD555555555555ull);  // 1.8333333333333333
// Values only: the two-stage reduction takes over from this order on.
inline constexpr int32_t kSvdTwoStageFrom = 512;
// Band width of the two-stage reduction by size x: the first entry whose
// bound x does not exceed (the last entry takes everything larger).
struct SvdBandWidthStep {
  int32_t up_to;  // inclusive upper bound of x
  int32_t nb;
};
inline constexpr SvdBandWidthStep kSvdBandWidthTable[] = {{1855, 16}, {2496, 32}, {5900, 48},
                                                          {8000, 64}, {9600, 80}, {INT32_MAX, 96}};
// The overwrite job multiplies in blocks of kSvdChunkPerOrder * k +
// kSvdChunkExtra rows (columns).
inline constexpr int32_t kSvdChunkPerOrder = 4;
inline constexpr int32_t kSvdChunkExtra = 7;
// Doubles of workspace per row or column of the larger dimension that the
// QR / LQ kernels and the back-transformations may use.
inline constexpr int64_t kSvdWorkPerLine = 96;

}  // namespace rs
