// Least-squares solvers on a Householder QR factorisation (m >= n).
#pragma once

#include <cstdint>

namespace rs {

// Doubles of workspace qr_least_squares needs: ib0^2 + ib0*max(n - ib0,
// nrhs), ib0 = min(kQrLeastSquaresPanel, n); 0 for n <= 0.
int64_t qr_least_squares_work(int32_t n, int32_t nrhs);

// qr_least_squares: min ||A*X - B|| for the m by n matrix A (m >= n) of full
// column rank, in panels of kQrLeastSquaresPanel columns.
//   flag:  0: A is factored here (tau neither read nor written);
//          non-zero: A and tau already hold qr_factor's result (only read).
//   A:     m by n, leading dimension lda.
//   B:     m by nrhs, leading dimension ldb; on return B(0..n-1, :) = X
//          (kStatusOk) and B(n..m-1, :) the rest of Q'*B.
//   work:  qr_least_squares_work(n, nrhs) doubles.
// Returns kStatusOk, or kStatusZeroDiagonal when a diagonal entry of R is
// exactly zero (then B holds
// Q'*B and no solve is done).  n <= 0 returns kStatusOk touching nothing.
// Flops: 2*m*n^2 - 2/3*n^3 (flag 0) + 4*m*n*nrhs - n^2*nrhs.
int32_t qr_least_squares(int32_t flag, int32_t m, int32_t n, double* a, int32_t lda, double* tau,
                         int32_t nrhs, double* b, int32_t ldb, double* work);

// Doubles of workspace qr_factor_with_rhs needs: ib0^2 + max(ib0*(n - ib0),
// ib0*nrhs, s0), ib0 = min(kQrWithRhsPanel, n) and
// s0 = qr_panel_recursive_work(ib0); 0 for n <= 0.
int64_t qr_factor_with_rhs_work(int32_t n, int32_t nrhs);

// qr_factor_with_rhs: qr_factor in panels of kQrWithRhsPanel columns that
// applies each panel's Q' to B (m by nrhs, leading dimension lda, the same
// as A's) as it goes.
//   tau:   n scalars, written.
//   work:  qr_factor_with_rhs_work(n, nrhs) doubles.
// Flops: 2*m*n^2 - 2/3*n^3 + 4*m*n*nrhs - 2*n^2*nrhs.
void qr_factor_with_rhs(int32_t m, int32_t n, double* a, int32_t lda, int32_t nrhs, double* b,
                        double* tau, double* work);

}  // namespace rs
