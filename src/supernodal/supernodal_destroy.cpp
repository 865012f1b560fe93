// Teardown of a supernodal factor.
#include "supernodal/supernodal_destroy.h"

#include <cstring>

#include "runtime/host_services.h"

namespace rs {
namespace {

// One wait for the T - 1 host threads of the run.  True when they ended.
bool wait_threads(SupernodalFactor* f) {
  ThreadWaitSet set;
  std::memset(static_cast<void*>(&set), 0, sizeof(set));
  int32_t frame_marker = 0;
  set.thread_count = f->thread_count - 1;
  set.thread_objects = f->thread_objects;
  set.frame = &frame_marker;
  set.option_a = 1;
  set.option_b = -1;
  set.flags = 2;
  HostThreadContext* self = current_thread();
  return self != nullptr && thread_wait(self, &set) == 0;
}

// One wait through the run's thread team: both waits must answer 0.
bool wait_team(ThreadTeam* team) {
  TeamObject* object = team->object;
  const int32_t a = object->completion_a(object);
  const int32_t b = object->completion_b(object);
  return a == 0 && b == 0;
}

void raise_error_flag(SupernodalFactor* f) {
  if (f->task_pool != nullptr) __atomic_store_n(&f->task_pool->error, 1, __ATOMIC_RELEASE);
}

// Stops the threads a run left alive and waits for them.  Host threads are
// stopped as the factor's stop mode says (0: the pool's error flag; else
// each thread interrupted), team jobs, which have no handle, by the error
// flag.  A failed wait raises the error flag (the workers leave at their
// next task boundary) and waits once more.  Once the threads are joined the
// handles are closed.  True when every thread is known to have ended.
bool stop_and_join(SupernodalFactor* f) {
  const int32_t t = f->thread_count;
  if (f->run_team != nullptr) {
    raise_error_flag(f);
    return wait_team(f->run_team) || wait_team(f->run_team);
  }
  if (f->stop_mode == 0) {
    raise_error_flag(f);
  } else {
    for (int32_t i = 0; i < t - 1; ++i) {
      if (f->thread_handles[i] != nullptr) thread_interrupt(f->thread_handles[i], 0);
    }
  }
  bool joined = wait_threads(f);
  if (!joined) {
    raise_error_flag(f);
    joined = wait_threads(f);
  }
  if (!joined) return false;
  for (int32_t i = 0; i < t - 1; ++i) {
    if (f->thread_handles[i] != nullptr) f->thread_handles[i]->close(f->thread_handles[i]);
    f->thread_handles[i] = nullptr;
  }
  return true;
}

}  // namespace

int32_t supernodal_factor_destroy(SolverContext* context, SupernodalFactor** factor,
                                  SupernodalWorkRecord** work) {
  HostPool* pool = context->allocator;
  SupernodalFactor* f = *factor;
  if (f != nullptr) {
    const int32_t t = f->thread_count;
    bool alive = false;
    if (f->threaded == 1 && t > 1 && f->thread_handles != nullptr) alive = !stop_and_join(f);
    if (!alive) {
      lock_close(f->run_global_lock);
      lock_close(f->run_idle_lock);
      if (f->thread_objects != nullptr) {
        for (int32_t i = 0; i < t - 1; ++i) f->thread_objects[i]->close(f->thread_objects[i]);
        pool_free(pool, f->thread_objects);
      }
      pool_free(pool, f->row_indices);
      pool_free(pool, f->factor_values);
      pool_free(pool, f->workspaces);
      if (f->block_counters != nullptr) {
        pool_free(pool, f->block_counters[0]);
        pool_free(pool, f->block_counters);
      }
      if (f->initial_counters != nullptr) {
        pool_free(pool, f->initial_counters[0]);
        pool_free(pool, f->initial_counters);
      }
      if (f->task_pool != nullptr) lock_close(f->task_pool->lock);
      if (f->block_locks != nullptr) {
        HostLock** locks = f->block_locks[0];
        for (int32_t i = 0; i < f->block_count; ++i) lock_close(locks[i]);
        pool_free(pool, locks);
        pool_free(pool, f->block_locks);
      }
      pool_free(pool, f->initial_tasks);
      if (f->symbolic_arrays != nullptr) {
        for (int32_t i = 0; i < f->symbolic_array_count; ++i)
          pool_free(pool, f->symbolic_arrays[i]);
        pool_free(pool, f->symbolic_arrays);
      }
      pool_free(pool, f->thread_handles);
      if (f->task_pool != nullptr) {
        pool_free(pool, f->task_pool->storage);
        pool_free(pool, f->task_pool);
      }
      pool_free(pool, f->task_lists);
      if (f->thread_locks != nullptr) {
        for (int32_t i = 0; i < t; ++i) lock_close(f->thread_locks[i]);
        pool_free(pool, f->thread_locks);
      }
      pool_free(pool, f->worker_contexts);
      pool_free(pool, f);
    }
    // Threads that could not be joined may still use every record of the
    // factor: those stay with the allocator's pool (released when the pool
    // goes) rather than being freed or closed under them.
  }
  if (*work != nullptr) pool_free(pool, (*work)->work_block);
  pool_free(pool, *work);
  *factor = nullptr;
  *work = nullptr;
  return 0;
}

}  // namespace rs
