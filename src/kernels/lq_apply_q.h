// Multiplication by the orthogonal factor of the LQ factorisation without
// forming it.
#pragma once

#include <cstdint>

namespace rs {

// Reflectors per block of lq_apply_q for k reflectors: kLqApplyBlockSmall up
// to kLqApplySmallUpTo, kLqApplyBlockLarge above; the blocked path runs
// when k >= the block size.
int32_t lq_apply_q_block_size(int32_t k);

// Doubles of workspace lq_apply_q needs, nb = lq_apply_q_block_size(k) and
// nw = n for side 'L', m otherwise: nw when k < nb, nw * nb + nb * nb when
// k >= nb (T behind the block reflector's area).
int64_t lq_apply_q_work(char side, int32_t m, int32_t n, int32_t k);

// C (m by n, leading dimension ldc) := Q C (side 'L', trans 'N'), Q' C
// ('L', 'T'), C Q (side other than 'L', 'N') or C Q' (other side, 'T'), with
// Q = H(k-1) ... H(1) H(0) from the k row-stored reflectors that lq_factor
// leaves in the first k rows of A (order nq = m for 'L', n otherwise;
// k <= nq, lda >= k).  Any trans other than 'N' is taken as 'T'.
// Below nb = lq_apply_q_block_size(k) reflectors they are applied one at a
// time, A(i, i) holding 1 meanwhile and restored after; from nb on in
// blocks of nb through the row-wise block reflector.  A is unchanged on
// return.
// Workspace: lq_apply_q_work(side, m, n, k) doubles.  k = 0 leaves C and
// work untouched.  Sizes are not checked; no
// status.
// Flops: about 4 m n k - 2 n k^2 ('L') or 4 m n k - 2 m k^2 ('R').
void lq_apply_q(char side, char trans, int32_t m, int32_t n, int32_t k, double* a, int32_t lda,
                const double* tau, double* c, int32_t ldc, double* work);

}  // namespace rs
