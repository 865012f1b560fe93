// Extend-add of update blocks into ancestor panels.
#include "supernodal/supernodal_extend_add.h"

#include "runtime/host_services.h"
#include "supernodal/supernodal_scheduler.h"
#include "supernodal/supernodal_tuning.h"

namespace rs {
namespace {

// target[c] -= source[c] for c < count, kSupernodalContiguousUnroll at a time.
inline void subtract_contiguous(double* __restrict target, const double* __restrict source,
                                int32_t count) {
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

void supernodal_extend_add(int32_t contiguous, int32_t triangular, int32_t ncols, int32_t nrows,
                           int32_t buffer_offset, int32_t row_length, int32_t column_offset,
                           int32_t ldb, const int32_t* column_map, const int32_t* row_map,
                           double* panel, const double* buffer) {
  int64_t offset = buffer_offset;
  if (triangular != 0) {
    for (int32_t a = 0; a < ncols; ++a) {
      const int32_t rho = contiguous != 0 ? column_offset + a : column_map[a];
      double* row = panel + static_cast<int64_t>(rho) * row_length;
      const double* source = buffer + offset + static_cast<int64_t>(a) * ldb;
      if (contiguous != 0) {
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
  const int32_t* rows = f->row_indices;
  const int32_t w = f->panel_width;
  // Fixed for the whole update: the buffer's leading dimension and whether
  // it is symmetric (first_a advances below).
  const int32_t ldb = static_cast<int32_t>(end_a - first_a);
  const bool symmetric = first_a == first_b;
  int32_t* column_map = c->row_map;

  while (first_a < end_a) {
    // Target supernode p and the panel holding the first column.
    const int32_t q = rows[first_a];
    const int32_t p = f->column_supernode[q];
    const int32_t p_first = f->first_column[p];
    const int32_t p_end = f->first_column[p + 1];
    const int32_t dp = p_end - p_first;
    const int32_t hp = sn_rows(f, p);
    const int32_t panels = sn_panel_count(dp, w);
    const int32_t blocks = sn_row_block_count(hp, w);
    const int64_t rp = f->row_pointers[p];
    const int64_t rp_end = f->row_pointers[p + 1];
    double* values = f->factor_values + f->value_offsets[p];
    int32_t* counters = c->block_counters[p];
    HostLock** locks = c->block_locks[p];
    int32_t kc = (q - p_first) / w;
    int64_t limit = static_cast<int64_t>(p_first) + static_cast<int64_t>(w) * (kc + 1);
    if (limit > p_end) limit = p_end;

    for (; kc < panels && first_a < end_a; ++kc) {
      // Column map: positions of the columns below limit in panel kc.
      const int64_t base = rp + static_cast<int64_t>(kc) * w;
      int64_t pos = base;
      int32_t ncols = 0;
      for (int64_t x = first_a; x < end_a && rows[x] < limit; ++x) {
        while (rows[pos] < rows[x]) ++pos;
        column_map[x - first_a] = static_cast<int32_t>(pos - base);
        ++pos;
        ++ncols;
      }
      if (ncols == 0) {
        limit += w;
        if (limit > p_end) limit = p_end;
        continue;
      }
      const int32_t contiguous = column_map[ncols - 1] - column_map[0] == ncols - 1 ? 1 : 0;
      const int32_t column_offset = column_map[0];
      const int32_t wkc = sn_panel_width(dp, w, kc);
      double* panel = values + sn_panel_offset(hp, w, kc);
      int32_t* row_map = column_map + ncols;
      int64_t y0 = symmetric ? first_a + ncols : first_b;

      for (int32_t rb = kc; rb < blocks; ++rb) {
        int64_t e = rp + static_cast<int64_t>(w) * (rb + 1);
        if (e > rp_end) e = rp_end;
        int32_t nrows = 0;
        for (int64_t y = y0; y < end_b; ++y) {
          while (pos < e && rows[pos] < rows[y]) ++pos;
          if (pos == e) break;
          row_map[y - y0] = static_cast<int32_t>(pos - base);
          ++pos;
          ++nrows;
        }
        const bool triangular = symmetric && rb == kc;
        if (nrows == 0 && !triangular) continue;
        const int64_t offset = triangular ? static_cast<int64_t>(ldb) * (first_a - first_b)
                                          : static_cast<int64_t>(ldb) * (y0 - first_b);
        const int64_t slot = static_cast<int64_t>(kc) * blocks + rb;
        supernodal_extend_add_locked(contiguous, triangular ? 1 : 0, ncols, nrows,
                                     static_cast<int32_t>(offset), wkc, column_offset, ldb,
                                     column_map, row_map, panel, buffer, &locks[slot]);
        lock_acquire(locks[slot]);
        const bool ready = atomic_decrement_relaxed(counters + slot) == 0;
        lock_release(locks[slot]);
        if (ready) {
          supernodal_hand_on(task, c,
                             rb == kc ? TaskRecord{kSupernodalFactorDiagonal, p, 0, 0, kc, 0}
                                      : TaskRecord{kSupernodalSolveBlock, p, 0, rb, kc, 0});
        }
        if (y0 + nrows >= end_b) break;
        y0 += nrows;
      }
      first_a += ncols;
      buffer += ncols;
      limit += w;
      if (limit > p_end) limit = p_end;
    }
  }
}

}  // namespace rs
