// Multiplication by either orthogonal factor of a bidiagonal reduction
// A = Q B P', Q's reflectors stored by columns, P's by rows.
#pragma once

#include <cstdint>

namespace rs {

// C (m by n) := Q C, Q' C, C Q or C Q' (vect 'Q') or P C, P' C, C P or C P'
// (any other vect), side 'L' from the left and any other side from the
// right, trans 'N' the factor itself and any other trans its transpose.
// k is the number of columns ('Q') or rows ('P') of the reduced matrix; with
// nq = m for 'L' and n otherwise:
//   'Q', nq >= k: qr_apply_q with the k reflectors at A(0, 0);
//   'Q', nq < k: qr_apply_q with nq - 1 reflectors at A(1, 0) on C without
//        its first row ('L') or column;
//   'P', k < nq: lq_apply_q with the k reflectors at A(0, 0);
//   'P', k >= nq: lq_apply_q with nq - 1 reflectors at A(0, 1) on the
//        shifted C;
// nothing when the shifted case has nq <= 1.  P = H(0) ... H(last) is the
// transpose of lq_apply_q's Q, so P's letters are swapped on the way.
// Workspace: bidiag_apply_qp_work(vect, side, m, n, k) doubles, that of the
// routine called.  Flops: those of the routine called.  No status.
// Doubles of workspace bidiag_apply_qp needs: qr_apply_q_work or
// lq_apply_q_work for the reflectors and the target of the case it takes
// (0 when it does nothing).
int64_t bidiag_apply_qp_work(char vect, char side, int32_t m, int32_t n, int32_t k);

void bidiag_apply_qp(char vect, char side, char trans, int32_t m, int32_t n, int32_t k, double* a,
                     int32_t lda, const double* tau, double* c, int32_t ldc, double* work);

}  // namespace rs
