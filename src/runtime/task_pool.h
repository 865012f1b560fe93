// Task scheduling shared by the threaded factorisations: the task record,
// the per-thread bounded task list, the shared growable task pool, and the
// routines that move tasks between them (push with spill, pop of the own
// list, pool pop by kind, steal of half the busiest other list).
//
// A task is a kind and five integers whose meaning belongs to the
// factorisation using it (the dense blocked factorisation uses three kinds,
// the sparse supernodal one four).  Each thread owns a last-in first-out
// TaskList of at most kTaskListCapacity records, guarded by that thread's
// HostLock; what does not fit goes into the TaskPool, which keeps one
// last-in first-out list per kind and a free list, all threaded through one
// block of slots that doubles when it runs full.
//
// Lock order wherever these routines run: a block lock or the idle lock,
// then a thread's list lock, then the pool lock.
#pragma once

#include <cstddef>
#include <cstdint>

#include "runtime/atomics.h"
#include "rynsolve.h"

namespace rs {

// One task: kind 0..3, or -1 for no task, and five parameters.
struct TaskRecord {
  int32_t kind;
  int32_t p1;
  int32_t p2;
  int32_t p3;
  int32_t p4;
  int32_t p5;
};
static_assert(sizeof(TaskRecord) == 24);
static_assert(offsetof(TaskRecord, kind) == 0 && offsetof(TaskRecord, p1) == 4 &&
              offsetof(TaskRecord, p2) == 8 && offsetof(TaskRecord, p3) == 12 &&
              offsetof(TaskRecord, p4) == 16 && offsetof(TaskRecord, p5) == 20);

inline constexpr int32_t kTaskNone = -1;
inline constexpr int32_t kTaskListCapacity = 100;
inline constexpr int32_t kTaskPoolKinds = 4;

// A thread's own list: records[0] the oldest, records[count - 1] the newest.
// count is changed only under the owner's lock but read without it by
// thieves as a hint, so every access goes through the atomic helpers below.
struct TaskList {
  int32_t count;
  TaskRecord records[kTaskListCapacity];
};
static_assert(sizeof(TaskList) == 2404);
static_assert(offsetof(TaskList, records) == 4);

inline int32_t task_list_count(const TaskList* list) { return atomic_load_relaxed(&list->count); }
inline void task_list_set_count(TaskList* list, int32_t count) {
  atomic_store_relaxed(&list->count, count);
}

// The shared pool.  storage holds capacity records followed by capacity
// int32 links (links points into the same block); every field is accessed
// under lock, except error, which workers also read without it, and the
// kind heads, which task_pool_looks_empty reads without it (they are
// stored with atomic accesses).
struct TaskPool {
  TaskRecord* storage;
  int32_t* links;
  HostLock* lock;
  int32_t heads[kTaskPoolKinds];
  int32_t free_head;
  int32_t capacity;
  int32_t error;
  HostPool* allocator;
};
static_assert(offsetof(TaskPool, storage) == 0 && offsetof(TaskPool, links) == 8 &&
              offsetof(TaskPool, lock) == 16 && offsetof(TaskPool, heads) == 24 &&
              offsetof(TaskPool, free_head) == 40 && offsetof(TaskPool, capacity) == 44 &&
              offsetof(TaskPool, error) == 48 && offsetof(TaskPool, allocator) == 56);
static_assert(sizeof(TaskPool) == 64);

// Bytes of one pool slot (a record and its link) and the initial pool.
inline constexpr int64_t kTaskPoolSlotBytes =
    static_cast<int64_t>(sizeof(TaskRecord)) + static_cast<int64_t>(sizeof(int32_t));
inline constexpr int32_t kTaskPoolInitialSlots = 1000;
inline constexpr int64_t kTaskPoolInitialBytes = kTaskPoolInitialSlots * kTaskPoolSlotBytes;
static_assert(kTaskPoolSlotBytes == 28 && kTaskPoolInitialBytes == 28000);

// True once the pool failed to grow (records were dropped).
inline bool task_pool_failed(const TaskPool* pool) {
  return __atomic_load_n(&pool->error, __ATOMIC_ACQUIRE) != 0;
}

// Marks the pool failed (error 1), seen by task_pool_failed.
inline void task_pool_set_failed(TaskPool* pool) {
  __atomic_store_n(&pool->error, 1, __ATOMIC_RELEASE);
}

// task_pool_init: sets up an empty pool: every slot free and chained in
// order, all kind lists empty, error 0.  Takes no lock.
//   storage:   capacity slots of kTaskPoolSlotBytes, from allocator.
//   lock:      the pool's lock.
//   allocator: grows the storage (reallocate).
void task_pool_init(TaskPool* pool, void* storage, int32_t capacity, HostLock* lock,
                    HostPool* allocator);

// Pushes record onto the list of its kind; the caller holds the pool lock.
// Grows the pool (capacity doubled through the allocator's reallocate) when
// no slot is free.
// Statuses: kStatusOk; kStatusNoResources when growth failed (error is then
// 1 and the pool keeps its block and contents).
int32_t task_pool_push(TaskPool* pool, const TaskRecord& record);

// Pops the newest record of the lowest non-empty kind among 0 .. kinds-1
// into *out; the caller holds the pool lock.  False when all are empty.
bool task_pool_pop(TaskPool* pool, int32_t kinds, TaskRecord* out);

// task_list_spill: moves the floor(count/2) oldest records of list into the
// pool (under the pool lock), keeping the newer ones in order at the front.
// Called by the owner while it holds its own list lock.
//   scratch: kTaskListCapacity / 2 records at least, carrying the moved ones.
// Statuses: kStatusOk; kStatusNoResources when the pool could not grow
// (error is then 1 and the records not yet pushed are dropped).
int32_t task_list_spill(TaskList* list, TaskPool* pool, TaskRecord* scratch);

// task_list_take_oldest_half: takes the h = floor(c/2) oldest of the list's
// c records into scratch and moves the c - h newest to the front, in order.
// Returns h.  The caller holds the list's lock.
//   scratch: room for h records.
int32_t task_list_take_oldest_half(TaskList* list, TaskRecord* scratch);

// task_list_push: takes owner_lock, spills (task_list_spill) when the list
// holds kTaskListCapacity records, appends record, releases the lock.
//   pool, scratch: as task_list_spill takes them.
// Statuses: kStatusOk; kStatusNoResources of a spill that could not grow
// the pool (the record is appended all the same).
int32_t task_list_push(TaskList* list, const TaskRecord& record, HostLock* owner_lock,
                       TaskPool* pool, TaskRecord* scratch);

// Under lock, moves the newest record of list into *out.  False (and *out
// untouched) when the list is empty.
bool task_list_pop(TaskList* list, HostLock* lock, TaskRecord* out);

// Under the pool lock, task_pool_pop over kinds 0 .. kinds-1.
bool task_pool_take(TaskPool* pool, int32_t kinds, TaskRecord* out);

// True when the lists of kinds 0 .. kinds-1 all looked empty, read
// without the pool lock: a hint that spares a search the lock (a record
// pushed meanwhile is found at the next search; the decision that matters
// is taken under the lock).
bool task_pool_looks_empty(const TaskPool* pool, int32_t kinds);

// task_list_push_many: task_list_push of records[0 .. count-1], in order,
// under one hold of owner_lock (each record that finds the list full
// spills half of it first).
// Statuses: kStatusOk; kStatusNoResources of a spill that could not grow
// the pool (every record is appended all the same).
int32_t task_list_push_many(TaskList* list, const TaskRecord* records, int32_t count,
                            HostLock* owner_lock, TaskPool* pool, TaskRecord* scratch);

// The lists, their locks and the pool of one run, seen from one thread.
struct TaskQueues {
  int32_t thread_index;  // t, the calling worker
  int32_t thread_count;  // T
  TaskList* lists;       // T lists
  HostLock** locks;      // T list locks
  TaskPool* pool;
  TaskRecord* scratch;  // this thread's kTaskListCapacity records
};

// How a steal moves the victim's records into the pool, and what a pool
// that cannot grow leaves in hand.
enum class TaskStealRule {
  // The victim's lock is released before the pool lock is taken; when the
  // pool cannot grow, the record that did not fit is returned and the rest
  // are dropped.
  kReleaseVictim,
  // The victim's lock is held until its records are in the pool; when the
  // pool cannot grow, every record not yet pushed is dropped and none is
  // returned.
  kHoldVictim,
};

// task_steal_half: the steal step of a next-task search.  The victim is the
// other thread whose list count, read without its lock as a hint, is
// strictly the largest (the lowest index on a tie); a victim with fewer
// than two records is never robbed.  Under the victim's lock its
// floor(c/2) oldest records move through the thief's scratch into the pool
// (the victim keeps its newer ones, in order), then the pool is popped by
// kind priority.
//   queues: the run's lists, locks, pool and the thief's scratch.
//   kinds:  the pool kinds served by the pop (0 .. kinds-1).
//   rule:   the locking and the growth-failure rule above.
//   out:    the record taken; kind kTaskNone when none.
void task_steal_half(const TaskQueues& queues, int32_t kinds, TaskStealRule rule, TaskRecord* out);

}  // namespace rs
