// Driver frame of the threaded triangular inverse and triangle product.
#include "cholesky/tri_threaded_frame.h"

#include <algorithm>

#include "common/letters.h"
#include "runtime/thread_run.h"

namespace rs {
namespace {

// The records of one run beside its host threads, so that every exit
// releases exactly what exists.
struct FrameRecords {
  HostPool* allocator = nullptr;
  AtomicCounter* counters = nullptr;  // v*v block counters, abort word, team counter
  CholeskyWorkerState* states = nullptr;
  HostThreadContext** handles = nullptr;
};

void free_records(FrameRecords* r) {
  pool_free(r->allocator, r->handles);
  pool_free(r->allocator, r->states);
  pool_free(r->allocator, r->counters);
  r->handles = nullptr;
  r->states = nullptr;
  r->counters = nullptr;
}

// Offers the whole routine to the alternative implementation: true when it
// answered 0 (done).
bool hook_done(const TriThreadedRoutine& routine, int32_t n, int32_t upper, int32_t nb, int32_t lda,
               double* a, SolverContext* ctx) {
  if (!context_uses_hook(ctx) || ctx->hook_table == nullptr) return false;
  HookTable* table = ctx->hook_table;
  if (upper != 0) {
    TriHookUpper slot = table->*routine.hook_upper;
    return slot != nullptr && slot(n, a, nb, ctx->hook) == kStatusOk;
  }
  TriHookLower slot = table->*routine.hook_lower;
  return slot != nullptr && slot(n, nb, a, lda, ctx->hook) == kStatusOk;
}

}  // namespace

int32_t tri_threaded_run(const TriThreadedRoutine& routine, int32_t n, int32_t upper, int32_t nb,
                         int32_t lda, double* a, SolverContext* ctx) {
  // An empty matrix has no block to work on (and nb >= 1 would give a
  // block count of 0).
  if (n <= 0) return kStatusOk;
  const int32_t v = chol_block_count(n, nb);
  const int32_t last = chol_last_size(n, nb, v);
  const int32_t threads = std::max(1, std::min(ctx->thread_count, v));

  // The per-thread objects of the threads to be started, and the wait set
  // that lists them.
  ThreadTeam* team = threads > 1 ? ctx->team : nullptr;
  ThreadRun host_threads;
  if (thread_run_prepare(&host_threads, ctx->allocator, threads, team) != kStatusOk) {
    return kStatusNoResources;
  }

  if (hook_done(routine, n, upper, nb, lda, a, ctx)) {
    thread_run_release_objects(&host_threads);
    return kStatusOk;
  }

  if (v == 1) {
    // One block (here T is 1, so no per-thread object was made).
    if (upper != 0) {
      routine.kernel(kUpper, n, a, n);
    } else {
      routine.kernel(kLower, n, a, lda);
    }
    thread_run_release_objects(&host_threads);
    return kStatusOk;
  }

  FrameRecords run;
  run.allocator = ctx->allocator;
  const int64_t table = static_cast<int64_t>(v) * v;
  run.counters = pool_allocate_array<AtomicCounter>(run.allocator, table + 2);
  if (run.counters != nullptr) {
    run.states = pool_allocate_array<CholeskyWorkerState>(run.allocator, threads);
  }
  if (run.states != nullptr) {
    run.handles = pool_allocate_array<HostThreadContext*>(run.allocator, threads);
  }
  if (run.handles == nullptr) {
    free_records(&run);
    thread_run_release_objects(&host_threads);
    return kStatusNoResources;
  }
  for (int64_t k = 0; k < table + 2; ++k) atomic_counter_init(&run.counters[k]);
  AtomicCounter* abort = &run.counters[table];
  AtomicCounter* team_counter = &run.counters[table + 1];
  for (int32_t t = 0; t < threads; ++t) run.handles[t] = nullptr;

  int32_t (*entry)(void*) = upper != 0 ? routine.entry_upper : routine.entry_lower;

  CholeskyWorkerState* team_states = nullptr;
  if (team != nullptr) {
    thread_run_team_phase(&host_threads, entry, team_counter);
    team_states = static_cast<CholeskyWorkerState*>(team->buffer[1]);
  }

  run.handles[threads - 1] = current_thread();

  for (int32_t t = 0; t < threads; ++t) {
    CholeskyWorkerState* st =
        (team != nullptr && t < threads - 1) ? &team_states[t] : &run.states[t];
    *st = CholeskyWorkerState{};
    st->thread_index = t;
    st->thread_count = threads;
    st->abort = abort;
    st->done_flags = run.counters;
    st->a = a;
    st->lda = upper != 0 ? n : lda;
    st->blocks = v;
    st->block_size = nb;
    st->last_size = last;
    st->handles = run.handles;
  }

  // Start the other threads (or submit them to the team), then run the last
  // worker on the calling thread.  A thread that cannot be started would
  // leave its tasks undone: the run is then aborted and the calling thread
  // goes straight to the join.
  const int32_t started = thread_run_start(&host_threads, entry, run.states,
                                           static_cast<int64_t>(sizeof(CholeskyWorkerState)),
                                           run.handles, ThreadRunStop{abort, nullptr, true});
  if (started == kStatusOk) entry(&run.states[threads - 1]);

  // Join.  After a failed join the workers may still run: what they can
  // reach stays allocated (it goes back with the allocator's pool).
  const int32_t joined = thread_run_join(&host_threads);
  if (!host_threads.joined) return kStatusWaitFailed;

  thread_run_release_objects(&host_threads);
  const bool interrupted =
      interrupt_requested(run.handles[threads - 1]) || atomic_counter_load(abort) > 0;
  free_records(&run);
  if (joined != kStatusOk) return kStatusWaitFailed;
  if (started != kStatusOk) return kStatusNoResources;
  return interrupted ? kStatusInterrupted : kStatusOk;
}

}  // namespace rs
