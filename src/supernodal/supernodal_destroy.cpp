// Teardown of a supernodal factor.
#include "supernodal/supernodal_destroy.h"

#include "common/status.h"
#include "runtime/host_services.h"
#include "runtime/thread_run.h"

namespace rs {
namespace {

// Stops the workers a run left alive and waits for them.  Host threads are
// stopped as the factor's stop mode says (0: the pool's error flag; else
// each thread interrupted), team jobs, which have no handle, by the error
// flag.  A failed wait raises the error flag (the workers leave at their
// next task boundary) and waits once more.  Once the threads are joined the
// handles are closed.  True when every thread is known to have ended.
bool stop_and_join(SupernodalFactor* f) {
  const int32_t t = f->thread_count;
  ThreadRun run;
  thread_run_adopt(&run, t, f->thread_objects, f->run_team);
  int32_t* error = f->task_pool != nullptr ? &f->task_pool->error : nullptr;
  thread_run_resume(&run, f->thread_handles, t - 1, ThreadRunStop{nullptr, error, false});
  if (f->run_team != nullptr || f->stop_mode == 0) {
    thread_run_stop(&run);
  } else {
    thread_run_interrupt(&run);
  }
  thread_run_join(&run);
  return run.joined;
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
  return kStatusOk;
}

}  // namespace rs
