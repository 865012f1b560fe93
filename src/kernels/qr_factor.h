// Householder QR factorisation A = Q*R in place: R on and above the
// diagonal, reflector i below the diagonal of column i (v_i(i) = 1 implied),
// Q = H(0)*H(1)*...*H(mn-1) with mn = min(m, n).  No routine allocates or
// returns a status; m = 0 or n = 0 reads and writes nothing.
#pragma once

#include <cstdint>

namespace rs {

// Block size of qr_factor for mn = min(m, n): kQrFactorBlockLarge from
// mn = kQrFactorLargeFrom on, else kQrFactorBlockSmall.
int32_t qr_factor_block_size(int32_t mn);

// Doubles of workspace qr_factor needs for an m by n matrix:
// ib0^2 + max(ib0*(n - ib0), s0), ib0 = min(nb, mn) with nb from
// qr_factor_block_size and s0 = qr_panel_recursive_work(ib0); 0 for mn = 0.
// kQrFactorBlockLarge * n doubles always suffice.
int64_t qr_factor_work(int32_t m, int32_t n);

// qr_factor: blocked QR with recursive panels.
//   m, n:  A is m by n, leading dimension lda >= m; overwritten.
//   tau:   min(m, n) scalars, written.
//   work:  qr_factor_work(m, n) doubles.
// No status.  Flops: 2*m*n^2 - 2/3*n^3 (m >= n).
void qr_factor(int32_t m, int32_t n, double* a, int32_t lda, double* tau, double* work);

// qr_factor_with_t: the same factorisation in panels of nb columns, with the
// T factor of the panel at column i in T(0..ib-1, i..i+ib-1).
//   T:     nb by mn, leading dimension nb.
//   work:  max(ib0*(n - ib0), qr_panel_recursive_work(ib0)) doubles,
//          ib0 = min(nb, mn); nb >= 1.
// Flops: as qr_factor plus the T factors.
void qr_factor_with_t(int32_t m, int32_t n, int32_t nb, double* a, int32_t lda, double* t,
                      double* work);

// Doubles of workspace qr_panel_recursive needs for n columns: nl*nr for
// the first split of n (householder_split), 0 when n <=
// kHouseholderSmallBlock.
int64_t qr_panel_recursive_work(int32_t n);

// qr_panel_recursive: QR of an m by n panel (m >= n >= 1) with its T factor
// (n by n, leading dimension ldt).  flag 1 writes the whole T; flag 0 only
// guarantees its diagonal (the taus).
//   work:  qr_panel_recursive_work(n) doubles.
// Flops: about 2*m*n^2 (plus the T factor with flag 1).
void qr_panel_recursive(int32_t m, int32_t n, int32_t flag, double* a, int32_t lda, double* t,
                        int32_t ldt, double* work);

// qr_panel_small: the same for 1 <= n <= 4 columns by unrolled code; with
// flag 0 it writes T's diagonal, T(0, 1) when n >= 3 and T(2, 3) when n = 4.
// No workspace.
void qr_panel_small(int32_t m, int32_t n, int32_t flag, double* a, int32_t lda, double* t,
                    int32_t ldt);

// qr_factor_unblocked: column-by-column QR.
//   tau:   min(m, n) scalars.
//   work:  n - 1 doubles.
// Flops: 2*m*n^2 - 2/3*n^3 (m >= n).
void qr_factor_unblocked(int32_t m, int32_t n, double* a, int32_t lda, double* tau, double* work);

}  // namespace rs
