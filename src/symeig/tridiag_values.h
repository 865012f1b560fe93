// Eigenvalues of a symmetric tridiagonal matrix by the root-free QL/QR
// iteration (Pal-Walker-Kahan).
#pragma once

#include <cstdint>

namespace rs {

// All eigenvalues of the symmetric tridiagonal matrix (d, e) of order n.
//   d:     in, the diagonal; out, the eigenvalues in ascending order on
//          success.
//   e:     in, the off-diagonal (e[i] couples rows i and i+1); destroyed
//          (squared and transformed).
//   work:  none.
// The matrix splits where sqrt|d(m)|*eps*sqrt|d(m+1)| >= |e(m)|
// (eps = kHalfUnitRoundoff); each unreduced block is scaled into
// [kUnitRoundoff, kRootFreeScaleMax] by its one-norm and iterated by QL or
// QR (whichever starts at the end of larger magnitude), with
// kTridiagSweepsPerRow*n sweeps in total; a rotation whose squared cosine
// falls below kRootFreeCosineFloor continues the sweep as one with a zero
// cosine.  n must not exceed INT32_MAX / kTridiagSweepsPerRow, so that the
// sweep budget fits an int32.
// Returns kStatusOk when every eigenvalue was found, otherwise the number of
// non-zero (or NaN) entries of e[0..n-2] when the sweep budget ran out; d is
// then partly reduced and unsorted.
// Flops: about 14 per row and sweep, roughly 30*n^2 in all.
int32_t symeig_tridiag_values(int32_t n, double* d, double* e);

}  // namespace rs
