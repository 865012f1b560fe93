// Blocked Cholesky factorisation driver: one kernel call for one block, the
// dynamic task schedule for more.
#include "chol_threaded.h"

#include <algorithm>

#include "binding/atomics.h"
#include "binding/host_services.h"
#include "chol_recursive.h"
#include "chol_run_state.h"
#include "chol_workers.h"
#include "cholesky_tuning.h"
#include "common/status.h"
#include "task_scheduler.h"

namespace rs {
namespace {

// Everything one dynamic run makes, so that every exit path releases
// exactly what exists.  Lock arrays are nulled as soon as they are
// allocated.
struct DynamicRun {
  HostPool* allocator = nullptr;
  int32_t blocks = 0;
  int32_t threads = 0;
  int32_t* counters = nullptr;
  HostLock** block_locks = nullptr;
  HostLock** update_locks = nullptr;
  TaskList* lists = nullptr;
  TaskRecord* scratch = nullptr;
  HostLock** thread_locks = nullptr;
  void* pool_block = nullptr;  // the initial block, until the pool owns it
  bool pool_ready = false;
  TaskPool pool{};
  HostLock* idle_lock = nullptr;
  CholeskyWorkerState* states = nullptr;
  HostThreadContext** handles = nullptr;
};

void close_all(HostLock** locks, int64_t count) {
  if (locks == nullptr) return;
  for (int64_t k = 0; k < count; ++k) lock_close(locks[k]);
}

void teardown(DynamicRun* r) {
  const int64_t table = static_cast<int64_t>(r->blocks) * r->blocks;
  lock_close(r->idle_lock);
  close_all(r->block_locks, table);
  close_all(r->update_locks, table);
  close_all(r->thread_locks, r->threads);
  if (r->pool_ready) {
    lock_close(r->pool.lock);
    pool_free(r->allocator, r->pool.storage);  // the current block, grown or not
  } else {
    pool_free(r->allocator, r->pool_block);
  }
  pool_free(r->allocator, r->lists);
  pool_free(r->allocator, r->counters);
  pool_free(r->allocator, r->block_locks);
  pool_free(r->allocator, r->update_locks);
  pool_free(r->allocator, r->thread_locks);
  pool_free(r->allocator, r->scratch);
  pool_free(r->allocator, r->states);
  pool_free(r->allocator, r->handles);
}

HostLock** allocate_lock_array(HostPool* allocator, int64_t count) {
  auto* locks = pool_allocate_array<HostLock*>(allocator, count);
  if (locks != nullptr) std::fill(locks, locks + count, nullptr);
  return locks;
}

// Steps of the dynamic set-up after block (0, 0) is factored; false when a
// record or lock cannot be made or a seed cannot be placed.
bool set_up_dynamic(DynamicRun* r) {
  HostPool* al = r->allocator;
  const int32_t v = r->blocks;
  const int32_t t_count = r->threads;
  const int64_t table = static_cast<int64_t>(v) * v;

  r->counters = pool_allocate_array<int32_t>(al, table);
  if (r->counters == nullptr) return false;
  r->block_locks = allocate_lock_array(al, table);
  if (r->block_locks == nullptr) return false;
  r->update_locks = allocate_lock_array(al, table);
  if (r->update_locks == nullptr) return false;
  r->lists = pool_allocate_array<TaskList>(al, t_count);
  if (r->lists == nullptr) return false;
  r->scratch = pool_allocate_array<TaskRecord>(al, static_cast<int64_t>(t_count) * kTaskListCapacity);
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
  task_pool_init(&r->pool, r->pool_block, kTaskPoolInitialSlots, pool_lock, al);
  r->pool_ready = true;
  r->pool_block = nullptr;

  // Seeds: the solves of column 0, the first 100 per thread into the
  // threads' lists round-robin (no worker runs yet, so no lock is taken),
  // the rest into the pool.
  const int32_t m = static_cast<int32_t>(
      std::min<int64_t>(static_cast<int64_t>(kTaskListCapacity) * t_count, v));
  for (int32_t j = 1; j < m; ++j) {
    TaskList* list = &r->lists[j % t_count];
    const int32_t c = task_list_count(list);
    list->records[c] = TaskRecord{1, 0, 0, j, 0, 0};
    task_list_set_count(list, c + 1);
  }
  for (int32_t j = m; j < v; ++j) {
    if (task_pool_push(&r->pool, TaskRecord{1, 0, 0, j, 0, 0}) != 0) return false;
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
  r->idle_lock = make_lock();
  return r->idle_lock != nullptr;
}

}  // namespace

int32_t chol_factor_threaded(int32_t n, int32_t upper, int32_t nb, int32_t lda, double* a,
                             const double* tol_vector, SolverContext* ctx) {
  if (n <= 0) return kStatusOk;
  const int32_t v = chol_block_count(n, nb);
  const int32_t last = chol_last_size(n, nb, v);
  // The run uses the calling thread alone, which selects the dynamic
  // schedule whatever ctx->schedule says.
  const int32_t t_count = 1;
  const double tol = ctx->pivot_tolerance;
  const int32_t strict = ctx->strict;
  HostPool* allocator = ctx->allocator;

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
    if (r == kStatusOk || r == kStatusNotPositive || r == kStatusPivotOverflow) return r;
  }

  // Block (0, 0), or the whole matrix when it is one block.
  const int32_t s = v == 1 ? n : nb;
  const int32_t first = upper != 0
                            ? chol_factor_upper_recursive(s, a, s, tol, tol_vector, strict)
                            : chol_factor_lower_recursive(s, a, lda, tol, tol_vector, strict);
  if (first != kStatusOk || v == 1) return first;

  AtomicCounter finished;
  atomic_counter_init(&finished);

  DynamicRun run;
  run.allocator = allocator;
  run.blocks = v;
  run.threads = t_count;
  if (!set_up_dynamic(&run)) {
    teardown(&run);
    return kStatusNoResources;
  }
  run.states = pool_allocate_array<CholeskyWorkerState>(allocator, t_count);
  run.handles = pool_allocate_array<HostThreadContext*>(allocator, t_count);
  if (run.states == nullptr || run.handles == nullptr) {
    teardown(&run);
    return kStatusNoResources;
  }
  HostThreadContext* caller = current_thread();
  run.handles[t_count - 1] = caller;

  for (int32_t t = 0; t < t_count; ++t) {
    CholeskyWorkerState& st = run.states[t];
    st.thread_index = t;
    st.thread_count = t_count;
    st.finished = &finished;
    st.dep_counters = run.counters;
    st.done_flags = nullptr;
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
    st.idle_lock = &run.idle_lock;
    st.thread_locks = run.thread_locks;
    st.task_lists = run.lists;
    st.pool = &run.pool;
    st.scratch = run.scratch + static_cast<int64_t>(t) * kTaskListCapacity;
  }

  // The calling thread is the last worker.
  CholeskyWorkerState* own = &run.states[t_count - 1];
  if (upper != 0) {
    chol_worker_dynamic_upper(own);
  } else {
    chol_worker_dynamic_lower(own);
  }

  const bool pool_failed = task_pool_failed(&run.pool);
  teardown(&run);

  // A failed block after the first is reported as 5.  This schedule never
  // raises an interrupt of its own, so the calling thread's interrupt flag
  // is left as it is: a pending request from the host still yields 13.
  int32_t status = kStatusOk;
  if (atomic_counter_load(&finished) >= kCholFinishedFailure) {
    status = kStatusNotPositive;
  } else if (pool_failed) {
    status = kStatusNoResources;
  }
  if (status != kStatusNoResources && interrupt_requested(caller)) status = kStatusInterrupted;
  return status;
}

}  // namespace rs
