// The four task kinds of the supernodal factorisation, on the blocks of
// one supernode s (notation of supernodal_factor.h: d columns, h rows,
// panel k of width w_k starting at P_k, B row blocks, lastCol = K-1,
// lastRow = B-1, m_i rows in row block i).
//
// Each task first marks its record empty (kind -1) and hands on the first
// task it makes ready as the record's successor; further ready tasks go to
// the thread's own list.  A block is written only under its lock.
//
// Flops are those of the BLAS calls named with each kind.
#pragma once

#include <cstdint>

#include "supernodal/supernodal_factor.h"

namespace rs {

// Kind 0, {0, s, -, -, k, -}: factors the diagonal block of panel k in
// place (the row-major lower triangle seen as a column-major upper one),
// after counting s in the finished counter when k is its last panel.  For
// a last panel narrower than W in a supernode with external rows it also
// solves the nrest = min(W - w_k, h - d) rows of its row block below the
// diagonal block, marks block (k, k) solved and hands on {3, s, -, k, k,
// k}.  Then counts down blocks (i, k), i > k; one reaching 0 is handed on
// as {1, s, 0, i, k, 0}.
// Workspace: the first nrest * w_k doubles of the thread's update buffer.
// Statuses: kStatusOk; kStatusNotPositive or kStatusPivotOverflow of the dense
// kernel, returned before anything is counted down.
// Flops: w_k^3/3 + nrest*w_k^2.
int32_t supernodal_task_factor_diagonal(TaskRecord* task, SupernodalWorkerContext* context);

// Kind 1, {1, s, -, i, k, -}: solves block (i, k) against the factored
// diagonal block, marks it solved under the diagonal block's lock and pairs
// it there with every solved block j of panel k: kind 2 for targets inside
// the supernode, kind 3 for blocks holding rows outside it.  Each pair is
// handed on by whichever of its two blocks is solved second.
// Workspace: the first m_i * w_k doubles of the thread's update buffer.
// Flops: m_i * w_k^2.
void supernodal_task_solve_block(TaskRecord* task, SupernodalWorkerContext* context);

// Kind 2, {2, s, -, a, k, b}, a >= b, k < b <= lastCol: subtracts panel k's
// contribution from block (a, b) in place under its lock, counts it down
// and, at 0, continues with {0, s, -, -, b, -} (a = b) or {1, s, -, a, b, -}.
// Flops: 2 * w_b * m_a * W (a > b).
void supernodal_task_update_inner(TaskRecord* task, SupernodalWorkerContext* context);

// Kind 3, {3, s, -, a, k, b}, a >= b: forms L_b L_a' over the rows of
// blocks a and b of panel k that lie outside the supernode in the thread's
// update buffer (one DSYRK, DGEMM or outer product) and extend-adds it into
// the ancestors (supernodal_task_scatter_update).
// Workspace: the thread's update buffer, m * n doubles for the product and
// m * w_k behind it for the direct product's copy when they fit.
// Flops: 2 * m * n * w_k.
void supernodal_task_update_ancestors(TaskRecord* task, SupernodalWorkerContext* context);

}  // namespace rs
