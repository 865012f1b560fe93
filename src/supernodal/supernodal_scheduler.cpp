// Next-task step and worker loop of the supernodal factorisation.
#include "supernodal/supernodal_scheduler.h"

#include "cholesky/chol_workers.h"
#include "runtime/atomics.h"
#include "runtime/host_services.h"
#include "supernodal/supernodal_tasks.h"
#include "supernodal/supernodal_tuning.h"

namespace rs {
namespace {

inline int32_t load_relaxed(const int32_t* word) { return __atomic_load_n(word, __ATOMIC_RELAXED); }

// Pops the newest record of the lowest non-empty kind from the pool.
bool pool_take(TaskPool* pool, TaskRecord* task) {
  lock_acquire(pool->lock);
  const bool found = task_pool_pop(pool, kSupernodalTaskKinds, task);
  lock_release(pool->lock);
  return found;
}

// Moves the older half of the victim's list into the pool, holding the
// victim's lock throughout.  False when the victim had fewer than two
// records left or the pool could not take them all.
bool steal_half(int32_t victim, SupernodalWorkerContext* c) {
  TaskList* list = &c->task_lists[victim];
  HostLock* victim_lock = c->thread_locks[victim];
  lock_acquire(victim_lock);
  if (task_list_count(list) < 2) {
    lock_release(victim_lock);
    return false;
  }
  const int32_t h = task_list_take_oldest_half(list, list->records, c->task_scratch);
  TaskPool* pool = c->task_pool;
  lock_acquire(pool->lock);
  for (int32_t k = 0; k < h; ++k) {
    if (task_pool_push(pool, c->task_scratch[k]) != 0) {
      lock_release(pool->lock);
      lock_release(victim_lock);
      return false;
    }
  }
  lock_release(pool->lock);
  lock_release(victim_lock);
  return true;
}

}  // namespace

void supernodal_task_next(TaskRecord* task, SupernodalWorkerContext* c) {
  const int32_t t = c->thread_index;
  SupernodalFactor* f = c->factor;

  // Own list, newest first.
  TaskList* own = &c->task_lists[t];
  lock_acquire(c->thread_locks[t]);
  const int32_t count = task_list_count(own);
  if (count != 0) {
    task_list_set_count(own, count - 1);
    *task = own->records[count - 1];
    lock_release(c->thread_locks[t]);
    return;
  }
  lock_release(c->thread_locks[t]);

  // Initial tasks: a first test without the lock, the decision under it.
  if (load_relaxed(&f->next_initial_task) < load_relaxed(&c->initial_task_count)) {
    int32_t taken = -1;
    lock_acquire(*c->global_lock);
    const int32_t next = load_relaxed(&f->next_initial_task);
    if (next < load_relaxed(&c->initial_task_count)) {
      taken = next;
      __atomic_store_n(&f->next_initial_task, next + 1, __ATOMIC_RELAXED);
    }
    lock_release(*c->global_lock);
    if (taken >= 0) {
      task->kind = kSupernodalFactorDiagonal;
      task->p1 = c->initial_tasks[taken];
      task->p4 = 0;
      return;
    }
  }

  if (task_pool_failed(c->task_pool)) {
    task->kind = kTaskNone;
    return;
  }

  if (pool_take(c->task_pool, task)) return;
  task->kind = kTaskNone;
  if (c->thread_count < 1) return;

  // The busiest other list by strictly larger count (ties to the lowest
  // index); the counts are hints read without the locks.
  int32_t victim = -1;
  int32_t most = 0;
  for (int32_t u = 0; u < c->thread_count; ++u) {
    if (u == t) continue;
    const int32_t n = task_list_count(&c->task_lists[u]);
    if (n > most) {
      most = n;
      victim = u;
    }
  }
  if (victim < 0 || most < 2) return;
  if (!steal_half(victim, c)) return;
  if (!pool_take(c->task_pool, task)) task->kind = kTaskNone;
}

void supernodal_hand_on(TaskRecord* task, SupernodalWorkerContext* c, const TaskRecord& ready) {
  if (task->kind == kTaskNone) {
    *task = ready;
    return;
  }
  const int32_t t = c->thread_index;
  task_list_push(&c->task_lists[t], ready, c->thread_locks[t], c->task_pool, c->task_scratch);
}

int32_t supernodal_worker_loop(SupernodalWorkerContext* c) {
  const int64_t supernodes = c->factor->supernode_count;
  TaskPool* pool = c->task_pool;
  TaskRecord task{kTaskNone, 0, 0, 0, 0, 0};
  for (;;) {
    if (task_pool_failed(pool)) return 0;
    supernodal_task_next(&task, c);
    if (task.kind == kTaskNone) {
      if (atomic_counter_load(c->finished) == supernodes) return 0;
      HostLock* idle = *c->idle_lock;
      lock_acquire(idle);
      int32_t passes = 0;
      while (task.kind == kTaskNone && atomic_counter_load(c->finished) < supernodes &&
             !task_pool_failed(pool)) {
        supernodal_task_next(&task, c);
        if (task.kind == kTaskNone) chol_spin_pause(&passes);
      }
      lock_release(idle);
    }
    while (task.kind != kTaskNone) {
      switch (task.kind) {
        case kSupernodalFactorDiagonal: {
          const int32_t status = supernodal_task_factor_diagonal(&task, c);
          if (status != 0) {
            __atomic_store_n(&pool->error, 1, __ATOMIC_RELEASE);
            __atomic_store_n(&c->initial_task_count, -status, __ATOMIC_RELAXED);
            return status;
          }
          break;
        }
        case kSupernodalSolveBlock:
          supernodal_task_solve_block(&task, c);
          break;
        case kSupernodalUpdateInner:
          supernodal_task_update_inner(&task, c);
          break;
        default:
          supernodal_task_update_ancestors(&task, c);
          break;
      }
    }
    if (task_pool_failed(pool)) return 0;
  }
}

int32_t supernodal_worker_entry(void* context) {
  return supernodal_worker_loop(static_cast<SupernodalWorkerContext*>(context));
}

}  // namespace rs
