// One-stage Householder reduction of a symmetric matrix (lower triangle) to
// symmetric tridiagonal form.
#pragma once

#include <cstdint>

namespace rs {

// Doubles of workspace symeig_tridiag_reduce needs: n*nb with
// nb = tridiag_reduce_block_size(n); 0 for n <= 0.
int64_t symeig_tridiag_reduce_work(int32_t n);

// symeig_tridiag_reduce: T = Q'*A*Q with Q = H(0)*H(1)*...*H(n-2),
// H(i) = I - tau(i)*v*v', v(0..i) = 0, v(i+1) = 1, v(i+2..n-1) = A(i+2..n-1, i).
//
//   n:     the order (n <= 0 does nothing).
//   A:     column-major n by n with leading dimension lda >= n, only the
//          lower triangle with the diagonal read (the strictly upper
//          triangle is never referenced); on return the diagonal holds d,
//          A(i+1, i) holds e(i) and A(i+2.., i) the essential part of the
//          i-th reflector.
//   d, e, tau: out, n, n - 1 and n - 1 entries; e and tau take the
//          reflectors' signs as they come.  d, e, tau and work must not
//          overlap each other or A.
//
// Blocking: nb from tridiag_reduce_block_size(n).  The first
// nb*floor((n-1)/nb) columns are reduced in panels of nb (none when n <= nb):
// each panel builds the n by nb matrix W (rows addressed by A's row number,
// leading dimension n) and updates the trailing matrix by one rank-2nb
// DSYR2K.  The remaining columns (at least one) are reduced one at a time,
// with tau(i..n-2) as scratch for the vector of step i.
//
// Workspace: symeig_tridiag_reduce_work(n) doubles, touched only when a
// panel runs.  No status.
// Flops: 4/3 n^3, half in DSYMV, half in DSYR2K.
void symeig_tridiag_reduce(int32_t n, double* a, int32_t lda, double* d, double* e, double* tau,
                           double* work);

}  // namespace rs
