// Two-stage reduction of a symmetric matrix (lower triangle) to symmetric
// tridiagonal form, for eigenvalues only: dense to band by blocked
// Householder transformations, then band to tridiagonal by bulge chasing.
#pragma once

#include <cstdint>

namespace rs {

// Doubles of workspace symeig_tridiag_reduce_two_stage needs for order n
// and band half-width kd: n*(3*kd + 1).
int64_t symeig_tridiag_reduce_two_stage_work(int32_t n, int32_t kd);

// symeig_tridiag_reduce_two_stage: d and e of a tridiagonal matrix with the
// eigenvalues of A; no orthogonal factor is kept.
//
//   n:     the order.
//   A:     column-major n by n with leading dimension lda >= n, only the
//          lower triangle with the diagonal read, overwritten with scratch
//          (the strictly upper triangle is never referenced).
//   kd:    the band half-width, 1 <= kd <= n (kd = n skips the first stage;
//          kd = 1 makes the first stage alone produce the tridiagonal form).
//   d, e:  out, the diagonal (n) and the sub-diagonal (n - 1),
//          e(i) = T(i+1, i), signs as the reflectors make them.
// n < 1 or kd < 1 does nothing; kd > n is treated as kd = n.
//
// Stage 1, per panel of kd columns starting at c = 0, kd, 2kd, ... while
// c < n - kd: QR with T of the pn by kd block below the band
// (pn = n - c - kd, pk = min(kd, pn) reflectors), band copy of the panel's
// columns, then A22 := Q'*A22*Q by three DGEMM, one DSYMM and one DSYR2K.
// Stage 2: the band is widened in place to 2kd+1 rows and reduced sweep by
// sweep, each sweep chased to the bottom before the next begins.
//
// Workspace: symeig_tridiag_reduce_two_stage_work(n, kd) doubles, contents
// on entry ignored.  Stage 1: band AB ((kd+1)*n, leading dimension kd+1) |
// T (kd*kd) | W (pn*pk, also the QR's workspace) | S1 (kd*kd) | S2 (pn*pk).
// Stage 2: band B ((2kd+1)*n, leading dimension 2kd+1) | reflector v (kd) |
// applier workspace (kd).
// No status; non-finite input propagates into d and e.
// Flops: about 4/3 n^3 in level-3 BLAS (stage 1) plus about 6*kd*n^2 in
// level-2 kernels on the band (stage 2).
void symeig_tridiag_reduce_two_stage(int32_t n, double* a, int32_t lda, int32_t kd, double* d,
                                     double* e, double* work);

}  // namespace rs
