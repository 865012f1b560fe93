// Driver of the supernodal factorisation: assembly, scheduler preparation,
// workers and result.
#include "supernodal/supernodal_factor_threaded.h"

#include <cstring>

#include "common/status.h"
#include "runtime/atomics.h"
#include "runtime/host_services.h"
#include "runtime/thread_run.h"
#include "supernodal/supernodal_assemble.h"
#include "supernodal/supernodal_counts.h"
#include "supernodal/supernodal_scheduler.h"

namespace rs {
namespace {

// Slot t of the thread team's buffer.
void* team_slot(ThreadTeam* team, int32_t t) {
  return static_cast<char*>(team->buffer[1]) +
         static_cast<int64_t>(t) * static_cast<int64_t>(sizeof(SupernodalWorkerContext));
}

// Joins a phase of the run.  A failed wait does not prove that the threads
// ended: the pool's error flag tells every worker to leave at its next task
// boundary (an assembly job ends by itself) and the wait is made once more.
// True when joined; *failed tells whether a wait failed.
bool join(ThreadRun* run, bool* failed) {
  thread_run_join(run);
  *failed = run->wait_failed;
  return run->joined;
}

// Closes the run's global and idle locks, kept in the factor.
void close_run_locks(SupernodalFactor* f) {
  lock_close(f->run_global_lock);
  lock_close(f->run_idle_lock);
  f->run_global_lock = nullptr;
  f->run_idle_lock = nullptr;
}

// The end of a run whose join failed: kStatusWaitFailed.  When the second wait succeeded
// every thread has ended and the run is closed; otherwise the threads may
// still run, so the factor stays marked threaded with its run state (locks,
// counters, team) kept for teardown, which waits for them.
int32_t wait_failed(SupernodalFactor* f, bool joined) {
  if (joined) {
    close_run_locks(f);
    f->run_team = nullptr;
    f->threaded = -1;
  }
  return kStatusWaitFailed;
}

// Copies the counts and resets the pool (the lists are set by
// supernodal_seed_initial_tasks).  The pool is reset over its current
// storage and capacity, which a previous run may have doubled.
void prepare_scheduler(SupernodalFactor* f, HostPool* allocator) {
  std::memcpy(f->block_counters[0], f->initial_counters[0],
              static_cast<size_t>(f->block_count) * sizeof(int32_t));
  TaskPool* pool = f->task_pool;
  task_pool_init(pool, pool->storage, pool->capacity, pool->lock, allocator);
}

}  // namespace

int32_t supernodal_factor_threaded(SolverContext* context, SupernodalFactor* f,
                                   CscMatrixRecord* matrix) {
  if (f->task_pool == nullptr || f->task_pool->capacity < 1) return kStatusOutOfRange;
  const int32_t t = f->thread_count;
  const int32_t n = f->order;
  if (!sn_workspace_fits(f->buffer_doubles, n, f->panel_width, t)) return kStatusOutOfRange;
  // A previous run whose threads could not be joined still owns the run
  // state: nothing is started over it.
  if (f->run_global_lock != nullptr || f->run_idle_lock != nullptr) return kStatusWaitFailed;
  // Counts above what the structure implies would leave blocks waiting for
  // updates that never come (the run would never end), counts below it
  // would start blocks before their updates are in: such a layout is
  // refused before anything but the working counters is written.
  if (!supernodal_counts_check(f)) return kStatusCountMismatch;
  const int32_t supernodes = f->supernode_count;
  ThreadTeam* team = t > 1 ? context->team : nullptr;
  AtomicCounter* finished = &f->run_finished;
  atomic_counter_init(finished);
  // The threads (or team jobs) of both phases; stopping them raises the
  // pool's error flag, which the workers poll at every task boundary.
  ThreadRun run;
  thread_run_adopt(&run, t, f->thread_objects, team);
  const ThreadRunStop stop{nullptr, &f->task_pool->error, false};
  HostThreadContext* self = current_thread();
  f->thread_handles[t - 1] = self;

  // The run's locks are made before any thread starts, so that a lock that
  // cannot be made ends the call with nothing running.
  f->run_global_lock = make_lock();
  f->run_idle_lock = f->run_global_lock != nullptr ? make_lock() : nullptr;
  if (f->run_global_lock == nullptr || f->run_idle_lock == nullptr) {
    close_run_locks(f);
    f->threaded = -1;
    return kStatusNoResources;
  }
  f->run_team = team;
  f->threaded = 1;

  // Assembly.
  const int64_t row_map_bytes = sn_row_map_entries(n, f->panel_width) * 4;
  if (t <= 1) {
    SupernodalAssemblyTask job{0, supernodes, f, matrix, reinterpret_cast<int32_t*>(f->workspaces)};
    supernodal_assemble_range(&job);
  } else {
    SupernodalAssemblyTask* jobs = reinterpret_cast<SupernodalAssemblyTask*>(f->worker_contexts);
    thread_run_begin(&run, f->thread_handles, stop);
    if (team != nullptr)
      thread_run_team_phase(&run, supernodal_assemble_entry, &f->run_team_counter);
    // Every job is written before the first one starts: a team may run any
    // submission on any slot.
    for (int32_t i = 0; i < t - 1; ++i) {
      SupernodalAssemblyTask* job =
          team != nullptr ? static_cast<SupernodalAssemblyTask*>(team_slot(team, i)) : &jobs[i];
      supernodal_assembly_partition(f, t - 1, i, &job->first_supernode, &job->end_supernode);
      job->factor = f;
      job->matrix = matrix;
      job->row_map = reinterpret_cast<int32_t*>(f->workspaces + i * row_map_bytes);
    }
    // A job whose thread cannot be started is run here: the jobs are
    // independent of each other.
    for (int32_t i = 0; i < t - 1; ++i) {
      void* job = team != nullptr ? team_slot(team, i) : static_cast<void*>(&jobs[i]);
      if (!thread_run_start_one(&run, i, supernodal_assemble_entry, job)) {
        supernodal_assemble_entry(job);
      }
    }
  }

  // Scheduler, while the assembly runs (the lists are seeded after it).
  prepare_scheduler(f, context->allocator);

  bool failed = false;
  if (t > 1 && !join(&run, &failed)) return wait_failed(f, false);
  if (failed) return wait_failed(f, true);
  if (interrupt_requested(self)) {
    close_run_locks(f);
    f->run_team = nullptr;
    f->threaded = -1;
    return kStatusInterrupted;
  }
  supernodal_seed_initial_tasks(f);

  // Factorisation: fill every context, then start the workers (a team may
  // run any submission on any slot); the calling thread runs the last one.
  const int64_t stride = sn_workspace_stride(f->buffer_doubles, n, f->panel_width);
  auto context_of = [&](int32_t i) {
    return team != nullptr && i < t - 1 ? static_cast<SupernodalWorkerContext*>(team_slot(team, i))
                                        : &f->worker_contexts[i];
  };
  for (int32_t i = 0; i < t; ++i) {
    SupernodalWorkerContext* c = context_of(i);
    c->factor = f;
    c->thread_index = i;
    c->thread_count = t;
    c->strict = context->strict;
    c->finished = finished;
    c->block_counters = f->block_counters;
    c->task_lists = f->task_lists;
    c->task_pool = f->task_pool;
    c->thread_locks = f->thread_locks;
    c->idle_lock = &f->run_idle_lock;
    c->global_lock = &f->run_global_lock;
    c->block_locks = f->block_locks;
    c->initial_tasks = f->initial_tasks;
    c->initial_task_count = f->initial_task_count;
    uint8_t* workspace = f->workspaces + i * stride;
    c->update_buffer = reinterpret_cast<double*>(workspace);
    c->task_scratch = reinterpret_cast<TaskRecord*>(workspace + f->buffer_doubles * 8);
    c->row_map =
        reinterpret_cast<int32_t*>(workspace + f->buffer_doubles * 8 + kSupernodalScratchBytes);
  }
  if (t > 1) {
    if (team != nullptr) thread_run_team_phase(&run, supernodal_worker_entry, &f->run_team_counter);
    // A worker whose thread cannot be started would leave the task seeded
    // in its list undone (a list of one task is never robbed): the run is
    // stopped through the error flag, which ends it with kStatusNoResources.
    thread_run_start(&run, supernodal_worker_entry, context_of(0),
                     static_cast<int64_t>(sizeof(SupernodalWorkerContext)), f->thread_handles,
                     stop);
  }
  if (!task_pool_failed(f->task_pool)) supernodal_worker_loop(context_of(t - 1));

  if (t > 1 && !join(&run, &failed)) return wait_failed(f, false);
  f->run_initial_shares = 0;
  if (failed) return wait_failed(f, true);
  f->threaded = -1;
  f->run_team = nullptr;
  close_run_locks(f);

  for (int32_t i = 0; i < t; ++i) {
    const int32_t code = atomic_load_relaxed(&context_of(i)->initial_task_count);
    if (code < 0) return -code;
  }
  if (task_pool_failed(f->task_pool)) {
    return interrupt_requested(self) ? kStatusInterrupted : kStatusNoResources;
  }
  return kStatusOk;
}

}  // namespace rs
