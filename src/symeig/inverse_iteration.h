// Eigenvectors of a symmetric tridiagonal matrix for given eigenvalues by
// inverse iteration.
#pragma once

#include <cstdint>

namespace rs {

// symeig_inverse_iteration: for each eigenvalue w(j), factor T_b - w(j)*I
// of its block b with partial pivoting, start from a pseudo-random vector
// and solve with the factors (at most kInvIterMaxPasses passes),
// re-orthogonalising against the vectors of earlier close eigenvalues of the
// same block; accept after kInvIterNormChecks passes meet the norm
// criterion.
//
//   n:     the order.
//   d, e:  the matrix (n and n - 1 entries), read only.
//   m:     the number of eigenvalues.
//   w, iblock, isplit: the m eigenvalues with their 0-based block numbers
//          (non-decreasing) and isplit(b) one past the last row of block b,
//          ascending within a block: the output of symeig_bisect_values
//          with order 'B'.  Nothing of this is validated.
//   Z:     n by m, leading dimension ldz: column j receives the unit
//          eigenvector of w(j), largest-magnitude entry positive, exactly
//          zero outside its block's rows; a vector that failed is stored
//          unnormalised.
//   ifail: out, at least m int32: ifail(0..info-1) the column indices of
//          the vectors that failed (0-based, ascending; later entries not
//          written).
//   info:  out, the number of vectors that failed.
// With m <= 0 nothing is written but info; with n = 1 only Z(0, 0) = 1.
// The start vectors come from random_fill_uniform with the seed (1,1,1,1)
// set at every call, so the same input gives the same vectors.
// Two eigenvalues of a block closer than kInvIterPerturbFactor*|kUnitRoundoff*lambda|
// are moved apart to that distance; eigenvalues closer than
// kInvIterOrthoFactor*||T_b||_1 in succession
// form a group whose vectors are orthogonalised (modified Gram-Schmidt).
//
// Workspace: work 5*s doubles for the largest block size s (5n always
// suffice): iterate x | U's first super-diagonal | L's multipliers | U's
// diagonal | U's second super-diagonal, each s long; iwork s int32 (row
// interchanges).  No status.
// Flops per eigenvalue of a block of size s: about 8s for the factors,
// 10s per pass (scale, solve, norm), 4s per vector of its group per pass.
void symeig_inverse_iteration(int32_t n, const double* d, const double* e, int32_t m,
                              const double* w, const int32_t* iblock, const int32_t* isplit,
                              double* z, int32_t ldz, double* work, int32_t* iwork, int32_t* ifail,
                              int32_t* info);

}  // namespace rs
