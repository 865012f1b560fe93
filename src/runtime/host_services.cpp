// Binding slot and host service calls.
#include "runtime/host_services.h"

namespace rs {
namespace {

// Empty name handed to every unnamed host object.
constexpr char kEmptyName[] = "";

// All-zero parameter block; the largest one the host is given is 32 bytes.
alignas(16) constexpr unsigned char kZeroParams[32] = {};

// Null until services_bind runs. The release store paired with the acquire load lets a thread that
// sees the pointer also see what the binding thread wrote to the table beforehand.
std::atomic<HostServices*> g_services{nullptr};

}  // namespace

HostServices* services_bound() { return g_services.load(std::memory_order_acquire); }

void services_bind(HostServices* services) {
  g_services.store(services, std::memory_order_release);
}

void* pool_allocate(HostPool* pool, int64_t bytes, bool zero_fill) {
  if (pool == nullptr || bytes < 0) return nullptr;
  return pool->allocate(pool, bytes, zero_fill ? RYNSOLVE_ALLOC_ZERO : 0u);
}

void pool_free(HostPool* pool, void* block) {
  if (pool != nullptr && block != nullptr) pool->free(pool, block);
}

// When the arguments are rejected the host is not called, so block is untouched and still the
// caller's to free. A null block is passed on to the host, unlike in pool_free.
void* pool_reallocate(HostPool* pool, void* block, int64_t bytes) {
  if (pool == nullptr || bytes < 0) return nullptr;
  return pool->reallocate(pool, block, bytes, 0u);
}

void pool_destroy(HostPool* pool) {
  if (pool != nullptr) pool->destroy(pool);
}

HostPool* make_pool(void* parent, const char* name) {
  // The slot is read once into a local, so the null test and the call use the same table even if
  // another thread rebinds in between.
  HostServices* s = services_bound();
  if (s == nullptr) return nullptr;
  return s->make_pool(s, kZeroParams, parent, name);
}

HostLock* make_lock() {
  HostServices* s = services_bound();
  if (s == nullptr) return nullptr;
  return s->make_lock(s, kZeroParams, nullptr, kEmptyName);
}

HostThreadObject* make_thread_object() {
  HostServices* s = services_bound();
  if (s == nullptr) return nullptr;
  return s->make_thread_object(s, kZeroParams, nullptr, kEmptyName);
}

HostThreadContext* start_thread(const ThreadStartRecord* record) {
  HostServices* s = services_bound();
  if (s == nullptr) return nullptr;
  return s->start_thread(s, record, nullptr, kEmptyName);
}

HostThreadContext* current_thread() {
  HostServices* s = services_bound();
  if (s == nullptr) return nullptr;
  return s->current_thread(s);
}

bool setting_read_int(const char16_t* name, int64_t length, int64_t* value) {
  HostServices* s = services_bound();
  if (s == nullptr) return false;
  // Only the low byte of the result counts as the answer; a value such as 0x100 is taken as "does
  // not exist".
  if ((s->setting_exists(s, name, length) & 0xff) == 0) return false;
  int64_t v = 1;
  int64_t size = 8;
  // The host writes into a local, and zero means success, so *value stays untouched on each
  // failing path. size gives the 8 bytes of v.
  if (s->read_setting(s, name, length, 3, &v, &size) != 0) return false;
  *value = v;
  return true;
}

void* open_log(const char16_t* name, int64_t length) {
  HostServices* s = services_bound();
  // The log table is a separate pointer inside the services, so it needs its own null test.
  if (s == nullptr || s->log_table == nullptr) return nullptr;
  return s->log_table->open_log(s->log_table, name, length);
}

}  // namespace rs
