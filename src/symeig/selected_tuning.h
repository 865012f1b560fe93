// Constants of the selected-eigenpair path (bisection, inverse iteration and
// their driver), kept in one place.  Machine constants are built from their
// bit patterns: several sit a few units in the last place above a power of
// two and are used exactly as they are.
#pragma once

#include <cstdint>

#include "common/constants.h"

namespace rs {

// ---- bisection on Sturm counts -----------------------------------------------
// Relative split factor: T splits after row j when
// e(j)^2 < safmin + kBisectSplitFactor*|d(j)*d(j+1)|.
// 2^-106 plus four units in the last place (1.232595164407832e-32).
inline constexpr double kBisectSplitFactor = from_bits(0x3950000000000004ull);
// Safe minimum: the absolute floor of the split test, the scale of pivmin
// and the absolute convergence width of an interval (5.01042090002243e-293).
inline constexpr double kBisectSafeMin = from_bits(0x033FFFFFFFFFFFFDull);
// Unit of the Gershgorin widening, 2^-53 plus two units (1.110223024625157e-16).
inline constexpr double kBisectGershgorinUnit = from_bits(0x3CA0000000000002ull);
// Relative convergence width of an interval, 2^-52 plus two units
// (2.2204460492503141e-16).
inline constexpr double kBisectRelTol = from_bits(0x3CB0000000000002ull);
// Factor by which the Gershgorin bounds are widened (2.1).
inline constexpr double kBisectWidening = from_bits(0x4000CCCCCCCCCCCDull);
// ln 2, for the pass limit log2(width / pivmin) + 2 (0.6931471805599453).
inline constexpr double kBisectLn2 = from_bits(0x3FE62E42FEFA39EFull);
// Ceiling of a pass limit.  Finite data never needs more than about 2000
// passes (log2 of the widest double range over the safe minimum); a limit
// that is not a finite number (non-finite input) gives no passes at all.
inline constexpr double kBisectPassCeiling = 4096.0;

// ---- inverse iteration -------------------------------------------------------
// Unit of the perturbation of close eigenvalues and of the scaling of the
// right-hand side, 2^-53 plus two units (1.110223024625157e-16).
inline constexpr double kInvIterUnit = from_bits(0x3CA0000000000002ull);
// A close eigenvalue is moved up to at least kInvIterPerturbFactor*|unit*lambda|
// above its predecessor.
inline constexpr double kInvIterPerturbFactor = 10.0;
// Successive eigenvalues closer than this fraction of the block's 1-norm are
// re-orthogonalised against each other.
inline constexpr double kInvIterOrthoFactor = 0.001;
// Norm criterion: an iterate counts when max|x| >= sqrt(kInvIterNormNumerator/s).
inline constexpr double kInvIterNormNumerator = 0.1;
// Tolerance factor of the perturbed triangular solve, 2^-54 plus two units
// (5.551115123125785e-17).
inline constexpr double kInvIterSolveTol = from_bits(0x3C90000000000002ull);
// Safe minimum of the solve (5.01042090002243e-293).
inline constexpr double kInvIterSafeMin = from_bits(0x033FFFFFFFFFFFFDull);
// Rescaling factor of the solve, fl(1/safe minimum) (1.9958403095347207e292).
inline constexpr double kInvIterRescale = from_bits(0x7CA0000000000002ull);
// Overflow threshold factor of the solve (1.9958403095347203e292).
inline constexpr double kInvIterOverflow = from_bits(0x7CA0000000000001ull);
// Passes per eigenvector: the last one always ends in failure.
inline constexpr int32_t kInvIterMaxPasses = 5;
// Passes that must meet the norm criterion before a vector is accepted.
inline constexpr int32_t kInvIterNormChecks = 2;

// ---- selected-eigenpair driver ---------------------------------------------
// Upper bound of the driver's safe range: the largest double below 2^256
// (1.1579208923731618e77).  The tridiagonal entries of a matrix scaled to
// this bound stay below n times it, so the squares that bisection forms
// (e(j)^2, d(j)*d(j+1)) and the right-hand-side scale of inverse iteration
// (about n^3 times its square) stay finite.  The symmetric eigen driver's
// bound, 2^512, lets e(j)^2 overflow to infinity.  The lower bound is that
// driver's kSymeigScaleMin.
inline constexpr double kSelectedScaleMax = from_bits(0x4FEFFFFFFFFFFFFFull);

}  // namespace rs
