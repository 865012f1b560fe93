// Blocked Cholesky factorisation driver.
#pragma once

#include <cstdint>

#include "runtime/context.h"

namespace rs {

// chol_factor_threaded: factors the symmetric positive definite matrix A in
// square blocks of nb columns, on T = min(ctx->thread_count, blocks) threads:
// the calling thread and T - 1 host threads it starts.
//
//   n:     order (n <= 0 returns kStatusOk at once).
//   upper: 0 for L with A = LL' in the lower triangle of column-major A with
//          leading dimension lda, 1 for U with A = U'U in the packed
//          block-row upper storage (lda ignored; one block is a single panel
//          with leading dimension n).
//   nb:    block size (nb < 1 means one block).
//   tol_vector: n per-column pivot tolerances or null.
//   ctx:   supplies the allocator, the thread count, the schedule, the
//          strict flag, the pivot tolerance and the alternative
//          implementation.
//
// One block is a single call of the recursive kernel.  With more blocks and
// T > 1 the context's schedule decides: static (every thread owns a fixed
// round-robin share of the blocks and waits on completion flags) or dynamic
// (the calling thread factors block (0, 0), seeds the solve tasks of column
// 0 and every thread takes tasks, stealing from the others).  One thread
// always takes the dynamic schedule.  The calling thread runs the last
// worker itself.
//
// Workspace: none from the caller; the run's records come from
// ctx->allocator and go back to it before the return, except after a
// failed join (kStatusWaitFailed with both waits failed), when the started
// threads may still use them.
// Statuses: kStatusOk; kStatusNotPositive or kStatusPivotOverflow from the
// only block, or from block (0, 0) in the dynamic schedule;
// kStatusNotPositive for any other failing block (the static schedule
// included); kStatusNoResources when a record, lock or per-thread object
// cannot be made, a thread cannot be started, or the task pool cannot grow
// (everything made is released, started threads are stopped and joined
// first); kStatusWaitFailed when the final wait for the started threads
// fails (they are interrupted and waited for once more); kStatusInterrupted
// when the calling thread's interrupt flag is set at the end of a run of
// more than one block (replacing kStatusOk and kStatusNotPositive), or
// when a static worker left its share undone because its own thread was
// interrupted.  Flops: n^3/3.
int32_t chol_factor_threaded(int32_t n, int32_t upper, int32_t nb, int32_t lda, double* a,
                             const double* tol_vector, SolverContext* ctx);

}  // namespace rs
