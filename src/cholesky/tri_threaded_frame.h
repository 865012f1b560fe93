// The driver frame shared by the threaded triangular inverse and the
// threaded triangle product, and the skeleton their workers share: the task
// numbering and round-robin share, the block addressing of both storages,
// the wait on a completion counter, the stop test and the publication of a
// block.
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

#include "cholesky/chol_run_state.h"
#include "cholesky/chol_workers.h"
#include "common/status.h"
#include "runtime/atomics.h"
#include "runtime/context.h"
#include "runtime/host_services.h"
#include "runtime/spin_pause.h"

namespace rs {

using TriHookLower = int32_t (*)(int32_t n, int32_t nb, double* a, int32_t lda, void* hook);
using TriHookUpper = int32_t (*)(int32_t n, double* a, int32_t nb, void* hook);

// One threaded triangle routine as the frame runs it.
struct TriThreadedRoutine {
  // The kernel applied to the whole matrix when it is one block.
  void (*kernel)(char uplo, int32_t n, double* a, int32_t lda);
  // Thread entries (argument: the CholeskyWorkerState) of the lower and the
  // upper layout; the calling thread runs the same entry on its own state.
  int32_t (*entry_lower)(void* state);
  int32_t (*entry_upper)(void* state);
  // The alternative implementation's slots for the routine.
  TriHookLower HookTable::*hook_lower;
  TriHookUpper HookTable::*hook_upper;
};

// A worker as a thread entry: the state passed untyped.
template <int32_t (*Worker)(CholeskyWorkerState*)>
int32_t tri_thread_entry(void* state) {
  return Worker(static_cast<CholeskyWorkerState*>(state));
}

// The routine record of a kernel and its two workers.
template <int32_t (*WorkerLower)(CholeskyWorkerState*),
          int32_t (*WorkerUpper)(CholeskyWorkerState*)>
constexpr TriThreadedRoutine tri_threaded_routine(void (*kernel)(char, int32_t, double*, int32_t),
                                                  TriHookLower HookTable::*hook_lower,
                                                  TriHookUpper HookTable::*hook_upper) {
  return TriThreadedRoutine{kernel, &tri_thread_entry<WorkerLower>, &tri_thread_entry<WorkerUpper>,
                            hook_lower, hook_upper};
}

// Runs one threaded triangle routine.
//   n:     the order (n <= 0 returns kStatusOk at once).
//   upper: 0 for the lower full storage with leading dimension lda, 1 for
//          the packed block-row upper storage.
//   nb:    the block size (nb < 1 is one block).
//   ctx:   its allocator, thread_count, team, use_hook, hook and hook_table
//          are read.
// Statuses: kStatusOk; kStatusNoResources when a per-thread object or a
// record cannot be made, or a thread cannot be started (everything made is
// released first; threads already started are stopped and joined);
// kStatusWaitFailed when the join fails; kStatusInterrupted when
// the calling thread's interrupt flag is 1 at the end, or a worker left its
// tasks undone because its own thread was interrupted.
int32_t tri_threaded_run(const TriThreadedRoutine& routine, int32_t n, int32_t upper, int32_t nb,
                         int32_t lda, double* a, SolverContext* ctx);

// One worker of a run, in the terms of the lower storage.  Task (p, q),
// p >= q, is block (p, q) of the lower storage; in the packed upper storage
// it is the stored block (q, p), the transpose, on which the upper worker
// makes the mirrored BLAS calls.  The counter of a task is the same entry
// in both storages.
template <bool Upper>
struct TriWorkerRun {
  const CholeskyWorkerState* state;
  HostThreadContext* self;  // this thread's own context, polled in every wait
  double* a;
  int32_t lda;  // lda (lower storage) or n (packed upper storage)
  int32_t v, nb, last;
  AtomicCounter* counters;

  explicit TriWorkerRun(const CholeskyWorkerState* s)
      : state(s),
        self(current_thread()),
        a(s->a),
        lda(s->lda),
        v(s->blocks),
        nb(s->block_size),
        last(s->last_size),
        counters(s->done_flags) {}

  // Rows and columns of block row and column i.
  int32_t rows(int32_t i) const { return chol_block_rows(i, v, nb, last); }

  // The block of task (p, q) and its leading dimension.
  double* block(int32_t p, int32_t q) const {
    if constexpr (Upper) {
      return chol_upper_block(a, lda, nb, v, last, q, p);
    } else {
      return chol_lower_block(a, lda, nb, p, q);
    }
  }
  int32_t ld_of([[maybe_unused]] int32_t p, [[maybe_unused]] int32_t q) const {
    if constexpr (Upper) {
      return rows(q);
    } else {
      return lda;
    }
  }

  AtomicCounter* counter(int32_t p, int32_t q) const {
    return counters + (p <= q ? chol_table_index(p, q, v) : chol_table_index(q, p, v));
  }

  // True when the worker must leave: its own thread was interrupted, or the
  // run was aborted (another worker left, or a start or join failed).
  bool stopped() const { return interrupt_requested(self) || chol_run_aborted(state); }

  // Spins until the counter of task (p, q) reaches target or the worker
  // must stop.
  void wait(int32_t p, int32_t q, int64_t target) const {
    const AtomicCounter* c = counter(p, q);
    int32_t passes = 0;
    while (atomic_counter_load(c) < target) {
      if (stopped()) return;
      spin_pause(&passes);
    }
  }

  // counter(p, q) += delta, after the last write to (or read of) the block
  // it guards.
  void publish(int32_t p, int32_t q, int64_t delta) const {
    atomic_add_fetch(&counter(p, q)->value, delta);
  }
};

// Order in which a routine numbers its tasks: block rows from the last one
// up, each from its diagonal block leftwards; or block rows from the first
// one down, each from its first block to its diagonal.
enum class TriTaskOrder { kLastRowFirst, kFirstRowFirst };

// The worker skeleton: the tasks are numbered g = 0, 1, ... in the given
// order and thread t runs g = t, t + T, ... in turn; task(run, p, q) does
// one and answers false when the worker must leave (it then returns at once
// and writes nothing more).  Returns kStatusOk when every own task is done; kStatusInterrupted when
// the worker left, after raising the abort word so that no other worker
// waits for the tasks it leaves undone.
template <bool Upper, typename Task>
int32_t tri_worker_loop(CholeskyWorkerState* state, TriTaskOrder order, Task task) {
  const TriWorkerRun<Upper> run(state);
  const int32_t v = run.v;
  const int32_t threads = state->thread_count;
  const int32_t me = state->thread_index;
  const bool from_last = order == TriTaskOrder::kLastRowFirst;
  int64_t g = 0;
  for (int32_t k = 0; k < v; ++k) {
    const int32_t p = from_last ? v - 1 - k : k;
    for (int32_t l = 0; l <= p; ++l, ++g) {
      if (g % threads != me) continue;
      const int32_t q = from_last ? p - l : l;
      if (!task(run, p, q)) {
        if (state->abort != nullptr) atomic_add_fetch(&state->abort->value, 1);
        return kStatusInterrupted;
      }
    }
  }
  return kStatusOk;
}

}  // namespace rs
