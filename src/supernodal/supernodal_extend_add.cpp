// Extend-add of update blocks into ancestor panels.
#include "supernodal/supernodal_extend_add.h"

#include "runtime/host_services.h"
#include "supernodal/supernodal_scatter_walk.h"
#include "supernodal/supernodal_scheduler.h"
#include "supernodal/supernodal_tuning.h"

namespace rs {
namespace {

// target[c] -= source[c] for c < count, kSupernodalContiguousUnroll at a time.
inline void subtract_contiguous(double* __restrict target, const double* __restrict source,
                                int32_t count) {
  // The main loop stops while a full group still fits, so a count below the unroll width, or zero,
  // goes straight to the remainder loop.
  constexpr int32_t u = kSupernodalContiguousUnroll;
  int32_t c = 0;
  for (; c + u <= count; c += u) {
    for (int32_t v = 0; v < u; ++v) target[c + v] -= source[c + v];
  }
  for (; c < count; ++c) target[c] -= source[c];
}

// target[map[c]] -= source[c] for c < count, kSupernodalScatteredUnroll at a time.
inline void subtract_scattered(double* __restrict target, const int32_t* __restrict map,
                               const double* __restrict source, int32_t count) {
  constexpr int32_t u = kSupernodalScatteredUnroll;
  int32_t c = 0;
  for (; c + u <= count; c += u) {
    for (int32_t v = 0; v < u; ++v) target[map[c + v]] -= source[c + v];
  }
  for (; c < count; ++c) target[map[c]] -= source[c];
}

}  // namespace

// Walks the buffer in steps of ldb, each step being one target row of the panel. With ncols = 2,
// ldb = 5 and buffer_offset = 10, the triangle's rows start at 10 and 15 and the rows below it at
// 20.
void supernodal_extend_add(int32_t contiguous, int32_t triangular, int32_t ncols, int32_t nrows,
                           int32_t buffer_offset, int32_t row_length, int32_t column_offset,
                           int32_t ldb, const int32_t* column_map, const int32_t* row_map,
                           double* panel, const double* buffer) {
  // Widened so that the row steps added below are formed in 64 bits.
  int64_t offset = buffer_offset;
  if (triangular != 0) {
    for (int32_t a = 0; a < ncols; ++a) {
      // In the diagonal block rows and columns share one numbering, so the column position also
      // gives the target row and row_map is not needed.
      const int32_t rho = contiguous != 0 ? column_offset + a : column_map[a];
      double* row = panel + static_cast<int64_t>(rho) * row_length;
      const double* source = buffer + offset + static_cast<int64_t>(a) * ldb;
      if (contiguous != 0) {
        // Row a stops at its diagonal entry, because a symmetric update holds meaningful values
        // only in its lower triangle.
        subtract_contiguous(row + column_offset, source, a + 1);
      } else {
        subtract_scattered(row, column_map, source, a + 1);
      }
    }
    offset += static_cast<int64_t>(ncols) * ldb;
  }
  for (int32_t r = 0; r < nrows; ++r) {
    double* row = panel + static_cast<int64_t>(row_map[r]) * row_length;
    const double* source = buffer + offset + static_cast<int64_t>(r) * ldb;
    // The flag describes the columns only; the target rows go through row_map either way.
    if (contiguous != 0) {
      subtract_contiguous(row + column_offset, source, ncols);
    } else {
      subtract_scattered(row, column_map, source, ncols);
    }
  }
}

void supernodal_extend_add_locked(int32_t contiguous, int32_t triangular, int32_t ncols,
                                  int32_t nrows, int32_t buffer_offset, int32_t row_length,
                                  int32_t column_offset, int32_t ldb, const int32_t* column_map,
                                  const int32_t* row_map, double* panel, const double* buffer,
                                  HostLock** lock) {
  lock_acquire(*lock);
  supernodal_extend_add(contiguous, triangular, ncols, nrows, buffer_offset, row_length,
                        column_offset, ldb, column_map, row_map, panel, buffer);
  lock_release(*lock);
}

void supernodal_task_scatter_update(TaskRecord* task, SupernodalWorkerContext* c, int64_t first_a,
                                    int64_t end_a, int64_t first_b, int64_t end_b,
                                    const double* buffer) {
  const SupernodalFactor* f = c->factor;
  const int32_t w = f->panel_width;
  const int32_t ldb = static_cast<int32_t>(end_a - first_a);
  scatter_walk<true, false>(
      f, first_a, end_a, first_b, end_b, c->row_map,
      [&](const ScatterPiece& pc, const int32_t* column_map) {
        const int32_t p = pc.p;
        const int32_t dp = sn_columns(f, p);
        const int32_t hp = sn_rows(f, p);
        const int32_t blocks = sn_row_block_count(hp, w);
        // Panels shrink by W rows each: with hp = 10 and w = 4, panel 1 starts at 40 and panel 2
        // at 80 - 16 = 64.
        double* panel = f->factor_values + f->value_offsets[p] + sn_panel_offset(hp, w, pc.kc);
        // With blocks = 4, block 3 of panel 1 has slot 1 * 4 + 3 = 7, which indexes both the lock
        // and the counter.
        const int64_t slot = static_cast<int64_t>(pc.kc) * blocks + pc.rb;
        // The piece is subtracted and its target counted down in one hold
        // of the target's lock.
        HostLock* lock = c->block_locks[p][slot];
        lock_acquire(lock);
        // The row length is the panel's real width, smaller than w in a short last panel. The
        // offset fits 32 bits because sn_workspace_fits caps the buffer at INT32_MAX doubles.
        supernodal_extend_add(pc.contiguous ? 1 : 0, pc.triangular ? 1 : 0, pc.ncols, pc.nrows,
                              static_cast<int32_t>(pc.buffer_offset), sn_panel_width(dp, w, pc.kc),
                              pc.column_offset, ldb, column_map, pc.row_map, panel, buffer);
        // Only the decrement that reaches 0 sees true, so a block is handed on once, after its
        // last pending contribution.
        const bool ready = atomic_decrement_acq_rel(c->block_counters[p] + slot) == 0;
        lock_release(lock);
        if (ready) {
          // An off-diagonal block's count includes the factoring of its diagonal block, so at 0 it
          // can be solved at once.
          supernodal_hand_on(task, c,
                             pc.rb == pc.kc
                                 ? TaskRecord{kSupernodalFactorDiagonal, p, 0, 0, pc.kc, 0}
                                 : TaskRecord{kSupernodalSolveBlock, p, 0, pc.rb, pc.kc, 0});
        }
      });
}

}  // namespace rs
