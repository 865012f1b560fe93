// Eigenvalues and eigenvectors of a symmetric tridiagonal matrix by Cuppen's
// divide and conquer.
#pragma once

#include <cstdint>

namespace rs {

// All eigenpairs of the symmetric tridiagonal matrix (d, e) of order n.
//   d:     in, the diagonal; out, the eigenvalues in ascending order.
//   e:     in, the off-diagonal (e[i] = T(i+1, i)); destroyed.
//   z:     out, n by n with leading dimension n: the orthonormal
//          eigenvectors, column j belonging to d[j].
//   work:  n^2 + 4n doubles.  iwork: 5n + 3 int32.
// n <= kTridiagLeafSize is solved by symeig_tridiag_qr directly.  Otherwise
// the matrix splits where kHalfUnitRoundoff*sqrt|d(i)|*sqrt|d(i+1)| > |e(i)|;
// blocks of order 2 to kTridiagLeafSize go to symeig_tridiag_qr, larger ones
// are divided by their largest entry and solved by symeig_dc_merge_tree; the
// eigenpairs are then sorted.
// Returns, for n <= kTridiagLeafSize, the status of symeig_tridiag_qr
// (kStatusOk or its positive count); otherwise kStatusOk, or
// kStatusNoConvergence when a block fails.
// Flops: at most about 4/3 n^3 (less with deflation).
int32_t symeig_tridiag_dc(int32_t n, double* d, double* e, double* z, double* work, int32_t* iwork);

// Eigenpairs of one unreduced block of order m: tears it by rank-one cuts
// into leaves of order at most kTridiagLeafSize, solves them by symeig_tridiag_qr and
// merges siblings level by level (deflation, then the secular update).
//   q:     the leading m by m block (leading dimension ldq >= m) must be zero
//          outside the leaves' diagonal blocks on entry (an identity block
//          will do); out, the orthonormal eigenvectors.
//   d:     out, the eigenvalues ascending.  e: destroyed (cut couplings).
//   work:  m^2 + 4m doubles.  iwork: 5m + 3 int32.
// Returns kStatusOk, or kStatusNoConvergence when a leaf or a secular update
// fails (d, e and q are then left as they are).  Flops: at most about
// 4/3 m^3, in the matrix products of the secular updates; deflation removes
// much of it.
int32_t symeig_dc_merge_tree(int32_t m, double* d, double* e, double* q, int32_t ldq, double* work,
                             int32_t* iwork);

}  // namespace rs
