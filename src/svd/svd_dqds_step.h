// One step of the dqds iteration: deflation, shift choice and one shifted
// qd transform of the current block.
#pragma once

#include <cstdint>

namespace rs {

// One step on the block lo..hi (0-based rows, inclusive) of the interleaved
// qd array z.
//  - Deflates converged rows at the bottom, one at a time or two at a time
//    by the 2 by 2 formula; a deflated row's final value (sigma added) goes
//    to z[4i] and hi drops.  Returns when hi < lo.
//  - Otherwise may reverse the block, chooses a shift tau, runs one shifted
//    transform from array pp into the other and retries with a smaller
//    shift when it fails: a late failure takes
//    (dmin + tau)*kDqdsLateFailureFactor, an early one tau/4, and below
//    type kDqdsZeroShiftBelowType the shift is 0.  A transform that fails
//    with shift 0, or whose dmin is NaN with shift 0, is replaced by the
//    unshifted transform, and a NaN dmin with a non-zero shift is retried
//    once with shift 0, so a step always ends (non-finite data included)
//    after at most a handful of transforms.
//  - Adds the shift to sigma.
// The caller's step budget bounds the iteration.
//   hi:    in/out, the block's last row.
//   z:     row i occupies z[4i..4i+3] = (q, qq, e, ee).
//   pp:    in/out, 0 or 1 names the array holding the current values (q_i
//          at z[4i+pp], e_i at z[4i+pp+2]); 2 marks a block just flipped
//          by the caller, is treated as 0 and reset to 0.  The caller flips
//          it after the step.
//   dmin, dmin1, dmin2, dn, dn1, dn2: in/out, written by the transform.
//   sigma, desig: in/out, the accumulated shift and its rounding error.
//   qmax:  in/out, may grow.
//   nfail: in/out, counts the failed transforms.
//   ttype, g, tau: in/out, the shift's type, damping and value.
// No workspace, no status.  Flops: about 6 per row and transform.
void svd_dqds_step(int32_t lo, int32_t* hi, double* z, int32_t* pp, double* dmin, double* sigma,
                   double* desig, double* qmax, int32_t* nfail, int32_t* ttype, double* dmin1,
                   double* dmin2, double* dn, double* dn1, double* dn2, double* g, double* tau);

// Reverses the block lo..hi of the qd array z (four entries a row): q and qq
// of rows i and lo+hi-i, e and ee of rows i and lo+hi-i-1, exchanged over
// the top half of the block.
void svd_dqds_reverse_block(double* z, int32_t lo, int32_t hi);

}  // namespace rs
