// Next-task step and worker loop of the supernodal factorisation.
#include "supernodal/supernodal_scheduler.h"

#include "common/status.h"
#include "runtime/atomics.h"
#include "runtime/host_services.h"
#include "runtime/spin_pause.h"
#include "supernodal/supernodal_tasks.h"
#include "supernodal/supernodal_tuning.h"

namespace rs {

namespace {

// Entries left in a share, read without its lock (a hint).
int32_t share_left(const SupernodalInitialShare* share) {
  return atomic_load_relaxed(&share->back) - atomic_load_relaxed(&share->front);
}

// The next initial task of thread t from the threads' shares: the front of
// its own, else the back of the fullest other share (the lowest index on a
// tie), each under the lock of the thread that owns the share.  -1 when
// every share is empty.
int32_t take_from_shares(SupernodalWorkerContext* c) {
  const SupernodalFactor* f = c->factor;
  const int32_t t = c->thread_index;
  SupernodalInitialShare* own = sn_initial_share(f, t);
  int32_t taken = -1;
  if (share_left(own) > 0) {
    lock_acquire(c->thread_locks[t]);
    const int32_t front = own->front;
    if (front < own->back) {
      atomic_store_relaxed(&own->front, front + 1);
      taken = front;
    }
    lock_release(c->thread_locks[t]);
    if (taken >= 0) return taken;
  }
  int32_t fullest = -1;
  int32_t most = 0;
  for (int32_t u = 0; u < c->thread_count; ++u) {
    const int32_t left = share_left(sn_initial_share(f, u));
    if (left > most) {
      most = left;
      fullest = u;
    }
  }
  if (fullest < 0) return -1;
  SupernodalInitialShare* share = sn_initial_share(f, fullest);
  lock_acquire(c->thread_locks[fullest]);
  const int32_t back = share->back;
  if (share->front < back) {
    atomic_store_relaxed(&share->back, back - 1);
    taken = back - 1;
  }
  lock_release(c->thread_locks[fullest]);
  return taken;
}

// Flops of a supernode's own factorisation and of the updates it sends, as
// the weight of the initial tasks' shares.
double supernode_work(const SupernodalFactor* f, int32_t s) {
  const double d = sn_columns(f, s);
  const double e = sn_rows(f, s) - d;
  return d * d * d / 3.0 + d * d * e + d * e * e;
}

// Calls share(i, first, end) for i = 0 .. T-1 in order: the stretch
// [first, end) of the initial tasks that thread i starts with.  The T
// stretches are contiguous and cover the list; with fewer tasks than
// threads the first threads get one task each.  Otherwise every stretch
// holds at least one task, and a stretch ends where the work of the
// supernodes numbered below its last task's successor is closest above an
// equal part of the total: with the list in ascending order (the leaves in
// the order of a postordered tree) each thread starts on subtrees of about
// equal work.  An unordered list gives stretches of arbitrary work, each
// task still handed out once.
template <typename Share>
void initial_shares(const SupernodalFactor* f, Share&& share) {
  const int32_t threads = f->thread_count;
  const int32_t count = f->initial_task_count > 0 ? f->initial_task_count : 0;
  if (count < threads) {
    for (int32_t i = 0; i < threads; ++i)
      share(i, i < count ? i : count, i < count ? i + 1 : count);
    return;
  }
  double total = 0.0;
  for (int32_t s = 0; s < f->supernode_count; ++s) total += supernode_work(f, s);
  int32_t first = 0;  // of share i
  int32_t i = 0;
  // The end of share i, raised to one task past its first and lowered so
  // that every later share keeps one.
  auto close = [&](int32_t end) {
    const int32_t lowest = first + 1;
    const int32_t highest = count - (threads - 1 - i);
    end = end < lowest ? lowest : end > highest ? highest : end;
    share(i, first, end);
    first = end;
    ++i;
  };
  int32_t e = 0;  // initial tasks of supernodes numbered below s
  double below = 0.0;
  for (int32_t s = 0; s < f->supernode_count && i < threads - 1; ++s) {
    while (e < count && f->initial_tasks[e] < s) ++e;
    while (i < threads - 1 && below >= total * (i + 1) / threads) close(e);
    below += supernode_work(f, s);
  }
  while (i < threads - 1) close(count);
  share(i, first, count);
}

}  // namespace

void supernodal_seed_initial_tasks(SupernodalFactor* f) {
  int32_t seeded = 0;
  initial_shares(f, [&](int32_t i, int32_t first, int32_t end) {
    SupernodalInitialShare* share = sn_initial_share(f, i);
    share->front = first;
    share->back = end;
    task_list_set_count(&f->task_lists[i], first < end ? 1 : 0);
    if (first < end) {
      f->task_lists[i].records[0] =
          TaskRecord{kSupernodalFactorDiagonal, f->initial_tasks[share->front++], 0, 0, 0, 0};
      ++seeded;
    }
  });
  f->next_initial_task = seeded;
  f->run_initial_shares = 1;
}

void supernodal_task_next(TaskRecord* task, SupernodalWorkerContext* c) {
  const int32_t t = c->thread_index;
  SupernodalFactor* f = c->factor;

  // Own list, newest first.  Only its owner adds to it, so an empty list
  // seen without the lock stays empty.
  if (task_list_count(&c->task_lists[t]) > 0 &&
      task_list_pop(&c->task_lists[t], c->thread_locks[t], task)) {
    return;
  }

  // Initial tasks: a first test without a lock, the decision under one.
  // next_initial_task counts the tasks handed out.  During a run of the
  // driver they come from the threads' shares (under the owners' thread
  // locks); otherwise as one sequence under the global lock.
  if (atomic_load_relaxed(&f->next_initial_task) < atomic_load_relaxed(&c->initial_task_count)) {
    int32_t taken = -1;
    if (f->run_initial_shares != 0) {
      taken = take_from_shares(c);
      if (taken >= 0) __atomic_add_fetch(&f->next_initial_task, 1, __ATOMIC_RELAXED);
    } else {
      lock_acquire(*c->global_lock);
      const int32_t next = atomic_load_relaxed(&f->next_initial_task);
      if (next < atomic_load_relaxed(&c->initial_task_count)) {
        taken = next;
        atomic_store_relaxed(&f->next_initial_task, next + 1);
      }
      lock_release(*c->global_lock);
    }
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
            task_pool_set_failed(pool);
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
