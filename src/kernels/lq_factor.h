// Householder LQ factorisation A = L Q with the reflectors stored by rows,
// and the minimum-norm solve of an under-determined system from it.
//
// After factorisation of an m by n matrix, k = min(m, n): L (m by k) is on
// and below the diagonal; row i < k holds right of the diagonal the tail of
// v_i (v_i(i) = 1 implied); H(i) = I - tau(i) v_i v_i' of order n and
// Q = H(k-1) ... H(1) H(0).  The strictly lower part of every T that the
// panel routine writes serves as its workspace and is left holding
// intermediate values; readers use the upper triangle only.
#pragma once

#include <cstdint>

namespace rs {

// Panel height of lq_factor for k = min(m, n): kLqFactorBlockSmall up to
// kLqFactorSmallUpTo, kLqFactorBlockMedium up to kLqFactorMediumUpTo,
// kLqFactorBlockLarge above.
int32_t lq_factor_block_size(int32_t k);

// Reflectors per block of lq_min_norm_solve for m rows: kLqSolveBlockSmall
// up to kLqSolveSmallUpTo, kLqSolveBlockLarge above.
int32_t lq_min_norm_solve_block_size(int32_t m);

// Doubles of workspace lq_factor needs for an m by n matrix: min(nb, k) * m
// with k = min(m, n) and nb = lq_factor_block_size(k); 0 for k = 0.
int64_t lq_factor_work(int32_t m, int32_t n);

// Doubles of workspace lq_min_norm_solve needs: nrhs when m < nb, else
// nb * nrhs + nb * nb, with nb = lq_min_norm_solve_block_size(m).
int64_t lq_min_norm_solve_work(int32_t m, int32_t nrhs);

// Blocked LQ: panels of nb = lq_factor_block_size(k) rows factored by
// lq_panel_recursive, the rows below each panel updated by
// its block reflector.  tau receives k scalars.
// Workspace: lq_factor_work(m, n) doubles (nb * m always suffices);
// contents on exit unspecified.  Returns at once when k = 0.  No status.
// Flops: about 2 k^2 (max(m, n) - k/3).
void lq_factor(int32_t m, int32_t n, double* a, int32_t lda, double* tau, double* work);

// Blocked LQ in row blocks of mb >= 1 keeping the T factors: the T of the
// block that starts at row i is the ib by ib upper triangle at t + i * mb,
// leading dimension mb (T is mb by k); its diagonal holds the taus.
// Workspace: ib * (m - i - ib) doubles for each block with rows below it,
// mb * m always suffices; untouched when no block has rows below it.
// Nothing is done when k = 0.  No status.
// Flops: about 2 k^2 (max(m, n) - k/3) plus the T factors, about n k mb.
void lq_factor_with_t(int32_t m, int32_t n, int32_t mb, double* a, int32_t lda, double* t,
                      double* work);

// Recursive LQ of an m by n panel (1 <= m <= n) together with its m by m T
// factor (ldt >= m).  flag = 1 forms all of T; any other flag forms what the
// factorisation itself needs, the diagonal (the taus) always included, and
// leaves some blocks above the diagonal unwritten.  The strictly lower part
// of T is used as workspace; no other workspace, no status.
// Flops: about 2 m^2 (n - m/3), plus about n m^2 for the full T.
void lq_panel_recursive(int32_t m, int32_t n, int32_t flag, double* a, int32_t lda, double* t,
                        int32_t ldt);

// The unrolled panel for 1 <= m <= 4 rows (m <= n); same contract.  With a
// flag other than 1 it writes the diagonal of T, T(0, 1) when m >= 3 and
// T(2, 3) when m = 4, nothing else of T.  Flops: about 2 m^2 n, plus about
// n m^2 for the full T.
void lq_panel_small(int32_t m, int32_t n, int32_t flag, double* a, int32_t lda, double* t,
                    int32_t ldt);

// Minimum-norm solution of A X = B for the m by n matrix A (m <= n) whose
// LQ factorisation lq_factor left in a and tau.  B is n by nrhs (ldb >= n):
// its first m rows hold the right-hand sides on entry, the n rows of X on
// exit.  X = Q' [L^-1 B; 0].
// Workspace: lq_min_norm_solve_work(m, nrhs) doubles.
// Returns kStatusOk, or kStatusZeroDiagonal when some L(i, i) is exactly 0;
// then A, B and work are untouched.
// Flops: about m^2 nrhs + 4 m n nrhs - 2 m^2 nrhs.
int32_t lq_min_norm_solve(int32_t m, int32_t n, double* a, int32_t lda, const double* tau,
                          int32_t nrhs, double* b, int32_t ldb, double* work);

}  // namespace rs
