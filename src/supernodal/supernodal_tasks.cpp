// Task bodies of the supernodal factorisation: diagonal factor, block
// solve, update inside a supernode and update of the ancestors.
#include "supernodal/supernodal_tasks.h"

#include "cholesky/chol_recursive.h"
#include "common/blas.h"
#include "common/status.h"
#include "kernels/dense_helpers.h"
#include "runtime/atomics.h"
#include "runtime/host_services.h"
#include "supernodal/supernodal_extend_add.h"
#include "supernodal/supernodal_panel_kernels.h"
#include "supernodal/supernodal_scheduler.h"
#include "supernodal/supernodal_tuning.h"

namespace rs {
namespace {

// Geometry of the task's supernode.
struct Node {
  int32_t s;
  int32_t d, h, w;
  int32_t panels, blocks;  // K and B
  double* values;          // first value of the supernode
  int32_t* counters;       // block_counters[s]
  HostLock** locks;        // block_locks[s]
};

inline Node node_of(const SupernodalWorkerContext* c, int32_t s) {
  const SupernodalFactor* f = c->factor;
  Node n;
  n.s = s;
  n.d = sn_columns(f, s);
  n.h = sn_rows(f, s);
  n.w = f->panel_width;
  n.panels = sn_panel_count(n.d, n.w);
  n.blocks = sn_row_block_count(n.h, n.w);
  n.values = f->factor_values + f->value_offsets[s];
  n.counters = c->block_counters[s];
  n.locks = c->block_locks[s];
  return n;
}

inline int32_t width_of(const Node& n, int32_t k) { return sn_panel_width(n.d, n.w, k); }
inline double* panel_of(const Node& n, int32_t k) {
  return n.values + sn_panel_offset(n.h, n.w, k);
}
// Rows of row block i.
inline int32_t rows_of(const Node& n, int32_t i) { return i == n.blocks - 1 ? n.h - i * n.w : n.w; }
// First value of block (i, k).
inline double* block_of(const Node& n, int32_t i, int32_t k) {
  return panel_of(n, k) + static_cast<int64_t>(i - k) * n.w * width_of(n, k);
}
inline int64_t slot_of(const Node& n, int32_t i, int32_t k) {
  return static_cast<int64_t>(k) * n.blocks + i;
}
inline int32_t* counter_of(const Node& n, int32_t i, int32_t k) {
  return n.counters + slot_of(n, i, k);
}
inline HostLock* lock_of(const Node& n, int32_t i, int32_t k) { return n.locks[slot_of(n, i, k)]; }

// X := U^-T X for the nrows rows x of w values below or beside the
// factored diagonal block diag: the direct kernel for small solves, the
// BLAS otherwise.  The direct kernel's scratch of nrows * w doubles is the
// thread's update buffer: the buffer holds live data only inside a kind-3
// task, from its product to the end of its extend-add, and the solves run
// in kinds 0 and 1 on the same thread, never within that span.  It always
// fits: a solve has at most W rows (a row block, or the nrest < W rows
// beside a narrow diagonal block) of w <= W values, and the buffer holds at
// least W * W doubles (sn_workspace_fits, checked before the run).
void solve_rows(int32_t w, int32_t nrows, const double* diag, double* x,
                const SupernodalWorkerContext* c) {
  const int64_t work = static_cast<int64_t>(nrows) * w * w;
  if (w <= kSupernodalDirectMaxWidth && work <= kSupernodalDirectSolveMaxWork) {
    sn_solve_rows(w, nrows, diag, x, c->update_buffer);
  } else {
    // X := U^-T X
    blas::dtrsm('L', 'U', 'T', 'N', w, nrows, 1.0, diag, w, x, w);
  }
}

// buffer := Y_b' Y_a (m by n, upper triangle only when symmetric) over rows
// of w values: the direct kernel while the block is small and the buffer
// has room for its scratch behind the product, the BLAS otherwise.
void row_product(int32_t w, int32_t m, int32_t n, const double* yb, const double* ya,
                 bool symmetric, double* buffer, int64_t buffer_doubles) {
  const int64_t mn = static_cast<int64_t>(m) * n;
  if (w <= kSupernodalDirectMaxWidth && mn * w <= kSupernodalDirectProductMaxWork &&
      mn + static_cast<int64_t>(m) * w <= buffer_doubles) {
    sn_row_product(w, m, n, yb, ya, symmetric, buffer, buffer + mn);
  } else if (symmetric) {
    // U := Y_b' Y_b (upper triangle)
    blas::dsyrk('U', 'T', m, w, 1.0, yb, w, 0.0, buffer, m);
  } else {
    // U := Y_b' Y_a
    blas::dgemm('T', 'N', m, n, w, 1.0, yb, w, ya, w, 0.0, buffer, m);
  }
}

}  // namespace

int32_t supernodal_task_factor_diagonal(TaskRecord* task, SupernodalWorkerContext* c) {
  const Node n = node_of(c, task->p1);
  const int32_t k = task->p4;
  const int32_t last_col = n.panels - 1;
  if (k == last_col) atomic_add_fetch(&c->finished->value, 1);
  task->kind = kTaskNone;

  const int32_t wk = width_of(n, k);
  double* pk = panel_of(n, k);
  const int32_t status =
      chol_factor_upper_recursive(wk, pk, wk, c->factor->pivot_tolerance, nullptr, c->strict);
  if (status != kStatusOk) return status;

  // A narrow last panel shares its row block with external rows: solve them
  // here and send their symmetric update to the ancestors.
  const int32_t nrest = (n.w - wk < n.h - n.d) ? n.w - wk : n.h - n.d;
  if (nrest > 0) {
    // X := U^-T X for the nrest rows below the diagonal block
    solve_rows(wk, nrest, pk, pk + static_cast<int64_t>(wk) * wk, c);
    HostLock* lock = lock_of(n, k, k);
    lock_acquire(lock);
    atomic_store_relaxed(counter_of(n, k, k), kSupernodalBlockSolved);
    lock_release(lock);
    *task = TaskRecord{kSupernodalUpdateAncestors, n.s, 0, k, k, k};
  }

  // The counts are taken down without the blocks' locks: the decrement
  // orders the factored diagonal block before the solve that the last one
  // starts.
  SupernodalHandOns ready(task, c);
  for (int32_t i = k + 1; i < n.blocks; ++i) {
    if (atomic_decrement_acq_rel(counter_of(n, i, k)) == 0) {
      ready.add(TaskRecord{kSupernodalSolveBlock, n.s, 0, i, k, 0});
    }
  }
  return kStatusOk;
}

void supernodal_task_solve_block(TaskRecord* task, SupernodalWorkerContext* c) {
  const Node n = node_of(c, task->p1);
  const int32_t i = task->p3;
  const int32_t k = task->p4;
  const int32_t wk = width_of(n, k);
  const int32_t mi = rows_of(n, i);
  const int32_t last_col = n.panels - 1;
  const int32_t s = n.s;

  // X := U^-T X for the m_i rows of block (i, k)
  solve_rows(wk, mi, panel_of(n, k), block_of(n, i, k), c);

  HostLock* diagonal_lock = lock_of(n, k, k);
  SupernodalHandOns ready(task, c);
  lock_acquire(diagonal_lock);
  task->kind = kTaskNone;
  atomic_store_relaxed(counter_of(n, i, k), kSupernodalBlockSolved);
  auto solved = [&](int32_t j) {
    return atomic_load_relaxed(counter_of(n, j, k)) == kSupernodalBlockSolved;
  };
  const int32_t inner_end = i < last_col ? i : last_col;
  for (int32_t j = k + 1; j <= inner_end; ++j) {
    if (solved(j)) ready.add(TaskRecord{kSupernodalUpdateInner, s, 0, i, k, j});
  }
  if (i <= last_col) {
    for (int32_t j = i + 1; j < n.blocks; ++j) {
      if (solved(j)) ready.add(TaskRecord{kSupernodalUpdateInner, s, 0, j, k, i});
    }
  }
  if (static_cast<int64_t>(i) * n.w + mi > n.d) {
    for (int32_t j = sn_first_external_block(n.d, n.w, n.panels); j <= i; ++j) {
      if (solved(j)) ready.add(TaskRecord{kSupernodalUpdateAncestors, s, 0, i, k, j});
    }
    for (int32_t j = i + 1; j < n.blocks; ++j) {
      if (solved(j)) ready.add(TaskRecord{kSupernodalUpdateAncestors, s, 0, j, k, i});
    }
  }
  lock_release(diagonal_lock);
  // The pairs are decided under the diagonal lock and handed on after it.
  ready.flush();
}

void supernodal_task_update_inner(TaskRecord* task, SupernodalWorkerContext* c) {
  const Node n = node_of(c, task->p1);
  const int32_t a = task->p3;
  const int32_t k = task->p4;
  const int32_t b = task->p5;
  const int32_t w = n.w;
  const int32_t wb = width_of(n, b);
  const double* xb = block_of(n, b, k);
  double* pb = panel_of(n, b);
  task->kind = kTaskNone;

  HostLock* lock = lock_of(n, a, b);
  lock_acquire(lock);
  if (a == b) {
    // D := D - X_b' X_b on the diagonal block of panel b
    blas::dsyrk('U', 'T', wb, w, -1.0, xb, w, 1.0, pb, wb);
    const int32_t nrest = (n.h - n.d < w - wb) ? n.h - n.d : w - wb;
    if (nrest > 0) {
      // R := R - X_b' X_r for the external rows sharing block b
      blas::dgemm('T', 'N', wb, nrest, w, -1.0, xb, w, xb + static_cast<int64_t>(wb) * w, w, 1.0,
                  pb + static_cast<int64_t>(wb) * wb, wb);
    }
  } else {
    // T := T - X_b' X_a on block (a, b)
    blas::dgemm('T', 'N', wb, rows_of(n, a), w, -1.0, xb, w, block_of(n, a, k), w, 1.0,
                block_of(n, a, b), wb);
  }
  const bool ready = atomic_decrement_acq_rel(counter_of(n, a, b)) == 0;
  lock_release(lock);
  if (ready) {
    *task = a == b ? TaskRecord{kSupernodalFactorDiagonal, n.s, 0, 0, b, 0}
                   : TaskRecord{kSupernodalSolveBlock, n.s, 0, a, b, 0};
  }
}

void supernodal_task_update_ancestors(TaskRecord* task, SupernodalWorkerContext* c) {
  const Node n = node_of(c, task->p1);
  const int32_t a = task->p3;
  const int32_t k = task->p4;
  const int32_t b = task->p5;
  const int32_t w = n.w;
  const int32_t wk = width_of(n, k);
  task->kind = kTaskNone;

  const SupernodalPairRows r = sn_pair_rows(n.d, n.h, w, a, b);
  const int32_t m = r.end_b - r.first_b;
  double* pk = panel_of(n, k);
  const double* yb = pk + static_cast<int64_t>(wk) * (r.first_b - k * w);
  double* buffer = c->update_buffer;
  if (a == b) {
    if (wk == 1) {
      matrix_outer_product(m, m, yb, yb, buffer);
    } else {
      // U := Y_b' Y_b (upper triangle)
      row_product(wk, m, m, yb, yb, true, buffer, c->factor->buffer_doubles);
    }
  } else {
    const int32_t rows = r.end_a - r.first_a;
    const double* ya = pk + static_cast<int64_t>(wk) * (r.first_a - k * w);
    if (wk == 1) {
      matrix_outer_product(m, rows, yb, ya, buffer);
    } else {
      // U := Y_b' Y_a
      row_product(wk, m, rows, yb, ya, false, buffer, c->factor->buffer_doubles);
    }
  }
  const int64_t rp = c->factor->row_pointers[n.s];
  supernodal_task_scatter_update(task, c, rp + r.first_b, rp + r.end_b, rp + r.first_a,
                                 rp + r.end_a, buffer);
}

}  // namespace rs
