// The process-wide binding of the host's HostServices and thin typed calls
// into the host's tables.
//
// The slot is written by the exports zoextent/zoextver and read by every
// service call, on the calling thread and on worker threads alike, so it is
// an atomic pointer.  Every helper here tolerates an unbound slot by
// failing cleanly (null results), never by calling through a null table.
#pragma once

#include <atomic>
#include <cstdint>

#include "rynsolve.h"

namespace rs {

HostServices* services_bound();
void services_bind(HostServices* services);

// --- pools ----------------------------------------------------------------
// Allocation through a HostPool.  A negative or null-pool request fails.
void* pool_allocate(HostPool* pool, int64_t bytes, bool zero_fill);
void pool_free(HostPool* pool, void* block);
void* pool_reallocate(HostPool* pool, void* block, int64_t bytes);
void pool_destroy(HostPool* pool);
HostPool* make_pool(void* parent, const char* name);

// Typed array allocation from a pool: count elements of T (count >= 0),
// with the byte count formed in 64 bits.
template <typename T>
T* pool_allocate_array(HostPool* pool, int64_t count, bool zero_fill = false) {
  if (count < 0 || count > INT64_MAX / static_cast<int64_t>(sizeof(T))) return nullptr;
  return static_cast<T*>(pool_allocate(pool, count * static_cast<int64_t>(sizeof(T)), zero_fill));
}

// --- locks ----------------------------------------------------------------
HostLock* make_lock();  // null on failure or when nothing is bound
inline void lock_acquire(HostLock* lock) { lock->acquire(lock, 1, 1); }
inline void lock_release(HostLock* lock) { lock->release(lock); }
inline void lock_close(HostLock* lock) {
  if (lock != nullptr) lock->close(lock);
}

// --- threads --------------------------------------------------------------
HostThreadObject* make_thread_object();
HostThreadContext* start_thread(const ThreadStartRecord* record);
HostThreadContext* current_thread();

// The interrupt flag is data that other threads raise while we poll it.
inline int32_t interrupt_flag(const HostThreadContext* context) {
  return __atomic_load_n(&context->interrupt_flag, __ATOMIC_ACQUIRE);
}
inline bool interrupt_requested(const HostThreadContext* context) {
  return context != nullptr && interrupt_flag(context) == 1;
}
inline void thread_interrupt(HostThreadContext* object, int32_t mode) {
  object->interrupt(object, mode, nullptr);
}
inline uint32_t thread_wait(HostThreadContext* context, ThreadWaitSet* set) {
  return static_cast<uint32_t>(context->wait(context, set));
}

// --- settings and log -----------------------------------------------------
// Reads an integer host setting; true with *value set when it exists and was
// read, false otherwise (the caller keeps its default).
bool setting_read_int(const char16_t* name, int64_t length, int64_t* value);
void* open_log(const char16_t* name, int64_t length);

}  // namespace rs
