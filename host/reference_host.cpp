// Reference host implementation.
#include "reference_host.h"

#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <unordered_map>

namespace rshost {

// Implements the host's services table on malloc, std::mutex and std::thread, while counting what
// the library holds and failing chosen calls on request. The library calls the static functions of
// HostImpl through the slots that the constructor fills, and each one finds its ReferenceHost from
// the record it was given. The host's mutex_ guards its lists, counters and settings, each pool
// has a mutex for its own blocks, and thread_mutex_ with thread_cv_ covers thread completion.
// Where mutex_ and a pool's mutex are held together, mutex_ is taken first. Contexts and logs live
// until the host is destroyed, which joins the remaining threads before it frees pools.
struct ThreadCtx;

namespace {

// Atomic, so hosts constructed on different threads still get distinct serials. It starts at 1, so
// the 0 of a default TlsBinding matches no host.
std::atomic<uint64_t> g_host_serial{1};

struct Pool {
  HostPool hdr;  // first: the library sees only this
  ReferenceHost* host;
  std::mutex mutex;
  // Maps each live block to the size the caller asked for, which may be less than what malloc was
  // given (a request for 0 bytes is recorded as 0). bytes is the sum of these sizes.
  std::unordered_map<void*, int64_t> blocks;
  int64_t bytes = 0;
  std::string name;
};

struct Lock {
  HostLock hdr;
  ReferenceHost* host;
  std::mutex mutex;
};

// The header comes first, so a HostThreadObject* casts straight to this type. thread stays null
// until start_thread links it, and context_wait passes over objects that are still unlinked.
struct ThreadObject {
  HostThreadObject hdr;
  ReferenceHost* host;
  int releases = 0;
  // The thread started with this object (guarded by the host's mutex).  A
  // wait set lists per-thread objects, and this is how they lead to their
  // threads: objects are made and closed for every run, so an address may
  // come back for a later run and must never lead to an earlier thread.
  ThreadCtx* thread = nullptr;
};

struct Log {
  int32_t tag;
};

}  // namespace

// Per-thread context: the calling thread's own, or a started thread's.
struct ThreadCtx {
  HostThreadContext hdr;  // first
  ReferenceHost* host;
  bool started = false;
  std::thread thread;
  bool done = false;    // guarded by HostImpl::thread_mutex
  bool joined = false;  // guarded by HostImpl::thread_mutex
  bool closed = false;
  HostThreadObject* thread_object = nullptr;
};

namespace {
// The calling thread's context for each host it has asked (by host serial;
// serials are never reused, so entries of destroyed hosts are never matched).
struct TlsBinding {
  uint64_t serial = 0;
  ThreadCtx* ctx = nullptr;
};
// A vector because one thread may talk to several hosts, with one entry for each. It needs no
// lock, since only its own thread reaches it.
thread_local std::vector<TlsBinding> tls_bindings;

ThreadCtx* tls_find(uint64_t serial) {
  for (const TlsBinding& b : tls_bindings) {
    if (b.serial == serial) return b.ctx;
  }
  return nullptr;
}
// Drops the entry from the calling thread's list only. Other threads keep theirs until they exit.
void tls_forget(uint64_t serial) {
  for (auto it = tls_bindings.begin(); it != tls_bindings.end(); ++it) {
    if (it->serial == serial) {
      tls_bindings.erase(it);
      return;
    }
  }
}
}  // namespace

// A friend of ReferenceHost, so that plain static functions, which fit the C slots, can reach its
// private state.
struct HostImpl {
  // The cast holds only while services is the first member of Table; open_log, whose record lies
  // further in, has to subtract an offset instead.
  static ReferenceHost* host_of(HostServices* s) {
    return reinterpret_cast<ReferenceHost::Table*>(s)->host;
  }
  static std::mutex& thread_mutex(ReferenceHost* h);
  static std::condition_variable& thread_cv(ReferenceHost* h);

  // --- pools ---
  static void pool_destroy(HostPool* p) {
    auto* pool = reinterpret_cast<Pool*>(p);
    ReferenceHost* h = pool->host;
    {
      // This scope ends before mutex_ is taken below. live_blocks and live_bytes lock mutex_ and
      // then the pool, so holding the pool's mutex while waiting for mutex_ could deadlock with
      // them.
      std::lock_guard<std::mutex> g(pool->mutex);
      for (auto& kv : pool->blocks) std::free(kv.first);
      pool->blocks.clear();
    }
    {
      std::lock_guard<std::mutex> g(h->mutex_);
      for (auto it = h->pools_.begin(); it != h->pools_.end(); ++it) {
        if (*it == pool) {
          h->pools_.erase(it);
          break;
        }
      }
      --h->live_pools_;
    }
    delete pool;
  }
  static void* pool_allocate(HostPool* p, int64_t size, uint32_t flags) {
    auto* pool = reinterpret_cast<Pool*>(p);
    // should_fail locks mutex_, so it must run before the pool's mutex is taken. A call refused
    // for a negative size has already been counted.
    if (pool->host->should_fail(Service::kAllocate)) return nullptr;
    if (size < 0) return nullptr;
    // malloc(0) may return null, which the caller would read as a failure, so a request for 0
    // bytes gets 1. The accounting below keeps the requested size: live_blocks grows by 1 and
    // live_bytes by 0.
    size_t bytes = size == 0 ? 1 : static_cast<size_t>(size);
    void* block = (flags & RYNSOLVE_ALLOC_ZERO) ? std::calloc(1, bytes) : std::malloc(bytes);
    if (block == nullptr) return nullptr;
    // Uninitialised blocks are filled with a pattern that exposes reads of
    // garbage (a recognisable byte pattern), unless switched off.
    if (!(flags & RYNSOLVE_ALLOC_ZERO) &&
        pool->host->poison_fill_.load(std::memory_order_relaxed)) {
      std::memset(block, 0xA5, bytes);
    }
    std::lock_guard<std::mutex> g(pool->mutex);
    pool->blocks[block] = size;
    pool->bytes += size;
    return block;
  }
  static void pool_free(HostPool* p, void* block) {
    auto* pool = reinterpret_cast<Pool*>(p);
    if (block == nullptr) return;
    std::lock_guard<std::mutex> g(pool->mutex);
    auto it = pool->blocks.find(block);
    // A double free, or a block from another pool, stops the process here, before it can reach
    // std::free.
    if (it == pool->blocks.end()) std::abort();  // not a block of this pool
    pool->bytes -= it->second;
    pool->blocks.erase(it);
    std::free(block);
  }
  static void* pool_reallocate(HostPool* p, void* block, int64_t size, uint32_t) {
    auto* pool = reinterpret_cast<Pool*>(p);
    if (pool->host->should_fail(Service::kAllocate)) return nullptr;
    if (size < 0) return nullptr;
    std::lock_guard<std::mutex> g(pool->mutex);
    int64_t old_size = 0;
    // end() stands for "no old record". A null block leaves it so, and the call then acts as an
    // allocation with an old size of 0.
    auto it = pool->blocks.end();
    if (block != nullptr) {
      it = pool->blocks.find(block);
      if (it == pool->blocks.end()) std::abort();
      old_size = it->second;
    }
    // A size of 0 is raised to 1 because realloc with 0 may free the block and return null, which
    // would look like a failure that left the old block valid.
    void* fresh = std::realloc(block, size == 0 ? 1 : static_cast<size_t>(size));
    // On failure nothing has been changed yet, so the old block and its record both stay in force.
    if (fresh == nullptr) return nullptr;
    // The old record goes first because realloc may return the same address; erasing after the
    // insertion would then remove the new record.
    if (it != pool->blocks.end()) pool->blocks.erase(it);
    pool->blocks[fresh] = size;
    // Adds only the difference: shrinking a block from 100 to 40 bytes changes the total by -60.
    pool->bytes += size - old_size;
    return fresh;
  }
  static HostPool* make_pool(HostServices* s, const void*, void* parent, const char* name) {
    ReferenceHost* h = host_of(s);
    if (h->should_fail(Service::kMakePool)) return nullptr;
    auto* pool = new Pool();
    pool->hdr.destroy = &pool_destroy;
    pool->hdr.allocate = &pool_allocate;
    pool->hdr.free = &pool_free;
    pool->hdr.reallocate = &pool_reallocate;
    pool->host = h;
    pool->name = name != nullptr ? name : "";
    std::lock_guard<std::mutex> g(h->mutex_);
    h->pools_.push_back(pool);
    // This list only grows. A destroyed pool leaves pools_ but keeps its entry here, so the names
    // show every pool made, in order.
    h->pool_names_.emplace_back(pool->name, parent);
    ++h->live_pools_;
    return &pool->hdr;
  }

  // --- locks ---
  static void lock_close(HostLock* l) {
    auto* lock = reinterpret_cast<Lock*>(l);
    {
      std::lock_guard<std::mutex> g(lock->host->mutex_);
      --lock->host->live_locks_;
    }
    delete lock;
  }
  static void lock_acquire(HostLock* l, int32_t, int32_t) {
    // std::mutex is not recursive, so a thread must not acquire a lock it already holds, and the
    // thread that acquired it must be the one to release it.
    reinterpret_cast<Lock*>(l)->mutex.lock();
  }
  static void lock_release(HostLock* l) { reinterpret_cast<Lock*>(l)->mutex.unlock(); }
  static HostLock* make_lock(HostServices* s, const void*, void*, const char*) {
    ReferenceHost* h = host_of(s);
    if (h->should_fail(Service::kMakeLock)) return nullptr;
    auto* lock = new Lock();
    lock->hdr.close = &lock_close;
    lock->hdr.acquire = &lock_acquire;
    lock->hdr.release = &lock_release;
    lock->host = h;
    std::lock_guard<std::mutex> g(h->mutex_);
    ++h->live_locks_;
    return &lock->hdr;
  }

  // --- per-thread objects ---
  static void thread_object_close(HostThreadObject* o) {
    auto* obj = reinterpret_cast<ThreadObject*>(o);
    {
      std::lock_guard<std::mutex> g(obj->host->mutex_);
      --obj->host->live_thread_objects_;
    }
    delete obj;
  }
  static void thread_object_release(HostThreadObject* o) {
    reinterpret_cast<ThreadObject*>(o)->releases++;
  }
  static HostThreadObject* make_thread_object(HostServices* s, const void*, void*, const char*) {
    ReferenceHost* h = host_of(s);
    if (h->should_fail(Service::kMakeThreadObject)) return nullptr;
    auto* obj = new ThreadObject();
    obj->hdr.close = &thread_object_close;
    obj->hdr.release = &thread_object_release;
    obj->host = h;
    std::lock_guard<std::mutex> g(h->mutex_);
    ++h->live_thread_objects_;
    return &obj->hdr;
  }

  // --- thread contexts ---
  static ThreadCtx* new_context(ReferenceHost* h) {
    // The empty parentheses zero the whole context before the slots are set, including the
    // host-private areas of the header.
    auto* ctx = new ThreadCtx();
    ctx->hdr.close = &context_close;
    ctx->hdr.interrupt_flag = 0;
    ctx->hdr.wait = &context_wait;
    ctx->hdr.interrupt = &context_interrupt;
    ctx->host = h;
    return ctx;
  }
  // Hands the context to the host, which keeps it until it is destroyed.
  static void publish_context(ReferenceHost* h, ThreadCtx* ctx) {
    std::lock_guard<std::mutex> g(h->mutex_);
    h->contexts_.push_back(ctx);
  }
  static void context_close(HostThreadContext* c) {
    // Resources stay with the host until it is destroyed (a started thread
    // may not have been joined yet); the close is only recorded.
    reinterpret_cast<ThreadCtx*>(c)->closed = true;
  }
  static void context_interrupt(HostThreadContext* c, int32_t mode, void*) {
    auto* ctx = reinterpret_cast<ThreadCtx*>(c);
    // The flag is stored before the lock is taken and the waiters are woken. Taking thread_mutex
    // matters: without it the notification could fall between a waiter's check of the flag and its
    // sleep, and be lost.
    __atomic_store_n(&ctx->hdr.interrupt_flag, mode == 0 ? 1 : 0, __ATOMIC_RELEASE);
    std::lock_guard<std::mutex> g(thread_mutex(ctx->host));
    thread_cv(ctx->host).notify_all();
  }
  static int32_t context_wait(HostThreadContext* c, ThreadWaitSet* set) {
    auto* waiter = reinterpret_cast<ThreadCtx*>(c);
    ReferenceHost* h = waiter->host;
    if (h->should_fail(Service::kWait)) return 1;
    // Threads are looked up under mutex_ and kept in a local list, so mutex_ is free again before
    // the wait sleeps. If no object leads to a thread, the list is empty and the wait returns 0 at
    // once, unless an interrupt applies.
    std::vector<ThreadCtx*> targets;
    {
      std::lock_guard<std::mutex> g(h->mutex_);
      for (int64_t k = 0; k < set->thread_count; ++k) {
        auto* obj = reinterpret_cast<ThreadObject*>(set->thread_objects[k]);
        if (obj != nullptr && obj->thread != nullptr) targets.push_back(obj->thread);
      }
    }
    // With flag 4 an interrupt request ends the wait, also one raised before
    // the wait began and whether or not the threads have ended by then.
    const bool interruptible = (set->flags & RYNSOLVE_WAIT_FLAG_INTERRUPTIBLE) != 0;
    std::unique_lock<std::mutex> lk(thread_mutex(h));
    for (;;) {
      if (interruptible && __atomic_load_n(&waiter->hdr.interrupt_flag, __ATOMIC_ACQUIRE) == 1) {
        return static_cast<int32_t>(RYNSOLVE_WAIT_INTERRUPTED);
      }
      bool all_done = true;
      for (ThreadCtx* t : targets) all_done = all_done && t->done;
      if (all_done) break;
      // Both kinds of wake-up, a thread's end and an interrupt, arrive on this one condition
      // variable for the whole host, so each pass checks the flag and every target again.
      thread_cv(h).wait(lk);
    }
    for (ThreadCtx* t : targets) {
      if (!t->joined) {
        // Joining with thread_mutex held cannot deadlock: done was set under that mutex, and the
        // worker takes it no more after releasing it. The joined flag lets a second wait on the
        // same threads return 0 without joining twice.
        t->thread.join();
        t->joined = true;
      }
    }
    return 0;
  }
  static HostThreadContext* current_thread(HostServices* s) {
    return host_of(s)->current_context();
  }
  static HostThreadContext* start_thread(HostServices* s, const ThreadStartRecord* record, void*,
                                         const char*) {
    ReferenceHost* h = host_of(s);
    if (h->should_fail(Service::kStartThread)) return nullptr;
    // Everything is in place before the thread runs and before another
    // thread can reach the context through the host.
    ThreadCtx* ctx = new_context(h);
    ctx->started = true;
    ctx->thread_object = record->thread_object;
    // entry and argument are copied out because the record belongs to the caller and may be gone
    // before the new thread runs.
    auto entry = record->entry;
    void* argument = record->argument;
    const uint64_t serial = h->serial_;
    ctx->thread = std::thread([ctx, entry, argument, serial]() {
      // Binds the new thread to this context before the worker runs, so current_thread returns the
      // context whose flag the starter can raise, not a fresh one.
      tls_bindings.push_back(TlsBinding{serial, ctx});
      entry(argument);
      // The worker's return value is dropped. Completion is published under thread_mutex so that a
      // wait either sees done or is already asleep and gets the notification.
      std::lock_guard<std::mutex> g(thread_mutex(ctx->host));
      ctx->done = true;
      thread_cv(ctx->host).notify_all();
    });
    publish_context(h, ctx);
    // The link is in place before start_thread returns, so the starter can wait on the object
    // right away.
    if (record->thread_object != nullptr) {
      std::lock_guard<std::mutex> g(h->mutex_);
      reinterpret_cast<ThreadObject*>(record->thread_object)->thread = ctx;
    }
    return &ctx->hdr;
  }

  // --- settings and log ---
  static int32_t setting_exists(HostServices* s, const char16_t* name, int64_t length) {
    ReferenceHost* h = host_of(s);
    // Counts existence queries only; read_setting leaves the counter alone.
    h->setting_queries_++;
    std::u16string key(name, static_cast<size_t>(length));
    std::lock_guard<std::mutex> g(h->mutex_);
    return h->settings_.count(key) ? 1 : 0;
  }
  static int32_t read_setting(HostServices* s, const char16_t* name, int64_t length, int32_t kind,
                              int64_t* value, int64_t* size) {
    ReferenceHost* h = host_of(s);
    std::u16string key(name, static_cast<size_t>(length));
    std::lock_guard<std::mutex> g(h->mutex_);
    auto it = h->settings_.find(key);
    // An absent setting, a kind other than 3 or a size other than 8 gives 1. A setting marked
    // unreadable gives 2, although setting_exists still reports it. *value is left untouched in
    // both cases.
    if (it == h->settings_.end() || kind != 3 || *size != 8) return 1;
    auto u = h->unreadable_.find(key);
    if (u != h->unreadable_.end() && u->second) return 2;
    *value = it->second;
    return 0;
  }
  static void* open_log(HostLogTable* t, const char16_t* name, int64_t length) {
    // Here the library passes the address of log_table, which is not at the start of Table, so its
    // offset is subtracted to get back to the record that holds the host pointer.
    auto* table = reinterpret_cast<ReferenceHost::Table*>(
        reinterpret_cast<char*>(t) - offsetof(ReferenceHost::Table, log_table));
    ReferenceHost* h = table->host;
    if (h->should_fail(Service::kOpenLog)) return nullptr;
    auto* log = new Log{1};
    std::lock_guard<std::mutex> g(h->mutex_);
    h->log_names_.emplace_back(name, static_cast<size_t>(length));
    h->logs_.push_back(log);
    return log;
  }
};

std::mutex& HostImpl::thread_mutex(ReferenceHost* h) { return h->thread_mutex_; }
std::condition_variable& HostImpl::thread_cv(ReferenceHost* h) { return h->thread_cv_; }

ReferenceHost::ReferenceHost() : serial_(g_host_serial.fetch_add(1)) {
  // Must come before any slot is set: it leaves the host-private entries and padding of both
  // tables zero.
  std::memset(&table_, 0, sizeof(table_));
  table_.host = this;
  HostServices& s = table_.services;
  s.make_thread_object = &HostImpl::make_thread_object;
  s.make_lock = &HostImpl::make_lock;
  s.make_pool = &HostImpl::make_pool;
  s.start_thread = &HostImpl::start_thread;
  s.current_thread = &HostImpl::current_thread;
  s.setting_exists = &HostImpl::setting_exists;
  s.read_setting = &HostImpl::read_setting;
  table_.log_table.open_log = &HostImpl::open_log;
  // Points into this same object, which stays valid because the host can be neither copied nor
  // assigned.
  s.log_table = &table_.log_table;
}

ReferenceHost::~ReferenceHost() {
  // Join any started thread that is still running, then free everything.
  for (void* p : contexts_) {
    auto* t = static_cast<ThreadCtx*>(p);
    if (t->started && !t->joined && t->thread.joinable()) t->thread.join();
    delete t;
  }
  for (void* p : pools_) {
    auto* pool = static_cast<Pool*>(p);
    for (auto& kv : pool->blocks) std::free(kv.first);
    delete pool;
  }
  for (void* l : logs_) delete static_cast<Log*>(l);
  tls_forget(serial_);
}

// Counts the call and says whether it is the one to fail. After fail_call(service, 3), since_
// reads 1, 2, 3 on the next calls and only the third fails; the fourth makes it 4 and succeeds. It
// locks mutex_, so callers must not hold it.
bool ReferenceHost::should_fail(Service service) {
  std::lock_guard<std::mutex> g(mutex_);
  const int k = static_cast<int>(service);
  calls_[k]++;
  if (fail_at_[k] == 0) return false;
  since_[k]++;
  return since_[k] == fail_at_[k];
}

void ReferenceHost::fail_call(Service service, int64_t k) {
  std::lock_guard<std::mutex> g(mutex_);
  fail_at_[static_cast<int>(service)] = k;
  // Restarts the count towards the failure; the total in calls_ is kept.
  since_[static_cast<int>(service)] = 0;
}

int64_t ReferenceHost::calls(Service service) const {
  std::lock_guard<std::mutex> g(mutex_);
  return calls_[static_cast<int>(service)];
}

int64_t ReferenceHost::live_blocks() const {
  // Holding mutex_ for the whole walk keeps the pools alive, since pool_destroy must take it to
  // unlist a pool before deleting it.
  std::lock_guard<std::mutex> g(mutex_);
  int64_t n = 0;
  for (void* p : pools_) {
    auto* pool = static_cast<Pool*>(p);
    std::lock_guard<std::mutex> pg(pool->mutex);
    n += static_cast<int64_t>(pool->blocks.size());
  }
  return n;
}

int64_t ReferenceHost::live_bytes() const {
  std::lock_guard<std::mutex> g(mutex_);
  int64_t n = 0;
  for (void* p : pools_) {
    auto* pool = static_cast<Pool*>(p);
    std::lock_guard<std::mutex> pg(pool->mutex);
    n += pool->bytes;
  }
  return n;
}

int64_t ReferenceHost::live_pools() const {
  std::lock_guard<std::mutex> g(mutex_);
  return live_pools_;
}
int64_t ReferenceHost::live_locks() const {
  std::lock_guard<std::mutex> g(mutex_);
  return live_locks_;
}
int64_t ReferenceHost::live_thread_objects() const {
  std::lock_guard<std::mutex> g(mutex_);
  return live_thread_objects_;
}
std::vector<std::pair<std::string, void*>> ReferenceHost::pool_names() const {
  std::lock_guard<std::mutex> g(mutex_);
  return pool_names_;
}
std::vector<std::u16string> ReferenceHost::log_names() const {
  std::lock_guard<std::mutex> g(mutex_);
  return log_names_;
}

void ReferenceHost::set_setting(const std::u16string& name, int64_t value) {
  std::lock_guard<std::mutex> g(mutex_);
  settings_[name] = value;
}
void ReferenceHost::remove_setting(const std::u16string& name) {
  std::lock_guard<std::mutex> g(mutex_);
  settings_.erase(name);
}
void ReferenceHost::set_setting_unreadable(const std::u16string& name, bool unreadable) {
  std::lock_guard<std::mutex> g(mutex_);
  // The mark is kept apart from the value and matters only while the setting exists, because
  // read_setting looks for the value first.
  unreadable_[name] = unreadable;
}

// The first call on a thread makes its context and later calls find the same one. Started threads
// were bound in start_thread and never reach the creation branch. The host owns the context, so it
// outlives the thread.
HostThreadContext* ReferenceHost::current_context() {
  ThreadCtx* ctx = tls_find(serial_);
  if (ctx == nullptr) {
    ctx = HostImpl::new_context(this);
    HostImpl::publish_context(this, ctx);
    tls_bindings.push_back(TlsBinding{serial_, ctx});
  }
  return &ctx->hdr;
}

void ReferenceHost::interrupt_current(int32_t mode) {
  HostThreadContext* c = current_context();
  // Goes through the slot, so that a raised flag also wakes pending waits, as it would for a
  // request from the library's side.
  c->interrupt(c, mode, nullptr);
}

}  // namespace rshost
