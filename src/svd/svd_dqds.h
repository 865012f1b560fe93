// All eigenvalues of B^T B for an upper bidiagonal B (the squared singular
// values) by the differential quotient-difference algorithm with shifts.
#pragma once

#include <cstdint>

namespace rs {

// All eigenvalues of B^T B from its qd array.  The array is rearranged into
// rows (q, qq, e, ee), possibly reversed, split by two dqd passes, and each
// unreduced block from the bottom up is iterated by svd_dqds_step within
// kDqdsStepsPerRow steps per row of the block.  n <= 0 returns kStatusOk
// at once.
//   z:     4n doubles.  In, z[2i] = q_i (i < n), the squared diagonal, and
//          z[2i+1] = e_i (i < n-1), the squared off-diagonal, all expected
//          >= 0 (not checked); z[2n-1] and z[2n..4n-1] are the routine's.
//          Out, on success, the n eigenvalues in decreasing order in
//          z[0..n-1].
//   restored: out (or null): false, except after a failure where a block
//          ran out of steps, which leaves z[2i], z[2i+1] a usable qd array
//          again (every block restored with its own shift, split markers
//          cleared to 0, e from the failing block's last row on set to 0,
//          same eigenvalues as the input).  After a failure in the working
//          layout (a negative shift read from a split marker, or the block
//          count exhausted) z carries no meaning.
// Returns kStatusOk or kStatusNoConvergence.  Flops: O(n^2) in the usual
// case.
int32_t svd_dqds(int32_t n, double* z, bool* restored = nullptr);

// The restore after a block ran out of steps: adds the shifts back block by
// block, clears every split marker (e <= 0) to 0 and compacts the working
// layout into z[2i] = q_i (i < n), z[2i+1] = e_i (i < hi) and 0
// (hi <= i < n).
//   lo, hi: the failing block's rows.
//   pp:    0 or 1, the array holding the failing block's current qd values.
//   sigma: the failing block's shift.
//   z:     in, the working layout: rows lo..hi the failing block (array pp,
//          shifted by sigma), the rows above it the blocks still waiting
//          (each shifted by the negated marker below its last row), the
//          rows below it final values in z[4i]; out, the compacted array.
// No workspace.
void svd_dqds_restore(int32_t n, int32_t lo, int32_t hi, int32_t pp, double sigma, double* z);

}  // namespace rs
