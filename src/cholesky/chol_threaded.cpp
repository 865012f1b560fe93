// Blocked Cholesky factorisation driver: one kernel call for one block;
// with more, the static schedule (completion flags) or the dynamic task
// schedule, on the calling thread and the host threads it starts.
#include "cholesky/chol_threaded.h"

#include <algorithm>

#include "cholesky/chol_recursive.h"
#include "cholesky/chol_run_state.h"
#include "cholesky/chol_workers.h"
#include "cholesky/cholesky_tuning.h"
#include "common/status.h"
#include "runtime/atomics.h"
#include "runtime/host_services.h"
#include "runtime/task_pool.h"
#include "runtime/thread_run.h"

namespace rs {
namespace {

// The records every worker of a run reaches through its state, kept in one
// block from the allocator (never on the driver's stack, so that they can
// be left to the pool when the started threads cannot be joined).
struct RunShared {
  AtomicCounter finished;       // 1 or more: stop; kCholFinishedFailure or more: a kernel failed
  AtomicCounter abort;          // > 0: every worker leaves at once
  AtomicCounter caller_raised;  // interrupts of the calling thread raised by workers
  TaskPool pool;                // dynamic schedule
  HostLock* idle_lock;          // dynamic schedule
};

// Everything one run makes, so that every exit path releases exactly what
// exists.  Lock arrays are nulled as soon as they are allocated.
struct RunRecords {
  HostPool* allocator = nullptr;
  int32_t blocks = 0;
  int32_t threads = 0;
  RunShared* shared = nullptr;
  AtomicCounter* flags = nullptr;  // static schedule
  int32_t* counters = nullptr;     // dynamic schedule from here on
  HostLock** block_locks = nullptr;
  HostLock** update_locks = nullptr;
  TaskList* lists = nullptr;
  TaskRecord* scratch = nullptr;
  HostLock** thread_locks = nullptr;
  void* pool_block = nullptr;  // the initial block, until the pool owns it
  bool pool_ready = false;
  CholeskyWorkerState* states = nullptr;
  HostThreadContext** handles = nullptr;
};

void close_all(HostLock** locks, int64_t count) {
  if (locks == nullptr) return;
  for (int64_t k = 0; k < count; ++k) lock_close(locks[k]);
}

void teardown(RunRecords* r) {
  const int64_t table = static_cast<int64_t>(r->blocks) * r->blocks;
  HostPool* al = r->allocator;
  close_all(r->block_locks, table);
  close_all(r->update_locks, table);
  close_all(r->thread_locks, r->threads);
  if (r->shared != nullptr) {
    lock_close(r->shared->idle_lock);
    if (r->pool_ready) {
      lock_close(r->shared->pool.lock);
      pool_free(al, r->shared->pool.storage);  // the current block, grown or not
    }
  }
  pool_free(al, r->pool_block);
  pool_free(al, r->lists);
  pool_free(al, r->counters);
  pool_free(al, r->block_locks);
  pool_free(al, r->update_locks);
  pool_free(al, r->thread_locks);
  pool_free(al, r->scratch);
  pool_free(al, r->flags);
  pool_free(al, r->states);
  pool_free(al, r->handles);
  pool_free(al, r->shared);
}

HostLock** allocate_lock_array(HostPool* allocator, int64_t count) {
  auto* locks = pool_allocate_array<HostLock*>(allocator, count);
  if (locks != nullptr) std::fill(locks, locks + count, nullptr);
  return locks;
}

// The shared words of the run: every counter 0 (tag 3157), no idle lock yet.
bool make_shared(RunRecords* r) {
  r->shared = pool_allocate_array<RunShared>(r->allocator, 1);
  if (r->shared == nullptr) return false;
  atomic_counter_init(&r->shared->finished);
  atomic_counter_init(&r->shared->abort);
  atomic_counter_init(&r->shared->caller_raised);
  r->shared->pool = TaskPool{};
  r->shared->idle_lock = nullptr;
  return true;
}

// Completion flags of the static schedule: block (i, j), i >= j, at
// i*v + j starts at 0 and goes to 1 when the block is final.
bool set_up_static(RunRecords* r) {
  const int32_t v = r->blocks;
  r->flags = pool_allocate_array<AtomicCounter>(r->allocator, static_cast<int64_t>(v) * v);
  if (r->flags == nullptr) return false;
  for (int32_t i = 0; i < v; ++i)
    for (int32_t j = 0; j <= i; ++j) atomic_counter_init(&r->flags[chol_table_index(i, j, v)]);
  return true;
}

// Steps of the dynamic set-up after block (0, 0) is factored; false when a
// record or lock cannot be made or a seed cannot be placed.
bool set_up_dynamic(RunRecords* r) {
  HostPool* al = r->allocator;
  const int32_t v = r->blocks;
  const int32_t t_count = r->threads;
  const int64_t table = static_cast<int64_t>(v) * v;
  TaskPool* pool = &r->shared->pool;

  r->counters = pool_allocate_array<int32_t>(al, table);
  if (r->counters == nullptr) return false;
  r->block_locks = allocate_lock_array(al, table);
  if (r->block_locks == nullptr) return false;
  r->update_locks = allocate_lock_array(al, table);
  if (r->update_locks == nullptr) return false;
  r->lists = pool_allocate_array<TaskList>(al, t_count);
  if (r->lists == nullptr) return false;
  r->scratch =
      pool_allocate_array<TaskRecord>(al, static_cast<int64_t>(t_count) * kTaskListCapacity);
  if (r->scratch == nullptr) return false;
  r->thread_locks = allocate_lock_array(al, t_count);
  if (r->thread_locks == nullptr) return false;
  r->pool_block = pool_allocate(al, kTaskPoolInitialBytes, false);
  if (r->pool_block == nullptr) return false;

  // Counters: block (i, j), j < i, waits for j updates and the diagonal
  // block j; (i, i) for i updates.  Row 0 is not used: block (0, 0) is done
  // and its column is seeded directly.
  for (int32_t i = 1; i < v; ++i) {
    for (int32_t j = 0; j < i; ++j) r->counters[chol_table_index(i, j, v)] = j + 1;
    r->counters[chol_table_index(i, i, v)] = i;
  }

  for (int32_t t = 0; t < t_count; ++t) {
    r->thread_locks[t] = make_lock();
    if (r->thread_locks[t] == nullptr) return false;
    task_list_set_count(&r->lists[t], 0);
  }
  HostLock* pool_lock = make_lock();
  if (pool_lock == nullptr) return false;
  task_pool_init(pool, r->pool_block, kTaskPoolInitialSlots, pool_lock, al);
  r->pool_ready = true;
  r->pool_block = nullptr;

  // Seeds: the solves of column 0, the first kTaskListCapacity per thread
  // into the threads' lists round-robin (no worker runs yet, so no lock is
  // taken), the rest into the pool.
  const int32_t m =
      static_cast<int32_t>(std::min<int64_t>(static_cast<int64_t>(kTaskListCapacity) * t_count, v));
  for (int32_t j = 1; j < m; ++j) {
    TaskList* list = &r->lists[j % t_count];
    const int32_t c = task_list_count(list);
    list->records[c] = TaskRecord{kCholTaskSolve, 0, 0, j, 0, 0};
    task_list_set_count(list, c + 1);
  }
  for (int32_t j = m; j < v; ++j) {
    if (task_pool_push(pool, TaskRecord{kCholTaskSolve, 0, 0, j, 0, 0}) != kStatusOk) return false;
  }

  for (int32_t i = 0; i < v; ++i) {
    for (int32_t j = 0; j <= i; ++j) {
      const int64_t e = chol_table_index(i, j, v);
      r->block_locks[e] = make_lock();
      if (r->block_locks[e] == nullptr) return false;
      r->update_locks[e] = make_lock();
      if (r->update_locks[e] == nullptr) return false;
    }
  }
  r->shared->idle_lock = make_lock();
  return r->shared->idle_lock != nullptr;
}

using Worker = int32_t (*)(CholeskyWorkerState*);
using Entry = int32_t (*)(void*);

}  // namespace

int32_t chol_factor_threaded(int32_t n, int32_t upper, int32_t nb, int32_t lda, double* a,
                             const double* tol_vector, SolverContext* ctx) {
  if (n <= 0) return kStatusOk;
  const int32_t v = chol_block_count(n, nb);
  const int32_t last = chol_last_size(n, nb, v);
  const int32_t t_count = std::max(1, std::min(ctx->thread_count, v));
  // One thread always takes the dynamic schedule.
  const bool is_static = t_count > 1 && ctx->schedule == kScheduleStatic;
  const double tol = ctx->pivot_tolerance;
  const int32_t strict = ctx->strict;
  HostPool* allocator = ctx->allocator;

  // The per-thread objects of the threads to be started.
  ThreadRun threads;
  if (thread_run_prepare(&threads, allocator, t_count, nullptr) != kStatusOk) {
    return kStatusNoResources;
  }

  // Alternative implementation: its 0, 5 or 8 is final; any other answer
  // falls back to the library's own code.
  if (context_uses_hook(ctx) && ctx->hook_table != nullptr) {
    HookTable* hooks = ctx->hook_table;
    int32_t r = -1;
    if (upper != 0 && hooks->chol_upper != nullptr) {
      r = hooks->chol_upper(n, a, nb, tol, tol_vector, strict, ctx->hook);
    } else if (upper == 0 && hooks->chol_lower != nullptr) {
      r = hooks->chol_lower(n, nb, a, lda, tol, tol_vector, strict, ctx->hook);
    }
    if (r == kStatusOk || r == kStatusNotPositive || r == kStatusPivotOverflow) {
      thread_run_release_objects(&threads);
      return r;
    }
  }

  // The dynamic schedule factors block (0, 0) first, or the whole matrix
  // when it is one block (one block means one thread).
  if (!is_static) {
    const int32_t s = v == 1 ? n : nb;
    const int32_t first = upper != 0
                              ? chol_factor_upper_recursive(s, a, s, tol, tol_vector, strict)
                              : chol_factor_lower_recursive(s, a, lda, tol, tol_vector, strict);
    if (first != kStatusOk || v == 1) {
      thread_run_release_objects(&threads);
      return first;
    }
  }

  RunRecords run;
  run.allocator = allocator;
  run.blocks = v;
  run.threads = t_count;
  bool made = make_shared(&run) && (is_static ? set_up_static(&run) : set_up_dynamic(&run));
  if (made) {
    run.states = pool_allocate_array<CholeskyWorkerState>(allocator, t_count);
    run.handles = pool_allocate_array<HostThreadContext*>(allocator, t_count);
    made = run.states != nullptr && run.handles != nullptr;
  }
  if (!made) {
    teardown(&run);
    thread_run_release_objects(&threads);
    return kStatusNoResources;
  }
  RunShared* shared = run.shared;
  HostThreadContext* caller = current_thread();
  for (int32_t t = 0; t + 1 < t_count; ++t) run.handles[t] = nullptr;
  run.handles[t_count - 1] = caller;

  for (int32_t t = 0; t < t_count; ++t) {
    CholeskyWorkerState& st = run.states[t];
    st = CholeskyWorkerState{};
    st.thread_index = t;
    st.thread_count = t_count;
    st.finished = &shared->finished;
    st.dep_counters = run.counters;
    st.done_flags = run.flags;
    st.a = a;
    st.lda = upper != 0 ? n : lda;
    st.blocks = v;
    st.block_size = nb;
    st.last_size = last;
    st.strict = strict;
    st.handles = run.handles;
    st.tol_vector = tol_vector;
    st.tol = tol;
    st.block_locks = run.block_locks;
    st.update_locks = run.update_locks;
    st.idle_lock = &shared->idle_lock;
    st.thread_locks = run.thread_locks;
    st.task_lists = run.lists;
    st.pool = is_static ? nullptr : &shared->pool;
    st.scratch = run.scratch != nullptr ? run.scratch + static_cast<int64_t>(t) * kTaskListCapacity
                                        : nullptr;
    st.abort = &shared->abort;
    st.caller_raised = &shared->caller_raised;
  }

  Worker worker;
  Entry entry;
  if (is_static) {
    worker = upper != 0 ? chol_worker_static_upper : chol_worker_static_lower;
    entry = upper != 0 ? chol_entry_static_upper : chol_entry_static_lower;
  } else {
    worker = upper != 0 ? chol_worker_dynamic_upper : chol_worker_dynamic_lower;
    entry = upper != 0 ? chol_entry_dynamic_upper : chol_entry_dynamic_lower;
  }

  // Start the other threads, then run the last worker on the calling
  // thread.  A thread that cannot be started would leave its share undone:
  // the run is then aborted (the started threads are interrupted) and the
  // calling thread goes straight to the join.
  const int32_t started = thread_run_start(
      &threads, entry, run.states, static_cast<int64_t>(sizeof(CholeskyWorkerState)), run.handles,
      ThreadRunStop{&shared->abort, nullptr, true});
  if (started == kStatusOk) worker(&run.states[t_count - 1]);

  // Join.  A strict static run first waits interruptibly, so that a worker
  // whose block fails (it interrupts the calling thread) ends the wait at
  // once and the others are interrupted.
  if (is_static && started == kStatusOk) thread_run_first_wait(&threads, strict != 0);
  const int32_t joined = thread_run_join(&threads);
  if (!threads.joined) {
    // The started threads may still run: everything they can reach stays
    // allocated (it goes back with the allocator's pool).
    return kStatusWaitFailed;
  }

  const bool failed = atomic_counter_load(&shared->finished) >= kCholFinishedFailure;
  const bool aborted = atomic_counter_load(&shared->abort) > 0;
  const bool raised = atomic_counter_load(&shared->caller_raised) > 0;
  const bool pool_failed = !is_static && task_pool_failed(&shared->pool);
  teardown(&run);
  thread_run_release_objects(&threads);

  if (joined != kStatusOk) return kStatusWaitFailed;
  if (started != kStatusOk) return kStatusNoResources;

  // A failed block after the first is reported as 5.  The interrupt of the
  // calling thread that a failing static worker raised is withdrawn; a
  // request the host raised itself stays pending and yields 13.
  int32_t status = kStatusOk;
  if (failed) {
    if (raised) thread_interrupt(caller, 1);
    status = kStatusNotPositive;
  } else if (pool_failed) {
    status = kStatusNoResources;
  } else if (aborted) {
    // A worker left its share undone because its own thread was
    // interrupted.
    status = kStatusInterrupted;
  }
  if (status != kStatusNoResources && interrupt_requested(caller)) status = kStatusInterrupted;
  return status;
}

}  // namespace rs
