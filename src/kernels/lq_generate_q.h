// Explicit orthogonal factor of the LQ factorisation.
#pragma once

#include <cstdint>

namespace rs {

// Block size (and crossover) of lq_generate_q for k reflectors:
// kLqGenerateBlockSmall up to kLqGenerateSmallUpTo, kLqGenerateBlockMedium
// up to kLqGenerateMediumUpTo, kLqGenerateBlockLarge above; the blocked path
// runs when k exceeds it.
int32_t lq_generate_q_block_size(int32_t k);

// Doubles of workspace lq_generate_q needs for m rows and k reflectors:
// m - 1 (0 for m < 2) when k <= nb, nb * m otherwise, with
// nb = lq_generate_q_block_size(k).
int64_t lq_generate_q_work(int32_t m, int32_t k);

// Overwrites A (m by n, lda >= m; n >= m >= k >= 0) holding in its first k
// rows the reflectors of lq_factor with the m by n matrix of orthonormal
// rows, rows 0..m-1 of Q = H(k-1) ... H(0).  Blocks of nb =
// lq_generate_q_block_size(k) reflectors are accumulated backward,
// each block's T applied to the rows already formed below it; k <= nb (and
// the rows behind the last block) take the one-reflector step.
// Workspace: lq_generate_q_work(m, k) doubles (the blocked path uses
// ib * (m - i) of them at block start i: T, then the block reflector's
// area).  m = 0 returns without touching A.  No status.
// Flops: about 4 m n k - 2 (m + n) k^2 + 4/3 k^3.
void lq_generate_q(int32_t m, int32_t n, int32_t k, double* a, int32_t lda, const double* tau,
                   double* work);

}  // namespace rs
