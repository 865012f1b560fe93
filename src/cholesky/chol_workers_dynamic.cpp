// Dynamic-schedule workers of the blocked Cholesky factorisation and the
// bodies of their three task kinds.
#include "cholesky/chol_recursive.h"
#include "cholesky/chol_workers.h"
#include "cholesky/cholesky_tuning.h"
#include "common/blas.h"
#include "common/status.h"
#include "runtime/atomics.h"
#include "runtime/host_services.h"
#include "runtime/spin_pause.h"

namespace rs {
namespace {

inline int32_t rows_of(const CholeskyWorkerState* s, int32_t i) {
  return chol_block_rows(i, s->blocks, s->block_size, s->last_size);
}

// Block (i, j), i >= j, in lower storage; for the packed upper storage the
// transposed block (j, i) of block row j.
template <bool Upper>
inline double* block_of(const CholeskyWorkerState* s, int32_t i, int32_t j) {
  if constexpr (Upper) {
    // The packed block sits at (j, i), so the indices are swapped here and callers keep naming
    // blocks as in the lower triangle. For this storage the driver puts n in s->lda, so it is the
    // order that is passed on, not a leading dimension.
    return chol_upper_block(s->a, s->lda, s->block_size, s->blocks, s->last_size, j, i);
  } else {
    return chol_lower_block(s->a, s->lda, s->block_size, i, j);
  }
}

// While block (i, j) waits for inputs, its counter changes under its own block lock. Once an
// off-diagonal block is solved, the mark that replaces the count is written and read under the
// lock of (j, j).
inline int32_t* counter_of(const CholeskyWorkerState* s, int32_t i, int32_t j) {
  return s->dep_counters + chol_table_index(i, j, s->blocks);
}
inline HostLock* block_lock_of(const CholeskyWorkerState* s, int32_t i, int32_t j) {
  return s->block_locks[chol_table_index(i, j, s->blocks)];
}
inline HostLock* update_lock_of(const CholeskyWorkerState* s, int32_t i, int32_t j) {
  return s->update_locks[chol_table_index(i, j, s->blocks)];
}

// Callers hold a block lock here, and the push is given the thread's list lock, so a block lock
// comes before a list lock. Code holding a list lock must not take a block lock.
inline void push_own(CholeskyWorkerState* s, const TaskRecord& record) {
  const int32_t t = s->thread_index;
  task_list_push(&s->task_lists[t], record, s->thread_locks[t], s->pool, s->scratch);
}

// A pool that failed to grow has to end the run as well: a task that was not stored would leave
// its target's counter above 0, and the last diagonal block would never become ready.
inline bool should_stop(const CholeskyWorkerState* s) {
  return atomic_counter_load(s->finished) >= 1 || task_pool_failed(s->pool) || chol_run_aborted(s);
}

// Diagonal body, block (h, h) = task->p4: factor it, then release the solve
// tasks of column h whose counters reach 0.  Returns the kernel status.
template <bool Upper>
int32_t diagonal_body(TaskRecord* task, CholeskyWorkerState* s) {
  const int32_t h = task->p4;
  const int32_t v = s->blocks;
  // The last diagonal block is the last task of a successful run: the other
  // workers may stop while it is being factored.
  if (h == v - 1) atomic_add_fetch(&s->finished->value, 1);
  const int32_t size = rows_of(s, h);
  // Tolerances are per matrix column, and block h starts at column h * nb: with nb = 64, block 3
  // reads from entry 192.
  const double* tv =
      s->tol_vector != nullptr ? s->tol_vector + static_cast<int64_t>(h) * s->block_size : nullptr;
  int32_t status;
  if constexpr (Upper) {
    status =
        chol_factor_upper_recursive(size, block_of<true>(s, h, h), size, s->tol, tv, s->strict);
  } else {
    status =
        chol_factor_lower_recursive(size, block_of<false>(s, h, h), s->lda, s->tol, tv, s->strict);
  }
  // The record is input and output at once. The block index was copied above, so the kind can now
  // be cleared to mean no follow-up, which is also the result for the last diagonal block, whose
  // release loop is empty.
  task->kind = kTaskNone;
  if (status != kStatusOk) {
    // The driver learns of the failure from this counter, not from the worker's return value. For
    // the last block the counter already holds 1, so the sum exceeds kCholFinishedFailure and has
    // to be tested with >=.
    atomic_add_fetch(&s->finished->value, kCholFinishedFailure);
    if (s->abort != nullptr) atomic_add_fetch(&s->abort->value, 1);
    return status;
  }
  for (int32_t i = h + 1; i < v; ++i) {
    HostLock* lock = block_lock_of(s, i, h);
    lock_acquire(lock);
    // Block (i, h) started at h + 1, so (3, 1) started at 2: one update from column 0 and this
    // diagonal block. The last update and this loop may come in either order; both decrement under
    // the same block lock, so exactly one of them sees 0 and makes the solve task.
    if (atomic_decrement_relaxed(counter_of(s, i, h)) == 0) {
      if (task->kind == kTaskNone) {
        task->kind = kCholTaskSolve;
        task->p1 = 0;
        task->p2 = 0;
        task->p3 = i;
        task->p4 = h;
      } else {
        // One solve stays with this thread as its follow-up; the others go to its list, from which
        // other threads can steal.
        push_own(s, TaskRecord{kCholTaskSolve, 0, 0, i, h, 0});
      }
    }
    lock_release(lock);
  }
  return kStatusOk;
}

template <bool Upper>
void solve_body(TaskRecord* task, CholeskyWorkerState* s) {
  const int32_t i = task->p3;
  const int32_t h = task->p4;
  const int32_t v = s->blocks;
  // Since h < i, block column h is never the last one and has the full nb columns. Only mi can be
  // the smaller last size.
  const int32_t nb = s->block_size;
  const int32_t mi = rows_of(s, i);
  if constexpr (Upper) {
    // U(h,i) := U(h,h)^-T * U(h,i)
    blas::dtrsm('L', 'U', 'T', 'N', nb, mi, 1.0, block_of<true>(s, h, h), nb,
                block_of<true>(s, i, h), nb);
  } else {
    // A(i,h) := A(i,h) * L(h,h)^-T
    blas::dtrsm('R', 'L', 'T', 'N', mi, nb, 1.0, block_of<false>(s, h, h), s->lda,
                block_of<false>(s, i, h), s->lda);
  }
  task->kind = kTaskNone;
  // Marking and scanning form one step under the lock of (h, h). If (2, 0) and (3, 0) finish
  // together, the first to get the lock finds the other unsolved, and the second makes the update
  // of (3, 2). Without the lock both could make it, and the product would be subtracted and
  // counted twice.
  HostLock* column_lock = block_lock_of(s, h, h);
  lock_acquire(column_lock);
  // Column 0 is seeded by the driver without a countdown, so its counters go from 1 straight to
  // this mark.
  atomic_store_relaxed(counter_of(s, i, h), kCholBlockSolved);
  auto ready = [&](int32_t target_row, int32_t target_col) {
    if (task->kind == kTaskNone) {
      task->kind = kCholTaskUpdate;
      task->p1 = 0;
      task->p2 = 0;
      task->p3 = target_row;
      task->p4 = h;
      task->p5 = target_col;
    } else {
      push_own(s, TaskRecord{kCholTaskUpdate, 0, 0, target_row, h, target_col});
    }
  };
  // Pairs with the solved blocks above (and including) this one: targets
  // (i, j); with those below: targets (j, i).
  for (int32_t j = h + 1; j <= i; ++j) {
    // At j = i the test meets the mark just stored, so the diagonal update (i, i) is always made
    // and a solve never ends without a follow-up.
    if (atomic_load_relaxed(counter_of(s, j, h)) == kCholBlockSolved) ready(i, j);
  }
  for (int32_t j = i + 1; j < v; ++j) {
    if (atomic_load_relaxed(counter_of(s, j, h)) == kCholBlockSolved) ready(j, i);
  }
  lock_release(column_lock);
}

template <bool Upper>
void update_body(TaskRecord* task, CholeskyWorkerState* s) {
  const int32_t i = task->p3;
  const int32_t h = task->p4;
  const int32_t k = task->p5;
  const int32_t nb = s->block_size;
  const int32_t mi = rows_of(s, i);
  task->kind = kTaskNone;
  HostLock* ulock = update_lock_of(s, i, k);
  lock_acquire(ulock);
  // A diagonal target has mi rows and, when packed, leading dimension mi. Otherwise k < i, so
  // block row k is a full one and its packed panel has leading dimension nb.
  if (k == i) {
    if constexpr (Upper) {
      // U(i,i) := U(i,i) - U(h,i)' * U(h,i)
      blas::dsyrk('U', 'T', mi, nb, -1.0, block_of<true>(s, i, h), nb, 1.0, block_of<true>(s, i, i),
                  mi);
    } else {
      // A(i,i) := A(i,i) - A(i,h) * A(i,h)'
      blas::dsyrk('L', 'N', mi, nb, -1.0, block_of<false>(s, i, h), s->lda, 1.0,
                  block_of<false>(s, i, i), s->lda);
    }
  } else {
    if constexpr (Upper) {
      // U(k,i) := U(k,i) - U(h,k)' * U(h,i)
      blas::dgemm('T', 'N', nb, mi, nb, -1.0, block_of<true>(s, k, h), nb, block_of<true>(s, i, h),
                  nb, 1.0, block_of<true>(s, i, k), nb);
    } else {
      // A(i,k) := A(i,k) - A(i,h) * A(k,h)'
      blas::dgemm('N', 'T', mi, nb, nb, -1.0, block_of<false>(s, i, h), s->lda,
                  block_of<false>(s, k, h), s->lda, 1.0, block_of<false>(s, i, k), s->lda);
    }
  }
  lock_release(ulock);
  // The count drops only after the product is in the target, so 0 means that every input has been
  // applied. The update lock is released first, which lets other products into this block proceed
  // and keeps the two locks from nesting.
  HostLock* block_lock = block_lock_of(s, i, k);
  lock_acquire(block_lock);
  if (atomic_decrement_relaxed(counter_of(s, i, k)) == 0) {
    task->kind = k == i ? kCholTaskFactor : kCholTaskSolve;
    task->p1 = 0;
    task->p2 = 0;
    // For a diagonal target k equals i, so p4 names the block for diagonal_body as well as the
    // column for solve_body.
    task->p3 = i;
    task->p4 = k;
  }
  lock_release(block_lock);
}

template <bool Upper>
int32_t dynamic_worker(CholeskyWorkerState* s) {
  TaskRecord task{kTaskNone, 0, 0, 0, 0, 0};
  for (;;) {
    if (should_stop(s)) return kStatusOk;
    chol_task_next(&task, s);
    if (task.kind == kTaskNone) {
      HostLock* idle = *s->idle_lock;
      // Other idle threads block here while the holder polls. After a stop each gets the lock in
      // turn, skips the loop and leaves.
      lock_acquire(idle);
      int32_t passes = 0;
      while (!should_stop(s)) {
        chol_task_next(&task, s);
        if (task.kind != kTaskNone) break;
        spin_pause(&passes);
      }
      // Released before the task runs, so that another idle thread can take over the polling.
      lock_release(idle);
      if (task.kind == kTaskNone) return kStatusOk;
    }
    // Each body overwrites the record with its follow-up or with kTaskNone. The stop conditions
    // are not checked between the links of a chain, only before the next task is fetched.
    while (task.kind != kTaskNone) {
      switch (task.kind) {
        case kCholTaskFactor: {
          const int32_t status = diagonal_body<Upper>(&task, s);
          if (status != kStatusOk) return status;
          break;
        }
        case kCholTaskSolve:
          solve_body<Upper>(&task, s);
          break;
        default:
          update_body<Upper>(&task, s);
          break;
      }
    }
  }
}

}  // namespace

void chol_task_next(TaskRecord* out, CholeskyWorkerState* worker) {
  const int32_t t = worker->thread_index;
  // The newest record of the own list, else the pool (factor before
  // solve before update), else half of the busiest other list through the pool.
  if (task_list_pop(&worker->task_lists[t], worker->thread_locks[t], out)) return;
  if (task_pool_take(worker->pool, kCholTaskKinds, out)) return;
  const TaskQueues queues{t,
                          worker->thread_count,
                          worker->task_lists,
                          worker->thread_locks,
                          worker->pool,
                          worker->scratch};
  task_steal_half(queues, kCholTaskKinds, TaskStealRule::kReleaseVictim, out);
}

int32_t chol_worker_dynamic_lower(CholeskyWorkerState* state) {
  return dynamic_worker<false>(state);
}
int32_t chol_worker_dynamic_upper(CholeskyWorkerState* state) {
  return dynamic_worker<true>(state);
}

// The driver passes its state array with sizeof(CholeskyWorkerState) as the stride, so the
// argument must point to one element of that array's type.
int32_t chol_entry_dynamic_lower(void* state) {
  return chol_worker_dynamic_lower(static_cast<CholeskyWorkerState*>(state));
}
int32_t chol_entry_dynamic_upper(void* state) {
  return chol_worker_dynamic_upper(static_cast<CholeskyWorkerState*>(state));
}

// The kind is not checked here. The record must name an off-diagonal block, p3 > p4, whose
// diagonal block is already factored, and it comes back holding the follow-up.
void chol_task_solve_lower(TaskRecord* task, CholeskyWorkerState* state) {
  solve_body<false>(task, state);
}
void chol_task_solve_upper(TaskRecord* task, CholeskyWorkerState* state) {
  solve_body<true>(task, state);
}
// Needs p3 >= p5 > p4, with both source blocks in column p4 already solved.
void chol_task_update_lower(TaskRecord* task, CholeskyWorkerState* state) {
  update_body<false>(task, state);
}
void chol_task_update_upper(TaskRecord* task, CholeskyWorkerState* state) {
  update_body<true>(task, state);
}

}  // namespace rs
