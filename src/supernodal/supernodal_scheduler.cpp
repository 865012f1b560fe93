// Next-task step and worker loop of the supernodal factorisation.
#include "supernodal/supernodal_scheduler.h"

#include "common/status.h"
#include "runtime/atomics.h"
#include "runtime/host_services.h"
#include "runtime/spin_pause.h"
#include "supernodal/supernodal_tasks.h"
#include "supernodal/supernodal_tuning.h"

namespace rs {

void supernodal_task_next(TaskRecord* task, SupernodalWorkerContext* c) {
  const int32_t t = c->thread_index;
  SupernodalFactor* f = c->factor;

  // Own list, newest first.  Only its owner adds to it, so an empty list
  // seen without the lock stays empty.
  if (task_list_count(&c->task_lists[t]) > 0 &&
      task_list_pop(&c->task_lists[t], c->thread_locks[t], task)) {
    return;
  }

  // Initial tasks: a first test without the lock, the decision under it.
  if (atomic_load_relaxed(&f->next_initial_task) < atomic_load_relaxed(&c->initial_task_count)) {
    int32_t taken = -1;
    lock_acquire(*c->global_lock);
    const int32_t next = atomic_load_relaxed(&f->next_initial_task);
    if (next < atomic_load_relaxed(&c->initial_task_count)) {
      taken = next;
      atomic_store_relaxed(&f->next_initial_task, next + 1);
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

  if (!task_pool_looks_empty(c->task_pool, kSupernodalTaskKinds) &&
      task_pool_take(c->task_pool, kSupernodalTaskKinds, task)) {
    return;
  }
  task->kind = kTaskNone;
  if (c->thread_count < 1) return;

  // The busiest other list: its older half goes into the pool while the
  // victim's lock is held.
  const TaskQueues queues{
      t, c->thread_count, c->task_lists, c->thread_locks, c->task_pool, c->task_scratch};
  task_steal_half(queues, kSupernodalTaskKinds, TaskStealRule::kHoldVictim, task);
}

void supernodal_hand_on(TaskRecord* task, SupernodalWorkerContext* c, const TaskRecord& ready) {
  supernodal_hand_on_many(task, c, &ready, 1);
}

void supernodal_hand_on_many(TaskRecord* task, SupernodalWorkerContext* c, const TaskRecord* ready,
                             int32_t count) {
  if (count > 0 && task->kind == kTaskNone) {
    *task = ready[0];
    ++ready;
    --count;
  }
  if (count == 0) return;
  const int32_t t = c->thread_index;
  task_list_push_many(&c->task_lists[t], ready, count, c->thread_locks[t], c->task_pool,
                      c->task_scratch);
}

int32_t supernodal_worker_loop(SupernodalWorkerContext* c) {
  const int64_t supernodes = c->factor->supernode_count;
  TaskPool* pool = c->task_pool;
  TaskRecord task{kTaskNone, 0, 0, 0, 0, 0};
  for (;;) {
    if (task_pool_failed(pool)) return kStatusOk;
    supernodal_task_next(&task, c);
    if (task.kind == kTaskNone) {
      if (atomic_counter_load(c->finished) == supernodes) return kStatusOk;
      HostLock* idle = *c->idle_lock;
      lock_acquire(idle);
      int32_t passes = 0;
      while (task.kind == kTaskNone && atomic_counter_load(c->finished) < supernodes &&
             !task_pool_failed(pool)) {
        supernodal_task_next(&task, c);
        if (task.kind == kTaskNone) spin_pause(&passes);
      }
      lock_release(idle);
    }
    while (task.kind != kTaskNone) {
      switch (task.kind) {
        case kSupernodalFactorDiagonal: {
          const int32_t status = supernodal_task_factor_diagonal(&task, c);
          if (status != kStatusOk) {
            __atomic_store_n(&pool->error, 1, __ATOMIC_RELEASE);
            atomic_store_relaxed(&c->initial_task_count, -status);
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
    if (task_pool_failed(pool)) return kStatusOk;
  }
}

int32_t supernodal_worker_entry(void* context) {
  return supernodal_worker_loop(static_cast<SupernodalWorkerContext*>(context));
}

}  // namespace rs
