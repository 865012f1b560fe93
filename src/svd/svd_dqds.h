// All eigenvalues of B^T B for an upper bidiagonal B (the squared singular
// values) by the differential quotient-difference algorithm with shifts.
#pragma once

#include <cstdint>

namespace rs {

// z: 4n doubles.  On entry z[2i] = q_i (i < n), the squared diagonal, and
// z[2i+1] = e_i (i < n-1), the squared off-diagonal, all expected >= 0
// (not checked); z[2n-1] and z[2n..4n-1] are the routine's.  The array is
// rearranged into rows (q, qq, e, ee), possibly reversed, split by two dqd
// passes, and each unreduced block from the bottom up is iterated by
// svd_dqds_step within kDqdsStepsPerRow steps per row of the block.
// Returns kStatusOk with the n eigenvalues in decreasing order in
// z[0..n-1], or kStatusNoConvergence.  On failure *restored (when not
// null) tells whether z[2i], z[2i+1] hold a usable qd array again: true
// when a block ran out of steps (every block restored with its own shift,
// split markers cleared to 0, e from the failing block's last row on set
// to 0, same eigenvalues as the input), false when the routine stopped in
// its working layout (a negative shift read from a split marker, or the
// block count exhausted), in which case z carries no meaning.  n <= 0
// returns kStatusOk at once.  Flops: O(n^2) in the usual case.
int32_t svd_dqds(int32_t n, double* z, bool* restored = nullptr);

// The restore after a block ran out of steps: rows lo..hi of the working
// layout hold the current qd values of the failing block in array pp (0 or
// 1) shifted by sigma, the rows above it the blocks still waiting (each
// shifted by the negated marker below its last row), the rows below it
// final values in z[4i].  Adds the shifts back block by block, clears every
// split marker (e <= 0) to 0 and compacts into z[2i] = q_i (i < n),
// z[2i+1] = e_i (i < hi) and 0 (hi <= i < n).  No workspace.
void svd_dqds_restore(int32_t n, int32_t lo, int32_t hi, int32_t pp, double sigma, double* z);

}  // namespace rs
