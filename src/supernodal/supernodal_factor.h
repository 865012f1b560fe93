// The supernodal sparse Cholesky factor A = L L' of a symmetric positive
// definite matrix that the caller has already permuted, and the records the
// numeric factorisation runs on.
//
// Supernode s owns columns first_column[s] .. first_column[s+1]-1 (d_s of
// them).  Its row list row_indices[row_pointers[s] .. row_pointers[s+1])
// holds h_s >= d_s global rows in ascending order: its own d_s columns,
// then the rows below the supernode (its external rows).  Local row r is the
// r-th entry of that list.
//
// Panels: the d_s columns are cut into K_s = ceil(d_s/W) column panels of
// width W, the last of width d_s - (K_s-1)W.  Panel k stores local rows
// kW .. h_s-1 row by row (row-major, w_k values a row) and begins at
// value_offsets[s] + k*h_s*W - W*W*k*(k-1)/2.  Its first w_k rows form its
// diagonal block, of which only the lower triangle is meaningful.
//
// Row blocks: B_s = (h_s-1)/W + 1 blocks of W local rows (the last one
// shorter).  Block (i, k) is row block i inside panel k (i >= k); its slot
// in the per-supernode counter and lock arrays is k*B_s + i.
//
// Dependency count of block (i, k): [i > k] (its diagonal block factored)
// + k (one update from each earlier panel of the supernode) + one for every
// extend-add piece of a descendant that lands in it (one per update task,
// target column panel and target row block receiving a row, and one for the
// target panel's diagonal block of a symmetric update even without rows).
// A block is ready at 0; a solved off-diagonal block holds -2.
//
// The structure (first_column, column_supernode, row_pointers, row_indices,
// value_offsets), the counts, the initial tasks and every run-time object
// are laid out by the caller; the factorisation only fills and factors.
//
// Every element offset is formed in 64 bits.
#pragma once

#include <cstddef>
#include <cstdint>

#include "runtime/atomics.h"
#include "runtime/task_pool.h"
#include "rynsolve.h"

namespace rs {

struct SupernodalFactor;
struct ThreadTeam;

// The input matrices.  The factorisation reads only the second matrix: the
// lower triangle (row >= column) of the permuted matrix, each entry's row in
// the row list of the supernode owning its column, no row repeated within a
// column, rows in any order.  The first matrix and the work array belong to
// the split factor and the permutation helpers.
struct CscMatrixRecord {
  int32_t entry_count;
  int32_t* first_colptr;
  int32_t* first_rowind;
  double* first_values;
  int32_t* colptr;  // n + 1 absolute offsets
  int32_t* rowind;
  double* values;
  int32_t* pivot_order;
};

// Per-thread record of a factorisation run (filled by the driver).
struct SupernodalWorkerContext {
  SupernodalFactor* factor;
  int32_t thread_index;  // 0 .. T-1; T-1 is the calling thread
  int32_t thread_count;
  int32_t strict;
  AtomicCounter* finished;  // supernodes whose last panel has started
  int32_t** block_counters;
  TaskList* task_lists;
  TaskPool* task_pool;
  HostLock** thread_locks;
  HostLock** idle_lock;
  HostLock** global_lock;  // guards next_initial_task when run_initial_shares is 0
  HostLock*** block_locks;
  int32_t* initial_tasks;
  // The factor's initial task count; the negated status of a failed
  // diagonal block, which also stops the hand-out of initial tasks.
  int32_t initial_task_count;
  double* update_buffer;
  TaskRecord* task_scratch;  // kTaskListCapacity records
  int32_t* row_map;
};

struct SupernodalFactor {
  int32_t order;            // n
  int32_t supernode_count;  // S
  int32_t logdet_layout;    // 2: one pivot per column at factor_values[row_pointers[j]]
  int32_t threaded;         // 1 while threads may be alive, -1 once all are joined
  int32_t panel_layout;     // non-zero: the panel layout above (required)
  int32_t panel_width;      // W >= 1
  int32_t thread_count;     // T >= 1, the calling thread included
  int64_t buffer_doubles;   // doubles of each thread's update buffer, >= W*W
  double pivot_tolerance;
  int32_t block_count;  // entries of the counter and block-lock arrays
  int32_t initial_task_count;
  int32_t* initial_tasks;              // supernodes whose block (0, 0) starts at 0
  int32_t** initial_counters;          // per supernode, its first slot; [0] owns the array
  int32_t** block_counters;            // working copy, same shape
  int32_t stop_mode;                   // teardown: 0 raises the pool's error flag, else interrupts
  int32_t pool_capacity;               // slots the task pool was made with (>= 1)
  HostThreadContext** thread_handles;  // T: workers 0 .. T-2, then the calling thread
  TaskPool* task_pool;
  SupernodalWorkerContext* worker_contexts;  // T
  HostLock*** block_locks;                   // per supernode, its first slot; [0] owns the array
  int32_t next_initial_task;
  TaskList* task_lists;               // T
  HostLock** thread_locks;            // T
  HostThreadObject** thread_objects;  // T - 1 (null for T = 1)
  int32_t* first_column;              // S + 1, first_column[S] = n
  int32_t* column_supernode;          // n
  int64_t* row_pointers;              // S + 1
  int32_t* row_indices;
  int64_t* value_offsets;  // S
  double* factor_values;
  uint8_t* workspaces;  // T per-thread workspaces
  // Arrays of the symbolic phase that the factor owns and teardown frees:
  // symbolic_array_count blocks listed in symbolic_arrays (itself freed too).
  void** symbolic_arrays;
  int32_t symbolic_array_count;
  // State the threads of a run share, kept in the factor rather than on the
  // driver's frame: after a join that failed twice the driver returns while
  // workers may still use it, and teardown waits for them before closing
  // the locks.  run_team is the thread team of such a run (null for host
  // threads), through which teardown waits.  All zero in a new layout.
  AtomicCounter run_finished;
  AtomicCounter run_team_counter;
  HostLock* run_global_lock;
  HostLock* run_idle_lock;
  ThreadTeam* run_team;
  // Non-zero while a run hands out the initial tasks from per-thread
  // shares (sn_initial_share) rather than as one sequence.
  int32_t run_initial_shares;
};

// Companion record of a split factor, also handed to teardown.
struct SupernodalWorkRecord {
  void* work_start;
  void* work_block;  // owning pointer
  void* second_region;
  void* first_region_pointer;
  int64_t first_region_bytes;
  int64_t second_region_bytes;
};

// One assembly job: supernodes [first, end) with its own row map.
struct SupernodalAssemblyTask {
  int32_t first_supernode;
  int32_t end_supernode;
  SupernodalFactor* factor;
  CscMatrixRecord* matrix;
  int32_t* row_map;
};

// Task kinds of the factorisation (TaskRecord: {kind, s, 0, a, k, b}).
inline constexpr int32_t kSupernodalFactorDiagonal = 0;   // {0, s, -, -, k, -}
inline constexpr int32_t kSupernodalSolveBlock = 1;       // {1, s, -, i, k, -}
inline constexpr int32_t kSupernodalUpdateInner = 2;      // {2, s, -, a, k, b}
inline constexpr int32_t kSupernodalUpdateAncestors = 3;  // {3, s, -, a, k, b}

// Counter value of a solved block.
inline constexpr int32_t kSupernodalBlockSolved = -2;

// --- geometry ----------------------------------------------------------------

inline int32_t sn_columns(const SupernodalFactor* f, int32_t s) {
  return f->first_column[s + 1] - f->first_column[s];
}
inline int32_t sn_rows(const SupernodalFactor* f, int32_t s) {
  return static_cast<int32_t>(f->row_pointers[s + 1] - f->row_pointers[s]);
}
// Column panels K = ceil(d/W) and row blocks B = (h-1)/W + 1.
inline int32_t sn_panel_count(int32_t d, int32_t w) { return (d + w - 1) / w; }
inline int32_t sn_row_block_count(int32_t h, int32_t w) { return (h - 1) / w + 1; }
// Width of panel k of a supernode with d columns.
inline int32_t sn_panel_width(int32_t d, int32_t w, int32_t k) {
  const int32_t last = sn_panel_count(d, w) - 1;
  return k < last ? w : d - last * w;
}
// Offset in doubles of panel k from the supernode's first value.
inline int64_t sn_panel_offset(int32_t h, int32_t w, int32_t k) {
  const int64_t k64 = k, w64 = w;
  return k64 * h * w64 - w64 * w64 * (k64 * (k64 - 1) / 2);
}
// Doubles taken by the panels of a supernode (d columns, h rows).
inline int64_t sn_value_count(int32_t d, int32_t h, int32_t w) {
  const int32_t panels = sn_panel_count(d, w);
  if (panels == 0) return 0;
  const int32_t last = panels - 1;
  return sn_panel_offset(h, w, last) +
         static_cast<int64_t>(h - last * w) * sn_panel_width(d, w, last);
}

// The first row block of a supernode (d columns, panels = K column
// panels of width W) holding external rows: the block below the last
// panel when d is a multiple of W, else the last panel's own block, whose
// rows beyond d are external.  Every update pair (a, b) to the ancestors
// has a >= b >= this block.
inline int32_t sn_first_external_block(int32_t d, int32_t w, int32_t panels) {
  return static_cast<int64_t>(w) * panels <= d ? panels : panels - 1;
}
// The external local rows [first_a, end_a) of row block a and [first_b,
// end_b) of row block b, for an update pair (a, b) with a >= b >= the first
// external block: rows max(iW, d) .. min((i+1)W, h) - 1 of block i.  The
// update's columns are block b's rows and its rows block a's.
struct SupernodalPairRows {
  int32_t first_a, end_a;
  int32_t first_b, end_b;
};
inline SupernodalPairRows sn_pair_rows(int32_t d, int32_t h, int32_t w, int32_t a, int32_t b) {
  auto first = [&](int32_t i) { return i * w < d ? d : i * w; };
  auto end = [&](int32_t i) {
    const int64_t top = static_cast<int64_t>(w) * (i + 1);
    return static_cast<int32_t>(top < h ? top : h);
  };
  return SupernodalPairRows{first(a), end(a), first(b), end(b)};
}

// Workspace stride in bytes of one thread: the update buffer, the
// task scratch of kTaskListCapacity records and a row map of max(2W, n)
// int32, rounded up to a multiple of 32 bytes.  Formed in 64 bits.
inline int64_t sn_row_map_entries(int32_t n, int32_t w) {
  const int64_t two_w = 2 * static_cast<int64_t>(w);
  return two_w > n ? two_w : n;
}
inline constexpr int64_t kSupernodalScratchBytes =
    kTaskListCapacity * static_cast<int64_t>(sizeof(TaskRecord));
static_assert(kSupernodalScratchBytes == 2400);
inline int64_t sn_workspace_stride(int64_t buffer_doubles, int32_t n, int32_t w) {
  const int64_t bytes = buffer_doubles * 8 + sn_row_map_entries(n, w) * 4 + kSupernodalScratchBytes;
  return (bytes + 31) & ~static_cast<int64_t>(31);
}
// The task scratch of thread t: in its workspace, behind the update buffer.
inline TaskRecord* sn_task_scratch(const SupernodalFactor* f, int32_t t) {
  const int64_t stride = sn_workspace_stride(f->buffer_doubles, f->order, f->panel_width);
  return reinterpret_cast<TaskRecord*>(f->workspaces + t * stride + f->buffer_doubles * 8);
}

// The task scratch carries the records of a spill or a steal, at most half
// a list (kSupernodalScratchCarryRecords); during a run its other half
// holds the thread's share of the initial tasks: entries [front, back) of
// initial_tasks not yet handed out, a contiguous stretch of the list,
// taken by the thread from the front and by the others from the back once
// their own shares are empty (under the owner's thread lock).
inline constexpr int32_t kSupernodalScratchCarryRecords = kTaskListCapacity / 2;
struct SupernodalInitialShare {
  int32_t front;
  int32_t back;
};
static_assert(static_cast<int64_t>(sizeof(SupernodalInitialShare)) <=
              kSupernodalScratchBytes -
                  kSupernodalScratchCarryRecords * static_cast<int64_t>(sizeof(TaskRecord)));
inline SupernodalInitialShare* sn_initial_share(const SupernodalFactor* f, int32_t t) {
  return reinterpret_cast<SupernodalInitialShare*>(sn_task_scratch(f, t) +
                                                   kSupernodalScratchCarryRecords);
}

// True when the factor's T workspaces of that stride can be addressed: the
// update buffer holds at least W*W doubles and at most 2^31 - 1 (the
// extend-add takes 32-bit offsets into it), and T strides fit in 64 bits.
inline bool sn_workspace_fits(int64_t buffer_doubles, int32_t n, int32_t w, int32_t t) {
  if (w < 1 || t < 1 || buffer_doubles < static_cast<int64_t>(w) * w ||
      buffer_doubles > INT32_MAX) {
    return false;
  }
  return sn_workspace_stride(buffer_doubles, n, w) <= INT64_MAX / t;
}

}  // namespace rs
