// Threaded triangular inverse: a triangular Cholesky factor overwritten by
// its inverse, block by block, on up to T threads (the calling thread and
// T - 1 host threads) with a static schedule.
#pragma once

#include <cstdint>

#include "cholesky/chol_run_state.h"
#include "runtime/context.h"

namespace rs {

// tri_inverse_threaded: the factor in A := its inverse.
//
//   n:     the order (n <= 0 returns kStatusOk at once).
//   upper: 0 for the lower triangle of column-major A with leading dimension
//          lda (the other triangle is never touched), 1 for U in the packed
//          block-row upper storage (lda ignored; one block is a single panel
//          with leading dimension n).
//   nb:    the block size (nb < 1 is one block).
//   ctx:   supplies the allocator, the thread count (T = min(thread_count,
//          v)), the thread team and the alternative implementation, whose
//          answer kStatusOk ends the call.
//
// One block is a single tri_inverse call.  With v > 1 blocks every block
// is a task; the tasks are numbered from the last block row up, each row
// from its diagonal block leftwards, and thread t runs tasks t, t + T, ...
// in that order, each waiting on the completion counters of the blocks it
// reads.  Lower: X = inv(L) by block rows from the bottom (X*L = I): the
// diagonal block by tri_inverse, block (i, f) by DTRMM with X(i,i), one
// DGEMM per block between, and DTRSM with L(f,f).  Upper: the mirror image
// (U*X = I) in the packed storage.
//
// Workspace: the run's counters, worker states and handle array (and the
// per-thread objects when T > 1) come from ctx->allocator and go back to
// it.  Statuses: kStatusOk; kStatusNoResources a record or per-thread
// object cannot be made or a thread cannot be started; kStatusWaitFailed
// the join failed; kStatusInterrupted the calling thread's
// interrupt flag is 1 at the end (its pending interrupt is left as it is),
// or a worker left its tasks undone on an interrupt of its own thread.
// No pivot is tested.  Flops: n^3/3.
int32_t tri_inverse_threaded(int32_t n, int32_t upper, int32_t nb, int32_t lda, double* a,
                             SolverContext* ctx);

// Worker bodies (thread functions of the run; the calling thread runs the
// last state itself): kStatusOk when all its tasks are done,
// kStatusInterrupted when it left them because its thread's interrupt flag was 1 or another worker
// had left.
int32_t tri_inverse_worker_lower(CholeskyWorkerState* state);
int32_t tri_inverse_worker_upper(CholeskyWorkerState* state);

}  // namespace rs
