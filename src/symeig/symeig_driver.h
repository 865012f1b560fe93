// All eigenvalues, and on request the eigenvectors, of a real symmetric
// matrix given by its lower triangle.
#pragma once

#include <cstdint>

namespace rs {

// Doubles of workspace symeig_driver needs (the layout below): for
// exactly 'N' above kSymeigTwoStageCrossover, n + n*(3kd + 1) with
// kd = symeig_two_stage_band(n); for other values-only calls
// 2n + symeig_tridiag_reduce_work(n); for 'V' 2n + max(the reduction's
// panel, n*n + max(n*n + 4n, qr_apply_q_work('L', n - 1, n, n - 1))).
// 0 for n < 1.
int64_t symeig_driver_work(char jobz, int32_t n);

// symeig_driver: scale into the safe range, reduce to tridiagonal form,
// solve the tridiagonal problem, back-transform the vectors, undo the
// scaling.
//
//   jobz:  'V' for values and vectors, any other letter for values only (the
//          two-stage reduction only for exactly 'N').
//   n:     the order (n < 1 returns kStatusOk and writes nothing).
//   A:     column-major n by n, leading dimension lda >= n, only the lower
//          triangle with the diagonal read.  With 'V' all of A is
//          overwritten on success with the orthonormal eigenvectors (column
//          j belongs to w(j)); otherwise its lower triangle receives
//          reduction data and the strictly upper triangle is left alone.
//   w:     out, the n eigenvalues in ascending order.
//
// Routes:
//   n = 1: w(0) = A(0, 0) (for 'V', A(0, 0) = 1), no scaling.
//   largest |lower entry| strictly below kUnitRoundoff or above
//     kSymeigScaleMax: the lower triangle is scaled into range and the
//     eigenvalues scaled back.
//   largest |lower entry| exactly 0: w = 0 and, for 'V', A = the identity.
//   'N', n > kSymeigTwoStageCrossover: two-stage reduction (band
//     symeig_two_stage_band(n)), root-free QL/QR.
//   other values-only calls: one-stage reduction, root-free QL/QR.
//   'V': one-stage reduction, the tridiagonal eigenvectors into Z (implicit
//     QL/QR for n <= kTridiagLeafSize, divide and conquer above), Z := Q*Z by qr_apply_q,
//     copied into A.
//
// Workspace: symeig_driver_work(jobz, n) doubles, laid out (offsets from
// work) as
//   one-stage values: e (n) at 0 | tau (n) at n | panel
//                    (symeig_tridiag_reduce_work(n)) at 2n
//   two-stage values: e (n) at 0 | two-stage workspace (n*(3kd+1)) at n
//   'V':             e (n) at 0 | tau (n) at n | panel (during the
//                    reduction only) and then Z (n*n) at 2n | scratch at
//                    2n + n*n of max(n*n + 4n, what qr_apply_q needs for
//                    n-1 reflectors on n columns).
//   iwork: 5n + 3 int32 for 'V'; not used otherwise.
//
// Statuses: kStatusOk; kStatusNoConvergence when a tridiagonal solver does not converge, returned
// at once with nothing undone (w partly converged and still scaled, A holding reduction data).  A
// NaN in the lower triangle never takes the zero-matrix shortcut: it reaches the solvers and shows
// in the results or the status. Flops: about 4/3 n^3 for values; about 4/3 n^3 + (divide and
// conquer, at most 4/3 n^3) + 2 n^3 with vectors.
int32_t symeig_driver(char jobz, int32_t n, double* a, int32_t lda, double* w, double* work,
                      int32_t* iwork);

}  // namespace rs
