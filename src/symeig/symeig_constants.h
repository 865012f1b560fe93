// Machine constants of the symmetric tridiagonal solvers, built from their
// bit patterns (several sit a few units in the last place above a power of
// two and are used exactly as they are).
#pragma once

#include "common/constants.h"

namespace rs {

// 2^-54 plus two ulps: the relative split test of the tridiagonal solvers
// and the convergence factor of the secular-equation root finder.
inline constexpr double kTridiagSplitEps =
    from_bits(0x3C90000000000002ull);  // 5.551115123125785e-17
// 2^-108 plus four ulps: the relative convergence test of QL/QR (the square
// of the split factor), and the scaling threshold of the three-pole root.
inline constexpr double kTridiagEps2 = from_bits(0x3930000000000004ull);  // 3.08148791101958e-33
// The safe minimum 2^-1022: the negligible absolute floor of the implicit
// QL/QR convergence test (blocks are iterated at a one-norm of at most 1).
inline constexpr double kSafeMinimum = from_bits(0x0010000000000000ull);  // 2.2250738585072014e-308
// Largest one-norm an implicit QL/QR block is iterated at unscaled; a block
// above it is scaled by a power of two to a one-norm in [1/2, 1).
inline constexpr double kTridiagQrNormMax = from_bits(0x3FF0000000000000ull);  // 1.0
// sqrt(largest double)/3: upper scaling bound of a root-free QL/QR block.
// The root-free sweep squares values up to twice the block norm, which
// stays finite below this bound (2^512 would overflow to NaN).
inline constexpr double kRootFreeScaleMax =
    from_bits(0x5FD5555555555555ull);  // 4.4692693099808655e153
// 2^-53 plus two ulps: lower scaling bound of a QL/QR block.
inline constexpr double kTridiagScaleMin =
    from_bits(0x3CA0000000000002ull);  // 1.110223024625157e-16
// sqrt(2), used by the closed-form 2 by 2 eigenvalues.
inline constexpr double kSqrt2 = from_bits(0x3FF6A09E667F3BCDull);  // 1.4142135623730951

// 2^-51 plus two ulps: factor of the divide-and-conquer deflation tolerance.
inline constexpr double kDcDeflationEps =
    from_bits(0x3CC0000000000002ull);  // 4.440892098500628e-16
// One ulp below the double nearest 1/sqrt(2): normalises the merge vector z.
inline constexpr double kDcInvSqrt2 = from_bits(0x3FE6A09E667F3BCCull);  // 0.7071067811865475

// Three-pole secular root: stop factor, scaling threshold and factor.
inline constexpr double kThreePoleTol = from_bits(0x3CB0000000000002ull);  // 2.220446049250314e-16
inline constexpr double kThreePoleSmall = from_bits(0x3930000000000004ull);  // 3.08148791101958e-33
inline constexpr double kThreePoleScale =
    from_bits(0x3970000000000004ull);  // 4.930380657631328e-32

}  // namespace rs
