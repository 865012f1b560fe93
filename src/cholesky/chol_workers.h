// Workers and task bodies of the threaded blocked Cholesky factorisation.
//
// Dense task kinds and their TaskRecord fields: kCholTaskFactor factor
// diagonal block (p4, p4); kCholTaskSolve solve block (p3, p4) against the
// factored (p4, p4); kCholTaskUpdate update target (p3, p5) with the
// product of the solved blocks (p3, p4) and (p5, p4).  p1 and p2 are 0.
//
// Dependency counter of block (i, j): its outstanding inputs; a task is made
// when it reaches 0, and a solved off-diagonal block holds kCholBlockSolved.
// Locks: the block lock of a block guards its counter and, for a diagonal
// block (h, h), the scan of column h; the update lock serialises the
// products into a block and is always held alone.
#pragma once

#include <cstdint>

#include "cholesky/chol_run_state.h"
#include "cholesky/cholesky_tuning.h"
#include "runtime/task_pool.h"

namespace rs {

// The dense task kinds, in the pool's priority order.
inline constexpr int32_t kCholTaskFactor = 0;
inline constexpr int32_t kCholTaskSolve = 1;
inline constexpr int32_t kCholTaskUpdate = 2;
// The kinds the pool serves: every dense task kind.
inline constexpr int32_t kCholTaskKinds = kCholTaskUpdate + 1;

// Dynamic workers (thread functions; lower or packed upper storage): take
// tasks through chol_task_next and run each task with the chain of follow-up
// tasks it hands on, until the finished counter reaches 1, the task pool
// failed to grow or the run's abort word is raised.  While no task is
// found, one thread at a time polls under the idle lock.  Returns kStatusOk,
// or the kernel status (kStatusNotPositive, kStatusPivotOverflow) of a
// diagonal block this worker failed on, after adding kCholFinishedFailure
// to finished and raising the abort word.
int32_t chol_worker_dynamic_lower(CholeskyWorkerState* state);
int32_t chol_worker_dynamic_upper(CholeskyWorkerState* state);

// Static workers (thread functions; lower or packed upper storage): thread
// t of T owns the blocks numbered t, t + T, t + 2T, ... when the blocks of
// the lower triangle are numbered column by column, (0,0), (1,0), ...,
// (v-1,0), (1,1), ..., (v-1,v-1).  For each own block (c, i) in that order:
// the updates from columns j < i, each after its inputs' completion flags
// (i, j) and (c, j) are set; then the factor of a diagonal block, or the
// solve of an off-diagonal one once flag (i, i) is set; then the block's own
// flag.  Every wait spins on the flag while polling the worker's own
// thread's interrupt flag and the run's abort word.
// Returns kStatusOk; the kernel status (kStatusNotPositive,
// kStatusPivotOverflow) of a diagonal block that failed, after adding
// kCholFinishedFailure to finished, raising the abort word and raising the
// calling thread's interrupt (unless it is already raised);
// kStatusInterrupted when a
// wait ended because this thread was interrupted (the abort word is then
// raised) or because the run was aborted.  Nothing is written to the matrix
// after a wait ended that way.
int32_t chol_worker_static_lower(CholeskyWorkerState* state);
int32_t chol_worker_static_upper(CholeskyWorkerState* state);

// Thread entries for the host's start record: the same workers with the
// state passed as an untyped argument.
int32_t chol_entry_static_lower(void* state);
int32_t chol_entry_static_upper(void* state);
int32_t chol_entry_dynamic_lower(void* state);
int32_t chol_entry_dynamic_upper(void* state);

// Solve body, block (i, h) = (task->p3, task->p4): the block is solved
// against the factored diagonal block (lower: A(i,h) := A(i,h) L(h,h)^-T,
// upper: U(h,i) := U(h,h)^-T U(h,i)), marked solved, and column h scanned
// under the block lock of (h, h) for the updates this solve makes ready.
// The first ready update becomes the follow-up in *task, the others are
// pushed onto the thread's own list; kind kTaskNone when none.
// Flops: m_i * nb^2.
void chol_task_solve_lower(TaskRecord* task, CholeskyWorkerState* state);
void chol_task_solve_upper(TaskRecord* task, CholeskyWorkerState* state);

// Update body, target (i, k) = (task->p3, task->p5) from column h = task->p4:
// subtracts the product of the solved blocks under the target's update lock
// (DSYRK on a diagonal target, DGEMM otherwise), then decrements the
// target's counter under its block lock.  At 0 the follow-up is the target's
// factor (diagonal) or solve task, else kind kTaskNone.
// Flops: m_i * nb^2 (diagonal) or 2 * m_i * nb^2.
void chol_task_update_lower(TaskRecord* task, CholeskyWorkerState* state);
void chol_task_update_upper(TaskRecord* task, CholeskyWorkerState* state);

// The next task of the calling thread of a dense blocked run: the newest
// record of its own list, else the pool by kind priority, else half of the
// busiest other list moved into the pool and a pool pop.  out->kind is
// kTaskNone when there is none.  Reads only thread_index, thread_count,
// task_lists, thread_locks, pool and scratch of the worker state.
void chol_task_next(TaskRecord* out, CholeskyWorkerState* worker);

}  // namespace rs
