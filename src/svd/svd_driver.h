// Singular value decomposition of a general real matrix by divide and
// conquer.
#pragma once

#include <cstdint>

namespace rs {

// Doubles of workspace svd_driver needs for an m by n matrix, k = min(m, n):
// k^2 + max(kSvdWorkPerLine max(m, n) + k, k (3k + 7)) for job 'N' and job
// 'A'; the overwrite job needs m n more.  The first term covers the QR / LQ
// factorisations, the generation of the full orthogonal factor (up to
// kSvdWorkPerLine n doubles behind the k^2 + k of the small vector block
// and tau on the LQ-first path) and the back-transformations; the second
// the small vector block, e, tauq, taup and the bidiagonal divide and
// conquer (3k^2 + 4k).
// Saturates at INT64_MAX for k >= 2^30 (no such array can be made).
int64_t svd_driver_work(char job, int32_t m, int32_t n);

// svd_driver: A = U diag(S) VT.  A matrix with m >= kSvdElongatedRatio n
// (the product in double precision) is first reduced by QR to its n by n R
// (n >= kSvdElongatedRatio m: by LQ to its m by m L); the square factor, or
// A itself when it is not so elongated, is reduced to bidiagonal form (for
// values alone of order kSvdTwoStageFrom and more by the two-stage
// reduction), the
// bidiagonal matrix decomposed by svd_bidiag_dc, and its vectors
// transformed back with the reductions' orthogonal factors.
// Before anything else A is screened for non-finite entries and scaled by
// a power of two that brings its largest magnitude into [1/2, 1); the
// singular values are scaled back at the end (both exact but for
// underflow), so the reductions see no entries below their thresholds.
//   job:   'N' singular values only; 'A' all of U (m by m) and VT (n by n);
//          any other letter overwrites A: m >= n: A := the first n columns
//          of U, VT computed, U not referenced; m < n: A := the first m
//          rows of VT, U computed, VT not referenced.
//   m, n, A, lda: the m by n column-major matrix, lda >= max(1, m);
//          overwritten (working data unless the overwrite job).
//   S:     min(m, n) doubles: the singular values, decreasing, >= 0.
//   U, ldu: m by m, ldu >= m, the left singular vectors as columns.
//   VT, ldvt: n by n, ldvt >= n, the right singular vectors as rows.
//   work:  svd_driver_work(job, m, n) doubles, contents ignored.
//   iwork: 8 min(m, n) int32 (the operation passes 8n).
// min(m, n) = 0 returns kStatusOk at once; with job 'A' the non-empty
// factor (U for m > 0, VT for n > 0) is then set to the identity.
// Statuses: kStatusOk; kStatusNoConvergence when A holds a NaN or an
// infinity (returned before anything is written) or when svd_bidiag_dc
// fails (returned at once, S, U, VT and A then hold intermediate data).
// Flops (m >= n, job 'A'): the bidiagonal reduction, 4 m n^2 - 4/3 n^3
// (8/3 n^3 on the QR-first path, after 2 m n^2 - 2/3 n^3 for R), the full
// orthogonal factor and the back-transformations, O(m^2 n + n^3), and the
// bidiagonal divide and conquer, about 8/3 n^3 when little deflates.
int32_t svd_driver(char job, int32_t m, int32_t n, double* a, int32_t lda, double* s, double* u,
                   int32_t ldu, double* vt, int32_t ldvt, double* work, int32_t* iwork);

}  // namespace rs
