// Numeric factorisation of a laid-out supernodal factor on host threads.
#pragma once

#include <cstdint>

#include "runtime/context.h"
#include "supernodal/supernodal_factor.h"

namespace rs {

// supernodal_factor_threaded: computes L with P A P' = L L' into the
// factor's panels from the lower triangle of the permuted matrix (the
// record's second matrix), on the factor's thread_count T threads, the
// calling thread included.
//
// Phases: first the run's global and idle locks are made (nothing runs
// yet, so a lock that cannot be made leaves nothing behind); then assembly
// (supernodal_assemble_range: the caller alone for T = 1, else T - 1 host
// threads or thread-team jobs over column ranges, every job written before
// the first starts); while it runs, the caller copies the initial counters
// into the working ones and resets the task pool over its current storage
// and capacity (a previous run may have grown it); after the join the
// initial tasks are cut into one share a thread and each thread's list is
// set to the first task of its share, or emptied for an empty share
// (supernodal_seed_initial_tasks), every context is filled, then the T - 1
// workers are started and the calling thread runs supernodal_worker_loop
// as the last one.
//   context: its allocator (handed to the task pool), strict flag and
//            optional thread team are read.
//   factor:  laid out as below; its panels receive L.
//   matrix:  its second matrix, the lower triangle of P A P', is read.
//
// Joins: with a team both of its waits must answer 0.  A failed wait sets
// the pool's error flag (the workers leave at their next task boundary) and
// waits once more; when that wait succeeds the run is closed (threaded -1),
// otherwise the factor stays threaded (1) with its run state kept in the
// factor, and teardown waits for the threads before releasing anything.
//
// The factor's structure, counts, initial tasks and run-time objects must be
// laid out as supernodal_factor.h states; the task pool needs a capacity of
// at least 1.  The factor can be refilled and factored again.
//
// Statuses: kStatusOk; kStatusOutOfRange for a task pool of capacity
// below 1 or workspaces that cannot be addressed (sn_workspace_fits;
// nothing is touched); kStatusCountMismatch when the initial counts or
// the initial tasks differ from those the structure implies, or an update
// target is missing from its supernode's row list (supernodal_counts_check,
// on the calling thread, before anything but the working counters is
// written); kStatusNoResources when a lock cannot be made
// (nothing was started; threaded -1) or when the run ended with the pool's
// error flag set (growth failed, a worker thread could not be started, or
// teardown stopped it); kStatusWaitFailed when a join failed (a failed
// assembly join skips the factorisation), or at once while a previous run
// whose threads could not be joined still holds its run locks
// (run_global_lock, run_idle_lock; a new layout holds null there);
// kStatusNotPositive or kStatusPivotOverflow of the lowest-numbered thread
// whose diagonal block failed (factored blocks keep their values, the rest
// is undefined); kStatusInterrupted when the calling thread's interrupt
// flag is set after the assembly, or at the end of a run stopped by the
// error flag.
// Workspace: the factor's per-thread workspaces.  Flops: those of L.
int32_t supernodal_factor_threaded(SolverContext* context, SupernodalFactor* factor,
                                   CscMatrixRecord* matrix);

}  // namespace rs
