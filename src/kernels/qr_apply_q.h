// Product with the orthogonal factor of a QR factorisation, without forming
// it: C := Q*C, Q'*C, C*Q or C*Q' for Q = H(0)*H(1)*...*H(k-1) with the
// reflectors stored by columns below the diagonal of A.
#pragma once

#include <cstdint>

namespace rs {

// Block size for k reflectors: kQrApplyBlockLarge from k =
// kQrApplyLargeFrom on, else kQrApplyBlockSmall; the blocked path runs when
// k >= the block size.
int32_t qr_apply_q_block_size(int32_t k);

// Doubles of workspace qr_apply_q needs, nb = qr_apply_q_block_size(k) and
// nw = n (side 'L') or m (any other side): nw when k < nb (unblocked),
// nb*(nw + nb) otherwise.
int64_t qr_apply_q_work(char side, int32_t m, int32_t n, int32_t k);

// qr_apply_q:
//   side:  'L' (Q from the left), any other letter the right.
//   trans: 'N' (Q), any other letter Q'.
//   m, n:  C is m by n, leading dimension ldc.
//   k:     reflectors; A is nq by k with nq = m (left) or n (right).
//   A:     read; on the unblocked path each A(i, i) in use holds 1 while its
//          reflector is applied and is restored right after.
//   tau:   k scalars.
//   work:  qr_apply_q_work(side, m, n, k) doubles.
// Returns at once, touching nothing, when m, n or k is 0 or below, when side
// is 'L' and (k > m or lda < m), or when it is the right side and (k > n or
// lda < n).  No status.  Flops: about 4*m*n*k (left), minus 2*n*k^2.
void qr_apply_q(char side, char trans, int32_t m, int32_t n, int32_t k, double* a, int32_t lda,
                const double* tau, double* c, int32_t ldc, double* work);

}  // namespace rs
