// State of one run of the threaded blocked Cholesky factorisation: the block
// geometry of the matrix and the per-thread record that carries the run's
// shared counters, locks, lists and pool into every worker.
//
// Blocks (i, j), 0-based, i the block row and j the block column; the
// schedules work on the lower triangle of blocks, i >= j.  v blocks per side
// of nb columns, the last one of `last` columns (1 .. nb).
//
// Lower storage: column-major n by n with leading dimension lda; block
// (i, j) starts at element (i*nb, j*nb).
//
// Packed upper storage (for U with A = U'U): block row i is a panel of h_i
// rows (nb, or last for the last block row) and n - i*nb columns, column-
// major with leading dimension h_i, starting nb*(i*n - nb*i*(i-1)/2) doubles
// into the array; its block (i, j), j >= i, starts (j - i)*nb*h_i doubles
// into the panel.  The upper schedules keep counters and locks under the
// lower index (j, i).
//
// Every element offset is formed in 64 bits.
#pragma once

#include <cstdint>

#include "common/dense_view.h"
#include "runtime/atomics.h"
#include "runtime/task_pool.h"
#include "rynsolve.h"

namespace rs {

// Blocks per side: (n - 1)/nb + 1, or 1 when nb < 1; 0 for an empty matrix.
inline int32_t chol_block_count(int32_t n, int32_t nb) {
  if (n <= 0) return 0;
  if (nb < 1) return 1;
  return (n - 1) / nb + 1;
}

// Rows and columns of the last block: n - nb*(v - 1).
inline int32_t chol_last_size(int32_t n, int32_t nb, int32_t v) {
  return static_cast<int32_t>(static_cast<int64_t>(n) - static_cast<int64_t>(nb) * (v - 1));
}

// Rows of block row i.
inline int32_t chol_block_rows(int32_t i, int32_t v, int32_t nb, int32_t last) {
  return i == v - 1 ? last : nb;
}

// Block (i, j) of the lower storage.
inline double* chol_lower_block(double* a, int32_t lda, int32_t nb, int32_t i, int32_t j) {
  return a + cm_offset(i * nb, j * nb, lda);
}

// Offset in doubles of panel i of the packed upper storage.
inline int64_t chol_upper_panel_offset(int32_t n, int32_t nb, int32_t i) {
  const int64_t i64 = i, nb64 = nb;
  return nb64 * (i64 * n - nb64 * (i64 * (i64 - 1) / 2));
}

// Block (i, j), j >= i, of the packed upper storage.
inline double* chol_upper_block(double* a, int32_t n, int32_t nb, int32_t v, int32_t last,
                                int32_t i, int32_t j) {
  const int64_t rows = chol_block_rows(i, v, nb, last);
  return a + chol_upper_panel_offset(n, nb, i) + static_cast<int64_t>(j - i) * nb * rows;
}

// Doubles taken by the packed upper storage of order n in blocks of nb.
inline int64_t chol_upper_packed_size(int32_t n, int32_t nb) {
  const int32_t v = chol_block_count(n, nb);
  if (v <= 1) return static_cast<int64_t>(n) * n;
  const int32_t last = chol_last_size(n, nb, v);
  return chol_upper_panel_offset(n, nb, v - 1) + static_cast<int64_t>(last) * last;
}

// Entry (i, j) of a v by v table of the run (counters, flags, locks).
inline int64_t chol_table_index(int32_t i, int32_t j, int32_t v) {
  return static_cast<int64_t>(i) * v + j;
}

// Per-thread record of a run.  The geometry and the pointers are written
// before the worker starts and only read afterwards; the shared counters
// change only by atomic operations or under their locks.
struct CholeskyWorkerState {
  int32_t thread_index;         // t, 0 .. T-1; the calling thread is T-1
  int32_t thread_count;         // T
  AtomicCounter* finished;      // 1 or more: stop; kCholFinishedFailure or more: a kernel failed
  int32_t* dep_counters;        // dynamic: v*v dependency counters, else null
  AtomicCounter* done_flags;    // static: v*v completion flags, else null
  double* a;                    // the matrix
  int32_t lda;                  // lda (lower storage) or n (packed upper storage)
  int32_t blocks;               // v
  int32_t block_size;           // nb
  int32_t last_size;            // last
  int32_t strict;               // the context's strict flag
  HostThreadContext** handles;  // T entries: 0..T-2 the started threads' objects (written by
                                // the driver only), T-1 the calling thread's context
  const double* tol_vector;     // per-column tolerances or null
  double tol;                   // the pivot tolerance
  HostLock** block_locks;       // dynamic: v*v, block (i, j) at i*v + j
  HostLock** update_locks;      // dynamic: v*v
  HostLock** idle_lock;         // dynamic: the variable holding the idle lock
  HostLock** thread_locks;      // dynamic: T list locks
  TaskList* task_lists;         // dynamic: T lists
  TaskPool* pool;               // dynamic: the shared pool
  TaskRecord* scratch;          // dynamic: this thread's kTaskListCapacity scratch records
  // Words every worker of a threaded run polls or raises (null in records
  // made by hand for a single body):
  AtomicCounter* abort;          // > 0: leave at once; raised by any worker that leaves
                                 // early and by the driver when a start or a wait fails
  AtomicCounter* caller_raised;  // interrupts of the calling thread raised by this run's
                                 // failing workers (the only ones the driver withdraws)
};

// True when the run's abort word is raised.
inline bool chol_run_aborted(const CholeskyWorkerState* s) {
  return s->abort != nullptr && atomic_counter_load(s->abort) > 0;
}

// Counter value of a solved off-diagonal block.
inline constexpr int32_t kCholBlockSolved = -2;

}  // namespace rs
