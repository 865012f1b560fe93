// Task scheduling of the supernodal factorisation: where a thread finds its
// next task, the loop every thread runs, and the hand-on of ready tasks.
//
// Tasks come, in this order, from the thread's own last-in first-out
// TaskList, the factor's list of initial tasks, the shared TaskPool (kinds 0
// to 3, lowest first), and the busiest other thread's list, whose older half
// is moved into the pool.  In a run of the driver each thread takes the
// initial tasks of its own share first (subtrees of its own, so that the
// threads work in different parts of the tree), then from the back of the
// fullest other share.
//
// Locks: each TaskList and each thread's share of the initial tasks under
// its thread lock, next_initial_task of tasks handed out as one sequence
// under the global lock, the pool under its own lock, and the idle lock
// admits one polling thread at a time.  Order: block lock, then a thread
// lock, then the pool lock; a thief holds the victim's thread lock while it
// takes the pool lock.  No thread holds two thread locks or two block
// locks.  Dependency counts are taken down by atomic subtractions with
// acquire and release order, with or without the block's lock.
#pragma once

#include <cstdint>

#include "supernodal/supernodal_factor.h"
#include "supernodal/supernodal_tuning.h"

namespace rs {

// supernodal_seed_initial_tasks: cuts the initial tasks into T shares,
// contiguous stretches of initial_tasks covering it (with fewer tasks than
// threads, one task each for the first threads; otherwise at least one
// each, cut where the work of the supernodes numbered below a stretch's
// end is closest above an equal part of the total work, so that with the
// list in ascending order, the leaves of a postordered tree, each thread
// starts on subtrees of about equal work).  Thread t's list receives the
// first task of share t and its task scratch the rest of it
// (sn_initial_share); next_initial_task counts the tasks handed out and
// run_initial_shares is set.  For the driver, once the assembly (whose row
// maps lie in the workspaces) has ended and before the workers start.
void supernodal_seed_initial_tasks(SupernodalFactor* factor);

// supernodal_task_next: fills *task with the next task of the context's
// thread, or sets its kind to kTaskNone when none is found (also once the pool's
// error flag is set).  A steal whose records cannot all be moved into the
// pool (the pool failed to grow; its error flag is then set) drops the rest
// and finds no task.
void supernodal_task_next(TaskRecord* task, SupernodalWorkerContext* context);

// supernodal_worker_loop: runs tasks and the chains they hand on until
// every supernode has started its last panel and no task is left, or the
// pool's error flag is set; while no task is found, polls under the idle
// lock.  Statuses: kStatusOk; kStatusNotPositive or kStatusPivotOverflow of a
// diagonal block that failed, after setting the pool's error flag and the
// context's initial_task_count to the negated status.
int32_t supernodal_worker_loop(SupernodalWorkerContext* context);

// Thread entry: the worker loop with the context as an untyped argument.
int32_t supernodal_worker_entry(void* context);

// Hands on a ready task: it becomes the running task's successor when the
// running record is empty (kind kTaskNone), otherwise it is pushed onto the own
// list (half the list spills into the pool when it holds kTaskListCapacity
// records).
void supernodal_hand_on(TaskRecord* task, SupernodalWorkerContext* context,
                        const TaskRecord& ready);

// supernodal_hand_on of ready[0 .. count-1] in order, the pushes under one
// hold of the own list's lock.
void supernodal_hand_on_many(TaskRecord* task, SupernodalWorkerContext* context,
                             const TaskRecord* ready, int32_t count);

// Tasks made ready together (the blocks a diagonal block releases, the
// pairs of a solved block), collected and handed on in order through
// supernodal_hand_on_many, kSupernodalHandOnBatch at a time.
class SupernodalHandOns {
 public:
  SupernodalHandOns(TaskRecord* task, SupernodalWorkerContext* context)
      : task_(task), context_(context) {}
  ~SupernodalHandOns() { flush(); }
  void add(const TaskRecord& ready) {
    if (count_ == kSupernodalHandOnBatch) flush();
    ready_[count_++] = ready;
  }
  void flush() {
    if (count_ > 0) supernodal_hand_on_many(task_, context_, ready_, count_);
    count_ = 0;
  }

 private:
  TaskRecord* task_;
  SupernodalWorkerContext* context_;
  int32_t count_ = 0;
  TaskRecord ready_[kSupernodalHandOnBatch];
};

}  // namespace rs
