// The driver frame shared by the threaded triangular inverse and the
// threaded triangle product, and the pieces their workers share: the wait
// on a completion counter, the stop test and the publication of a block.
//
// Both drivers partition the matrix into v blocks per side of nb (the last
// one `last`), run a static schedule in which every block is one task and
// thread t of T takes every T-th task, and order the tasks through one
// AtomicCounter per block, entry min(I, J)*v + max(I, J) of a v*v table.
// Behind the table the frame keeps two more counters: the run's abort word
// (the worker states' `abort`), which a worker raises when it leaves its
// tasks undone, and the driver when a start or a join fails, so that every
// other worker's waits end too; and the counter handed to a thread team.
#pragma once

#include <cstdint>

#include "binding/atomics.h"
#include "binding/context.h"
#include "binding/host_services.h"
#include "chol_run_state.h"
#include "common/status.h"

namespace rs {

using TriHookLower = int32_t (*)(int32_t n, int32_t nb, double* a, int32_t lda, void* hook);
using TriHookUpper = int32_t (*)(int32_t n, double* a, int32_t nb, void* hook);

// One threaded triangle routine as the frame runs it.
struct TriThreadedRoutine {
  // The kernel applied to the whole matrix when it is one block.
  void (*kernel)(char uplo, int32_t n, double* a, int32_t lda);
  // Thread entries (argument: the CholeskyWorkerState) and the worker
  // bodies the calling thread runs itself, lower and upper layout.
  int32_t (*entry_lower)(void* state);
  int32_t (*entry_upper)(void* state);
  int32_t (*worker_lower)(CholeskyWorkerState* state);
  int32_t (*worker_upper)(CholeskyWorkerState* state);
  // The alternative implementation's slots for the routine.
  TriHookLower HookTable::*hook_lower;
  TriHookUpper HookTable::*hook_upper;
};

// Runs one threaded triangle routine: n (n <= 0 returns 0 at once), upper
// (0 lower full storage with leading dimension lda, 1 packed block-row
// upper storage), nb (nb < 1 is one block), A, ctx.  Reads the context's
// allocator, thread_count, team, use_hook, hook and hook_table.
//
// Statuses: 0; 1 when a per-thread object or a record cannot be made, or a
// thread cannot be started (everything made is released first; threads
// already started are stopped and joined); 2 when the join fails; 13 when
// the calling thread's interrupt flag is 1 at the end, or a worker left its
// tasks undone because its own thread was interrupted.
int32_t tri_threaded_run(const TriThreadedRoutine& routine, int32_t n, int32_t upper, int32_t nb,
                         int32_t lda, double* a, SolverContext* ctx);

// A worker's view of its run: its own thread's context and the abort word.
struct TriWorker {
  HostThreadContext* self;
  AtomicCounter* abort;
};

inline TriWorker tri_worker_begin(const CholeskyWorkerState* state) {
  return TriWorker{current_thread(), state->abort};
}

// True when the worker must leave: its own thread was interrupted, or the
// run was aborted (another worker left, or a start or join failed).
inline bool tri_worker_stopped(const TriWorker& w) {
  return interrupt_requested(w.self) || atomic_counter_load(w.abort) > 0;
}

// Leaves the worker's remaining tasks undone: raises the abort word so that
// no other worker waits for them, and returns 13.
inline int32_t tri_worker_leave(const TriWorker& w) {
  atomic_add_fetch(&w.abort->value, 1);
  return kStatusInterrupted;
}

// Spins until the counter reaches target or the worker must stop.
inline void tri_worker_wait(const AtomicCounter* counter, int64_t target, const TriWorker& w) {
  while (atomic_counter_load(counter) < target) {
    if (tri_worker_stopped(w)) return;
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
  }
}

// counter += delta, after the last write to (or read of) the block it
// guards.
inline void tri_worker_publish(AtomicCounter* counter, int64_t delta) {
  atomic_add_fetch(&counter->value, delta);
}

// Counter of block (I, J) in either triangle.
inline AtomicCounter* tri_block_counter(AtomicCounter* table, int32_t i, int32_t j, int32_t v) {
  return i <= j ? table + chol_table_index(i, j, v) : table + chol_table_index(j, i, v);
}

}  // namespace rs
