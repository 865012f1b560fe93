// Extend-add of an update block into the panels of ancestor supernodes.
#pragma once

#include <cstdint>

#include "supernodal/supernodal_factor.h"

namespace rs {

// supernodal_task_scatter_update: subtracts the update in buffer from the
// panels of the supernodes it belongs to and counts down each target block.
// buffer is m by n column-major with m = end_a - first_a; its entry (x, y)
// belongs to target column row_indices[first_a + x] and target row
// row_indices[first_b + y].  With first_a = first_b the update is symmetric
// and only entries with x <= y are read.  The update is split at target
// supernode, column panel and row block boundaries; each piece is
// subtracted from its block (supernodal_extend_add) and the block counted
// down in one hold of the block's lock (at 0 handed on as {0, p, 0, -, kc,
// 0} for a diagonal block, {1, p, 0, rb, kc, 0} otherwise).  A symmetric
// piece always counts down its column panel's diagonal block, even with no
// row below it.  Every target column and row must lie in the row list of
// the supernode owning it.
//   task:    the running task's record; a block made ready becomes its
//            successor when it is empty, else goes onto the own list.
//   context: the thread's context.
//   first_a, end_a, first_b, end_b: the stretches of row_indices above.
//   buffer:  the update; read only.
// Workspace: the thread's row map (column map, then row map, at most 2W
// entries).
void supernodal_task_scatter_update(TaskRecord* task, SupernodalWorkerContext* context,
                                    int64_t first_a, int64_t end_a, int64_t first_b, int64_t end_b,
                                    const double* buffer);

// supernodal_extend_add_locked: under *lock, T(rho, c) -= update for the
// panel T(rho, c) = panel[rho*row_length + c].  The target column of buffer
// column c is column_offset + c (contiguous) or column_map[c].  With
// triangular set, first the lower triangle of the ncols by ncols diagonal
// piece: T(tc(a), tc(b)) -= buffer[buffer_offset + a*ldb + b], b <= a, and
// buffer_offset advances by ncols*ldb; then for r < nrows, c < ncols:
// T(row_map[r], tc(c)) -= buffer[buffer_offset + r*ldb + c].
//   contiguous, triangular: flags (non-zero for set).
//   ncols, nrows:           the piece's columns and rows below its triangle.
//   buffer_offset, ldb:     the piece's first value and the buffer's leading
//                           dimension.
//   row_length:             the panel's width.
//   column_offset, column_map, row_map: the target columns and rows.
//   panel:                  the target panel; buffer: read only.
//   lock:                   the target block's lock.
void supernodal_extend_add_locked(int32_t contiguous, int32_t triangular, int32_t ncols,
                                  int32_t nrows, int32_t buffer_offset, int32_t row_length,
                                  int32_t column_offset, int32_t ldb, const int32_t* column_map,
                                  const int32_t* row_map, double* panel, const double* buffer,
                                  HostLock** lock);

// supernodal_extend_add: the same subtraction without the lock.
void supernodal_extend_add(int32_t contiguous, int32_t triangular, int32_t ncols, int32_t nrows,
                           int32_t buffer_offset, int32_t row_length, int32_t column_offset,
                           int32_t ldb, const int32_t* column_map, const int32_t* row_map,
                           double* panel, const double* buffer);

}  // namespace rs
