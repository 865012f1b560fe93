// Selected eigenvalues, and on request eigenvectors, of a real symmetric
// matrix given by its lower triangle, by bisection and inverse iteration.
#pragma once

#include <cstdint>

namespace rs {

// Doubles of workspace symeig_selected_driver needs for m eigenvectors
// (m <= n; m = n always suffices): max(3n + the reduction's workspace, 8n,
// n + the back-transformation's workspace), the reduction's being
// n*(3kd + 1) with kd = symeig_two_stage_band(n) for exactly 'N' above
// kSymeigTwoStageCrossover and symeig_tridiag_reduce_work(n) otherwise, the
// back-transformation's qr_apply_q_work('L', n - 1, m, n - 1) for 'V' and
// none otherwise.
int64_t symeig_selected_driver_work(char jobz, int32_t n, int32_t m);

// symeig_selected_driver: scale into the safe range, reduce to tridiagonal
// form, select the eigenvalues by bisection, find their tridiagonal
// eigenvectors by inverse iteration, back-transform, undo the scaling.
//
//   jobz:  'V' eigenvalues and eigenvectors; any other letter values only (the
//          two-stage reduction only for exactly 'N' above order
//          kSymeigTwoStageCrossover).
//   range: 'A' all and 'V' the values in (vl, vu]: both passed to the
//          bisection, which computes all n exactly when iu - il + 1 = n (ask
//          for all with il = 1, iu = n; for a value range pass il, iu with
//          iu - il + 1 != n); 'I' indices il..iu (1-based, ascending); 'L'
//          the k = iu eigenvalues of largest magnitude (il ignored).
//   n:     order (n < 1: m = 0, kStatusOk, nothing else written).
//   A:     n by n, leading dimension lda >= n; the lower triangle with the
//          diagonal is read, scaled in place when out of range and overwritten
//          by the reduction; the strictly upper triangle is not referenced.
//   m:     out: the number of eigenvalues in w(0..m-1) (w holds n).
//   Z:     jobz 'V': n by m (at least), leading dimension ldz >= n; column j
//          the unit eigenvector of w(j).
// Order of the results: ascending for 'A', 'V' and 'I'.  Range 'L':
// ascending in magnitude, except without vectors when all n are returned
// (k > (n-1) div 2) or T did not split and the k largest or the k smallest
// are the answer: then ascending.
// Order 1 returns A(0, 0) (for range 'V' only when it lies in (vl, vu]) and
// Z(0, 0) = 1, unscaled.  Range 'L' with k < 1 returns m = 0.
//
// Scaling: when the largest |A(i, j)| (i >= j) lies strictly below
// rmin = kUnitRoundoff or above rmax = kSelectedScaleMax, the lower
// triangle is scaled to that bound,
// with vl and vu for the ranges that may select by value, and the
// eigenvalues are scaled back.  (rmax keeps the squares that bisection and
// inverse iteration form finite.)  A NaN norm means no scaling.
//
// Workspace: symeig_selected_driver_work(jobz, n, m) doubles of work, laid
// out (offsets from work) as
//   tau at 0 (n) | d at n (n) | e at 2n (n) | from 3n in turn: the
//   reduction's workspace, the bisection's 4n, for range 'L' the second
//   bisection's eigenvalues at 7n (n), the inverse iteration's 5n | from n,
//   after the inverse iteration, the back-transformation's workspace (for
//   n - 1 reflectors on m columns) | the merge buffer of range 'L' without
//   vectors at n (k).
// iwork (int32): iblock at 0 (n) | isplit at n (n) | the bisection's
//   max(2n, 6) at 2n | for range 'L' the second bisection's block numbers
//   at 2n + max(2n, 6) (n) | later at 2n the selection marks of range 'L'
//   with vectors (2k), then the list of failed vectors (m) | the inverse
//   iteration's pivot flags at 3n (n).  In total max(5n, 3n + 6) int32
//   (max(4n, 2n + 6) when range 'L' makes no second bisection call).
//
// Statuses: kStatusOk; from the bisection kStatusBisectRange (inconsistent
// index range, eigenvalues of an index range left to discard) or
// kStatusBisectNoConvergence, with w and m as the bisection left them;
// kStatusNoConvergence when inverse iteration failed
// for at least one eigenvector, returned before the back-transformation (w
// then holds the eigenvalues of the scaled matrix, Z the tridiagonal
// vectors, failed ones unnormalised).  No argument check.
// Flops: 4/3 n^3 for the reduction; bisection about 4n per Sturm count and
// about log2(||T||/pivmin) counts per eigenvalue; for vectors O(n) per
// eigenvalue plus O(n*c^2) for a cluster of c, and 2*n^2*m for the
// back-transformation.
int32_t symeig_selected_driver(char jobz, char range, int32_t n, double* a, int32_t lda, double vl,
                               double vu, int32_t il, int32_t iu, int32_t* m, double* w, double* z,
                               int32_t ldz, double* work, int32_t* iwork);

}  // namespace rs
