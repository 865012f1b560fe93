// Eigenvalues and eigenvectors of a symmetric tridiagonal matrix by the
// implicit QL/QR iteration.
#pragma once

#include <cstdint>

namespace rs {

// All eigenpairs of the symmetric tridiagonal matrix T with diagonal
// d[0..n-1] and off-diagonal e[0..n-2], starting the eigenvector matrix from
// the identity.
//   d:    in, the diagonal; out, the eigenvalues in ascending order.
//   e:    in, the off-diagonal; destroyed (0 wherever converged).
//   z:    out, n by n with leading dimension ldz >= n; column j is the unit
//         eigenvector of d[j] (overwritten with the identity first).
//   work: 2n - 1 doubles: the cosines of a sweep at work[0..n-2], the sines
//         at work[n..2n-2].
// The matrix splits where (sqrt|d(m)|*eps)*sqrt|d(m+1)| >= |e(m)|, eps =
// kHalfUnitRoundoff; each unreduced block with a one-norm above
// kTridiagQrNormMax is scaled by a power of two to a one-norm in [1/2, 1),
// one below kUnitRoundoff up to that bound, and iterated by QL or QR with
// Wilkinson-type shifts, kTridiagSweepsPerRow*n sweeps in total.  An
// off-diagonal converges when e(i)^2 <= |d(i)*d(i+1)|*kHalfUnitRoundoffSquared
// + kSafeMinimum.
// Returns kStatusOk on success, otherwise the number of non-zero (or NaN) entries of
// e when the sweep budget ran out (d and z then hold the partial results,
// unsorted).  Flops: about 6n^3 for the vectors (3 sweeps per eigenvalue
// of 6n flops per rotation), O(n^2) for the values.
int32_t symeig_tridiag_qr(int32_t n, double* d, double* e, double* z, int32_t ldz, double* work);

}  // namespace rs
