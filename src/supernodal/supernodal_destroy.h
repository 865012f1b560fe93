// Teardown of a supernodal factor and its companion work record.
#pragma once

#include <cstdint>

#include "runtime/context.h"
#include "supernodal/supernodal_factor.h"

namespace rs {

// supernodal_factor_destroy: when the factor may still have threads alive
// (threaded = 1) and T > 1, stops them and waits for them: host threads
// are stopped as stop_mode says (0 raises the task pool's error flag, any
// other mode interrupts each of the T - 1 thread handles) and waited for
// through the calling thread's context, the jobs of a run on a thread team
// (run_team) are stopped by the error flag and waited for through the
// team.  A failed wait raises the error flag and waits once more; once the
// threads are joined their handles are closed.  Then closes the run's
// locks, the per-thread objects, the pool, block and thread locks, and
// frees through the context's allocator every array the factor owns
// (row_indices, factor_values, workspaces, the counter arrays, the
// block-lock arrays, initial_tasks, the symbolic arrays, thread_handles,
// the pool's storage and record, task_lists, thread_locks,
// worker_contexts) and the factor record.  When the threads cannot be
// joined even so, nothing they may touch is freed or closed: it stays with
// the allocator's pool.  The work record is freed with its work block.
// first_column, column_supernode, row_pointers and value_offsets belong to
// the caller and are not freed.
//   context: its allocator frees the blocks.
//   factor:  in, the factor or null; out, null.
//   work:    in, the companion record or null; out, null.
// Statuses: always kStatusOk.
int32_t supernodal_factor_destroy(SolverContext* context, SupernodalFactor** factor,
                                  SupernodalWorkRecord** work);

}  // namespace rs
