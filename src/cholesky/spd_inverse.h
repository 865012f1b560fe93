// SPD inverse sweep: the leading k variables of a symmetric positive
// definite matrix held in its lower triangle are swept out.
#pragma once

#include <cstdint>

#include "runtime/context.h"

namespace rs {

// spd_inverse: with A partitioned at k into A11 (k by k), A21 ((N-k) by k)
// and A22, on success the lower triangle of A11 holds inv(A11), A21 holds
// -A21*inv(A11), and the lower triangle of A22 holds the Schur complement
// A22 - A21*inv(A11)*A21'.  With k = N this is the inverse of A.
//
//   N:     the order.
//   k:     the number of leading variables, 0 <= k <= N.
//   A, lda: column-major, lda >= N, only the lower triangle with the
//          diagonal read and written.
//   tol_vector: k per-variable pivot tolerances or null.
//   mask:  k bytes or null, written after a successful factorisation: '1'
//          for a regular pivot, '0' for the singular-pivot marker (compared
//          by bits, a NaN is regular), no terminator.
//   ctx:   supplies the allocator, the thread count, the schedule, the
//          strict flag, the pivot tolerance and the alternative
//          implementation.
//
// Steps: chol_factor_threaded on A11 (block size chol_table_block_size(k, 0)
// by thread count and schedule, capped at k, unless the hook gives one), the mask,
// tri_inverse_threaded on L11, for k < N the regression and Schur-complement step (DTRMM, DSYRK,
// DTRMM), and triangle_product_threaded on inv(L11).
//
// Workspace: the threaded stages take their records from ctx->allocator.
// Statuses: kStatusOk; kStatusOutOfRange when k < 0 or k > N (nothing
// touched); otherwise the first failing status of a stage
// (kStatusNoResources, kStatusWaitFailed, kStatusNotPositive,
// kStatusPivotOverflow, kStatusInterrupted), returned at once with A as
// that stage left it.  Flops: k^3 + (N-k) k^2 + (N-k)^2 k.
int32_t spd_inverse(int32_t n, int32_t k, int32_t lda, double* a, const double* tol_vector,
                    uint8_t* mask, SolverContext* ctx);

}  // namespace rs
