// Blocked Cholesky factorisation driver.
#pragma once

#include <cstdint>

#include "binding/context.h"

namespace rs {

// chol_factor_threaded: factors the symmetric positive definite matrix A in
// square blocks of nb columns.
//
// Arguments: n order (n <= 0 returns 0 at once); upper 0 for L with A = LL'
// in the lower triangle of column-major A with leading dimension lda, 1 for
// U with A = U'U in the packed block-row upper storage (lda ignored; one
// block is a single panel with leading dimension n); nb block size (nb < 1
// means one block); tol_vector n per-column pivot tolerances or null; ctx
// supplies the allocator, the strict flag, the pivot tolerance and the
// alternative implementation.
//
// One block is a single call of the recursive kernel.  With more blocks the
// calling thread factors block (0, 0), sets up the dependency counters,
// locks, task lists and task pool from ctx->allocator, seeds the solve tasks
// of column 0 and runs the dynamic task schedule until every block is done.
// The run uses the calling thread alone, whatever the context's thread count
// and schedule (one thread always takes the dynamic schedule).
//
// Workspace: none from the caller; the run's records come from
// ctx->allocator and go back to it before the return.
// Statuses: 0; 5 or 8 from the only block or from block (0, 0); 5 for any
// failure in a later block; 1 when a record or lock cannot be made or the
// task pool cannot grow (everything made is released); 13 when the calling
// thread's interrupt flag is set at the end of a run of more than one
// block (replacing 0 and 5).  Flops: n^3/3.
int32_t chol_factor_threaded(int32_t n, int32_t upper, int32_t nb, int32_t lda, double* a,
                             const double* tol_vector, SolverContext* ctx);

}  // namespace rs
