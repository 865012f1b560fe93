// Threaded triangle product: the inverse X of a triangular Cholesky factor
// overwritten by the product that completes the inverse of the SPD matrix,
// block by block, on up to T threads with a static schedule.
#pragma once

#include <cstdint>

#include "cholesky/chol_run_state.h"
#include "runtime/context.h"

namespace rs {

// triangle_product_threaded: lower layout: the lower triangle of A := the
// lower triangle of X'X; upper layout: the upper triangle of A := the upper
// triangle of X*X'.
//
// Arguments, context fields and statuses as for tri_inverse_threaded, with
// the alternative implementation's triangle-product slots.
//
// One block is a single triangle_product call.  With v > 1 blocks the tasks
// are numbered by block rows from the top, each row from its first block to
// its diagonal; thread t runs tasks t, t + T, ...  Every block carries a
// counter of the finished reads of its entry value, and a task waits once,
// before its first kernel call, until its own counter reaches its block-row
// index.  Lower: the diagonal block by triangle_product plus one DSYRK per
// block below it; block (i, c) by DTRMM with X(i,i)' plus one DGEMM per
// block below it.  Upper: the mirror image in the packed storage.
//
// Workspace: as for tri_inverse_threaded.  Flops: n^3/3.
int32_t triangle_product_threaded(int32_t n, int32_t upper, int32_t nb, int32_t lda, double* a,
                                  SolverContext* ctx);

// Worker bodies: kStatusOk when all its tasks are done, kStatusInterrupted
// when it left them.
int32_t triangle_product_worker_lower(CholeskyWorkerState* state);
int32_t triangle_product_worker_upper(CholeskyWorkerState* state);

}  // namespace rs
