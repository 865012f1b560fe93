// Uses of a finished Cholesky factor: the solve with a factor in the packed
// block-row upper storage, and the log-determinant over the regular pivots.
#pragma once

#include <cstdint>

namespace rs {

// chol_solve_blocked: x := inv(U'U) * x.
//
//   n:     the order (n <= 0 returns at once).
//   nb:    the block size of the packed block-row upper storage (nb < 1, or
//          nb >= n, is one block, a single panel with leading dimension n).
//   U:     the factor in that storage (block row i a panel of h_i rows and
//          n - i*nb columns, leading dimension h_i, starting
//          nb*(i*n - nb*i*(i-1)/2) doubles in).
//   x:     n entries, b on entry and the solution on return.
//
// Forward by block rows (DTRSV with U(i,i)', then DGEMV removing the
// block's contribution from the rest of x), backward in the opposite order
// (DGEMV, then DTRSV with U(i,i)).
//
// Workspace: none.  Statuses: none.  Flops: 2n^2.
void chol_solve_blocked(int32_t n, int32_t nb, const double* u, double* x);

// chol_log_determinant: sums the logarithms of the pivots that are not the
// singular-pivot marker, counts them, and can mark and clear the others.
//
//   n:     the order.
//   packed: non-zero for the packed block-row upper storage with block size
//          nb (nb < 1 is one block), 0 for the full lower storage with
//          leading dimension lda.
//   zero_singular: 1 clears the line of every marker pivot (full: its
//          column from the diagonal down; packed: its row in the panel from
//          the diagonal to the panel's end), pivot included.
//   A:     the factor.
//   count: out (or null), the number of regular pivots.
//   mask:  out (or null), n bytes, '1' for a regular pivot and '0' for a
//          marker (compared by bits; a NaN pivot is regular), no terminator.
//   log_det: out (or null), twice the sum of the logarithms, the logarithm
//          of det(A) over the regular pivots.
// The logarithm follows the math error policy.
//
// n <= 0 writes count 0 and log_det 0 and returns kStatusOk.
//
// Workspace: none.  Statuses: kStatusOk; kStatusLogDetOverflow when log_det
// is given and the running
// sum reaches the marker's value (an infinite pivot): nothing more is
// written, count and log_det included.  Flops: n logarithms.
int32_t chol_log_determinant(int32_t n, int32_t packed, int32_t nb, int32_t lda,
                             int32_t zero_singular, double* a, int32_t* count, uint8_t* mask,
                             double* log_det);

}  // namespace rs
