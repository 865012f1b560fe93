// Task lists, the task pool, and the pop and steal steps of the threaded
// factorisations' next-task searches.
#include "runtime/task_pool.h"

#include <cstring>

#include "common/status.h"
#include "runtime/host_services.h"

namespace rs {
namespace {

// The split between records and links depends on capacity: with 1000 slots the links begin at byte
// 24000 of the block. A links pointer therefore goes stale whenever the block moves or the
// capacity changes.
inline int32_t* links_of(void* storage, int32_t capacity) {
  return reinterpret_cast<int32_t*>(static_cast<TaskRecord*>(storage) + capacity);
}

// Doubles the pool's capacity.  The links lie just behind the records, so
// after the block has grown the old links are moved behind the doubled
// record area and the new slots are chained into the free list.  On failure
// error becomes 1, the status kStatusNoResources, and the pool keeps its
// old block.
int32_t task_pool_grow(TaskPool* pool) {
  const int32_t f = pool->capacity;
  // The upper bound keeps 2 * f within int32, and a pool of capacity 0 is refused because doubling
  // it would add no slot.
  if (f < 1 || f > INT32_MAX / 2) {
    task_pool_set_failed(pool);
    return kStatusNoResources;
  }
  const int64_t bytes = 2 * static_cast<int64_t>(f) * kTaskPoolSlotBytes;
  void* grown = pool_reallocate(pool->allocator, pool->storage, bytes);
  if (grown == nullptr) {
    task_pool_set_failed(pool);
    return kStatusNoResources;
  }
  int32_t* old_links = links_of(grown, f);
  int32_t* new_links = links_of(grown, 2 * f);
  // The old links occupy bytes that now belong to new records: with f = 1000 they sit at bytes
  // 24000 to 27999, inside slots 1000 to 1166. They must be moved before any new slot is filled.
  std::memmove(new_links, old_links, static_cast<size_t>(f) * sizeof(int32_t));
  for (int32_t k = 0; k < f - 1; ++k) new_links[f + k] = f + k + 1;
  new_links[2 * f - 1] = -1;
  pool->storage = static_cast<TaskRecord*>(grown);
  pool->links = new_links;
  // Overwriting the free head loses nothing, because growth is only entered when the free list is
  // empty.
  pool->free_head = f;
  pool->capacity = 2 * f;
  return kStatusOk;
}

}  // namespace

void task_pool_init(TaskPool* pool, void* storage, int32_t capacity, HostLock* lock,
                    HostPool* allocator) {
  pool->storage = static_cast<TaskRecord*>(storage);
  pool->links = links_of(storage, capacity);
  pool->lock = lock;
  for (int32_t k = 0; k < kTaskPoolKinds; ++k) atomic_store_relaxed(&pool->heads[k], -1);
  for (int32_t s = 0; s + 1 < capacity; ++s) pool->links[s] = s + 1;
  if (capacity > 0) pool->links[capacity - 1] = -1;
  pool->free_head = capacity > 0 ? 0 : -1;
  pool->capacity = capacity;
  atomic_store_relaxed(&pool->error, 0);
  pool->allocator = allocator;
}

// record.kind indexes heads unchecked, so it must lie in 0 .. kTaskPoolKinds - 1; kTaskNone must
// not be pushed.
int32_t task_pool_push(TaskPool* pool, const TaskRecord& record) {
  if (pool->free_head == -1 && task_pool_grow(pool) != kStatusOk) return kStatusNoResources;
  const int32_t s = pool->free_head;
  pool->free_head = pool->links[s];
  pool->storage[s] = record;
  // A slot is in either the free list or one kind list, so a single link serves both. The free
  // head has to be advanced before this line overwrites the link.
  pool->links[s] = pool->heads[record.kind];
  atomic_store_relaxed(&pool->heads[record.kind], s);
  return kStatusOk;
}

bool task_pool_pop(TaskPool* pool, int32_t kinds, TaskRecord* out) {
  for (int32_t k = 0; k < kinds; ++k) {
    const int32_t s = pool->heads[k];
    if (s == -1) continue;
    *out = pool->storage[s];
    // The head takes the slot's successor first, since the next line reuses that link for the free
    // list.
    atomic_store_relaxed(&pool->heads[k], pool->links[s]);
    pool->links[s] = pool->free_head;
    pool->free_head = s;
    return true;
  }
  return false;
}

// One forward pass suffices because each source index h + k is still unwritten when read. With c =
// 5, h is 2: r0 and r1 go to scratch, r2 and r3 move to the front, the odd r4 follows at index 2,
// and the count becomes 3.
int32_t task_list_take_oldest_half(TaskList* list, TaskRecord* scratch) {
  TaskRecord* records = list->records;
  const int32_t c = task_list_count(list);
  const int32_t h = c / 2;
  for (int32_t k = 0; k < h; ++k) {
    scratch[k] = records[k];
    records[k] = records[h + k];
  }
  if (c % 2 != 0) records[h] = records[2 * h];
  task_list_set_count(list, c - h);
  return h;
}

// The list is shortened before anything is pushed, so even a failed spill leaves room in it: a
// full list of 100 drops to 50.
int32_t task_list_spill(TaskList* list, TaskPool* pool, TaskRecord* scratch) {
  const int32_t h = task_list_take_oldest_half(list, scratch);
  lock_acquire(pool->lock);
  for (int32_t k = 0; k < h; ++k) {
    if (task_pool_push(pool, scratch[k]) != kStatusOk) {
      lock_release(pool->lock);
      return kStatusNoResources;
    }
  }
  lock_release(pool->lock);
  return kStatusOk;
}

int32_t task_list_push(TaskList* list, const TaskRecord& record, HostLock* owner_lock,
                       TaskPool* pool, TaskRecord* scratch) {
  return task_list_push_many(list, &record, 1, owner_lock, pool, scratch);
}

int32_t task_list_push_many(TaskList* list, const TaskRecord* records, int32_t count,
                            HostLock* owner_lock, TaskPool* pool, TaskRecord* scratch) {
  lock_acquire(owner_lock);
  int32_t status = kStatusOk;
  // A failed spill does not end the loop, and a later success does not clear the status. Pushing
  // 60 records onto a full list spills 50 twice and ends with 60 in the list.
  for (int32_t k = 0; k < count; ++k) {
    if (task_list_count(list) >= kTaskListCapacity &&
        task_list_spill(list, pool, scratch) != kStatusOk) {
      status = kStatusNoResources;
    }
    const int32_t c = task_list_count(list);
    list->records[c] = records[k];
    task_list_set_count(list, c + 1);
  }
  lock_release(owner_lock);
  return status;
}

bool task_list_pop(TaskList* list, HostLock* lock, TaskRecord* out) {
  lock_acquire(lock);
  const int32_t c = task_list_count(list);
  if (c > 0) {
    *out = list->records[c - 1];
    task_list_set_count(list, c - 1);
  }
  lock_release(lock);
  return c > 0;
}

bool task_pool_take(TaskPool* pool, int32_t kinds, TaskRecord* out) {
  lock_acquire(pool->lock);
  const bool taken = task_pool_pop(pool, kinds, out);
  lock_release(pool->lock);
  return taken;
}

bool task_pool_looks_empty(const TaskPool* pool, int32_t kinds) {
  for (int32_t k = 0; k < kinds; ++k) {
    if (atomic_load_relaxed(&pool->heads[k]) != -1) return false;
  }
  return true;
}

void task_steal_half(const TaskQueues& q, int32_t kinds, TaskStealRule rule, TaskRecord* out) {
  // Set first, so that each early return below reports no task unless it fills out itself.
  out->kind = kTaskNone;
  int32_t victim = -1;
  int32_t most = 0;
  for (int32_t u = 0; u < q.thread_count; ++u) {
    if (u == q.thread_index) continue;
    const int32_t count = task_list_count(&q.lists[u]);
    if (count > most) {
      most = count;
      victim = u;
    }
  }
  // A lone record cannot be stolen, as floor(1/2) is 0.
  if (victim < 0 || most < 2) return;

  TaskList* list = &q.lists[victim];
  HostLock* victim_lock = q.locks[victim];
  lock_acquire(victim_lock);
  // The count is read again because the owner or another thief may have shrunk the list since the
  // unlocked scan.
  if (task_list_count(list) < 2) {
    lock_release(victim_lock);
    return;
  }
  const int32_t h = task_list_take_oldest_half(list, q.scratch);
  const bool hold = rule == TaskStealRule::kHoldVictim;
  // From here until the pushes, the stolen records exist only in this thread's scratch, so other
  // threads find them in neither the list nor the pool.
  if (!hold) lock_release(victim_lock);

  TaskPool* pool = q.pool;
  lock_acquire(pool->lock);
  for (int32_t k = 0; k < h; ++k) {
    if (task_pool_push(pool, q.scratch[k]) != kStatusOk) {
      // Records 0 .. k-1 are already in the pool and stay there; only record k is handed back.
      if (!hold) *out = q.scratch[k];
      lock_release(pool->lock);
      if (hold) lock_release(victim_lock);
      return;
    }
  }
  if (hold) {
    // The records are in the pool: the victim's lock goes first, and the
    // pool is asked again under a lock of its own.
    lock_release(pool->lock);
    lock_release(victim_lock);
    lock_acquire(pool->lock);
  }
  // The record popped need not be a stolen one: a lower kind already in the pool wins. Under
  // kHoldVictim other threads may also have emptied the pool while its lock was free.
  if (!task_pool_pop(pool, kinds, out)) out->kind = kTaskNone;
  lock_release(pool->lock);
}

}  // namespace rs
