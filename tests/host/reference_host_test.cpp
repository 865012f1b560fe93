// The reference host, through the slots of the public header: pools and
// their accounting, failure injection, settings, locks, and the thread
// protocol (start, current thread, wait sets, interrupts).
#include "reference_host.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "rynsolve.h"

namespace {

using rshost::ReferenceHost;
using rshost::Service;

const unsigned char kZeros[32] = {};

HostPool* make_pool(ReferenceHost& host, const char* name = "test pool", void* parent = nullptr) {
  HostServices* s = host.services();
  return s->make_pool(s, kZeros, parent, name);
}

bool all_bytes(const void* p, size_t n, unsigned char value) {
  auto* b = static_cast<const unsigned char*>(p);
  for (size_t i = 0; i < n; ++i) {
    if (b[i] != value) return false;
  }
  return true;
}

TEST(ReferenceHost, PoolsAccountEveryLiveBlock) {
  ReferenceHost host;
  HostPool* a = make_pool(host, "a");
  HostPool* b = make_pool(host, "b");
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(host.live_pools(), 2);

  const int64_t sizes[] = {0, 1, 7, 100, 4096, 1 << 20, 0};
  std::vector<void*> blocks;
  int64_t bytes = 0;
  for (size_t i = 0; i < std::size(sizes); ++i) {
    HostPool* pool = i % 2 == 0 ? a : b;
    void* block = pool->allocate(pool, sizes[i], i % 3 == 0 ? RYNSOLVE_ALLOC_ZERO : 0u);
    ASSERT_NE(block, nullptr) << "size " << sizes[i];  // size 0 too
    EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % alignof(double), 0u);
    for (void* other : blocks) EXPECT_NE(block, other);
    blocks.push_back(block);
    bytes += sizes[i];
    EXPECT_EQ(host.live_blocks(), static_cast<int64_t>(blocks.size()));
    EXPECT_EQ(host.live_bytes(), bytes);
  }
  // Free the blocks of pool b; then destroy a with its blocks still in it.
  for (size_t i = 1; i < std::size(sizes); i += 2) {
    b->free(b, blocks[i]);
    bytes -= sizes[i];
    EXPECT_EQ(host.live_bytes(), bytes);
  }
  EXPECT_EQ(host.live_blocks(), 4);
  a->destroy(a);
  EXPECT_EQ(host.live_blocks(), 0);
  EXPECT_EQ(host.live_bytes(), 0);
  EXPECT_EQ(host.live_pools(), 1);
  b->destroy(b);
  EXPECT_EQ(host.live_pools(), 0);

  const auto names = host.pool_names();
  ASSERT_EQ(names.size(), 2u);
  EXPECT_EQ(names[0].first, "a");
  EXPECT_EQ(names[1].first, "b");
}

TEST(ReferenceHost, PoolNamesKeepTheirParents) {
  ReferenceHost host;
  int parent = 0;
  HostPool* p = make_pool(host, "child", &parent);
  HostPool* q = make_pool(host, "orphan", nullptr);
  const auto names = host.pool_names();
  ASSERT_EQ(names.size(), 2u);
  EXPECT_EQ(names[0], (std::pair<std::string, void*>("child", &parent)));
  EXPECT_EQ(names[1], (std::pair<std::string, void*>("orphan", nullptr)));
  p->destroy(p);
  q->destroy(q);
}

TEST(ReferenceHost, ZeroFillIsHonoured) {
  ReferenceHost host;
  HostPool* pool = make_pool(host);
  for (int64_t size : {8, 1000, 1 << 16, 1 << 21}) {
    // Dirty a block of the same size first, so that reuse would show.
    auto* dirty = static_cast<unsigned char*>(pool->allocate(pool, size, 0));
    ASSERT_NE(dirty, nullptr);
    std::memset(dirty, 0x5A, static_cast<size_t>(size));
    pool->free(pool, dirty);
    void* clean = pool->allocate(pool, size, RYNSOLVE_ALLOC_ZERO);
    ASSERT_NE(clean, nullptr);
    EXPECT_TRUE(all_bytes(clean, static_cast<size_t>(size), 0)) << "size " << size;
    pool->free(pool, clean);
  }
  pool->destroy(pool);
}

TEST(ReferenceHost, NegativeSizesAreRefused) {
  ReferenceHost host;
  HostPool* pool = make_pool(host);
  auto* block = static_cast<unsigned char*>(pool->allocate(pool, 16, 0));
  ASSERT_NE(block, nullptr);
  std::memset(block, 0x3C, 16);
  for (int64_t size : {int64_t{-1}, int64_t{-8}, INT64_MIN}) {
    EXPECT_EQ(pool->allocate(pool, size, 0), nullptr) << size;
    EXPECT_EQ(pool->allocate(pool, size, RYNSOLVE_ALLOC_ZERO), nullptr) << size;
    EXPECT_EQ(pool->reallocate(pool, block, size, 0), nullptr) << size;
  }
  EXPECT_EQ(host.live_blocks(), 1);
  EXPECT_EQ(host.live_bytes(), 16);
  EXPECT_TRUE(all_bytes(block, 16, 0x3C));  // the old block is intact
  pool->free(pool, block);
  pool->destroy(pool);
}

TEST(ReferenceHost, ReallocateKeepsContents) {
  ReferenceHost host;
  HostPool* pool = make_pool(host);
  auto* block = static_cast<unsigned char*>(pool->allocate(pool, 64, 0));
  ASSERT_NE(block, nullptr);
  for (int i = 0; i < 64; ++i) block[i] = static_cast<unsigned char>(i + 1);

  struct Step {
    int64_t size;
    int kept;  // leading bytes whose contents must survive
  };
  const Step steps[] = {{1 << 20, 64}, {4096, 64}, {8, 8}, {0, 0}, {24, 0}};
  for (const Step& s : steps) {
    auto* moved = static_cast<unsigned char*>(pool->reallocate(pool, block, s.size, 0));
    ASSERT_NE(moved, nullptr) << s.size;
    for (int i = 0; i < s.kept; ++i)
      ASSERT_EQ(moved[i], i + 1) << "size " << s.size << " byte " << i;
    EXPECT_EQ(host.live_blocks(), 1);
    EXPECT_EQ(host.live_bytes(), s.size);
    block = moved;
  }
  for (int i = 0; i < 24; ++i) block[i] = static_cast<unsigned char>(100 + i);

  // A failing reallocate answers null and keeps the old block valid.
  host.fail_call(Service::kAllocate, 1);
  EXPECT_EQ(pool->reallocate(pool, block, 1 << 16, 0), nullptr);
  EXPECT_EQ(host.live_blocks(), 1);
  EXPECT_EQ(host.live_bytes(), 24);
  for (int i = 0; i < 24; ++i) EXPECT_EQ(block[i], 100 + i);
  pool->free(pool, block);  // still a block of the pool
  EXPECT_EQ(host.live_blocks(), 0);
  pool->destroy(pool);
}

// One call of a service: true when it succeeded (what it made is undone).
using ServiceCall = std::function<bool(ReferenceHost&, HostPool*)>;

struct InjectionCase {
  const char* name;
  Service service;
  ServiceCall call;
};

const InjectionCase kInjectionCases[] = {
    {"allocate", Service::kAllocate,
     [](ReferenceHost&, HostPool* pool) {
       void* b = pool->allocate(pool, 32, 0);
       if (b != nullptr) pool->free(pool, b);
       return b != nullptr;
     }},
    {"make_pool", Service::kMakePool,
     [](ReferenceHost& h, HostPool*) {
       HostPool* p = make_pool(h, "x");
       if (p != nullptr) p->destroy(p);
       return p != nullptr;
     }},
    {"open_log", Service::kOpenLog,
     [](ReferenceHost& h, HostPool*) {
       HostServices* s = h.services();
       return s->log_table->open_log(s->log_table, u"log", 3) != nullptr;
     }},
    {"make_lock", Service::kMakeLock,
     [](ReferenceHost& h, HostPool*) {
       HostServices* s = h.services();
       HostLock* l = s->make_lock(s, kZeros, nullptr, "");
       if (l != nullptr) l->close(l);
       return l != nullptr;
     }},
    {"make_thread_object", Service::kMakeThreadObject,
     [](ReferenceHost& h, HostPool*) {
       HostServices* s = h.services();
       HostThreadObject* o = s->make_thread_object(s, kZeros, nullptr, "");
       if (o != nullptr) o->close(o);
       return o != nullptr;
     }},
};

TEST(ReferenceHost, InjectedFailureHitsExactlyTheKthCall) {
  for (const InjectionCase& c : kInjectionCases) {
    for (int64_t k : {1, 3, 0}) {
      SCOPED_TRACE(std::string(c.name) + " k " + std::to_string(k));
      ReferenceHost host;
      HostPool* pool = make_pool(host);
      c.call(host, pool);  // calls before the setter do not count towards k
      host.fail_call(c.service, k);
      const int64_t calls = host.calls(c.service);
      for (int64_t i = 1; i <= 5; ++i) EXPECT_EQ(c.call(host, pool), i != k) << "call " << i;
      EXPECT_GE(host.calls(c.service), calls + 5);
      EXPECT_EQ(host.live_blocks(), 0);
      EXPECT_EQ(host.live_locks(), 0);
      EXPECT_EQ(host.live_thread_objects(), 0);
      pool->destroy(pool);
    }
  }
}

TEST(ReferenceHost, SettingCalls) {
  ReferenceHost host;
  HostServices* s = host.services();
  const char16_t* name = u"host.cpucorecount";
  auto read = [&](int32_t kind, int64_t size, int64_t* value) {
    return s->read_setting(s, name, 17, kind, value, &size);
  };
  int64_t value = 1;
  EXPECT_EQ(s->setting_exists(s, name, 17) & 0xff, 0);
  EXPECT_NE(read(3, 8, &value), 0);
  EXPECT_EQ(value, 1);

  host.set_setting(name, 12);
  EXPECT_NE(s->setting_exists(s, name, 17) & 0xff, 0);
  EXPECT_EQ(s->setting_exists(s, name, 16) & 0xff, 0);  // the length is part of the name
  EXPECT_EQ(read(3, 8, &value), 0);
  EXPECT_EQ(value, 12);
  value = 1;
  EXPECT_NE(read(2, 8, &value), 0);  // another kind or width is not read
  EXPECT_NE(read(3, 4, &value), 0);
  EXPECT_EQ(value, 1);

  host.set_setting_unreadable(name, true);
  EXPECT_NE(s->setting_exists(s, name, 17) & 0xff, 0);  // exists, but cannot be read
  EXPECT_NE(read(3, 8, &value), 0);
  EXPECT_EQ(value, 1);
  host.set_setting_unreadable(name, false);
  host.remove_setting(name);
  EXPECT_EQ(s->setting_exists(s, name, 17) & 0xff, 0);
  EXPECT_EQ(host.setting_queries(), 5);  // setting_exists calls
}

TEST(ReferenceHost, LogNamesAreRecorded) {
  ReferenceHost host;
  HostServices* s = host.services();
  void* first = s->log_table->open_log(s->log_table, u"rynSolver log", 13);
  void* second = s->log_table->open_log(s->log_table, u"rynSolver log", 9);
  EXPECT_NE(first, nullptr);
  EXPECT_NE(second, nullptr);
  EXPECT_NE(first, second);
  EXPECT_EQ(host.log_names(), (std::vector<std::u16string>{u"rynSolver log", u"rynSolver"}));
}

TEST(ReferenceHost, CurrentThreadIsOnePerThreadAndHost) {
  ReferenceHost host, other;
  HostServices* s = host.services();
  HostThreadContext* c = s->current_thread(s);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(s->current_thread(s), c);
  EXPECT_EQ(host.current_context(), c);
  HostThreadContext* d = other.services()->current_thread(other.services());
  EXPECT_NE(d, c);
  EXPECT_EQ(s->current_thread(s), c);
}

TEST(ReferenceHost, InterruptModesRaiseAndWithdrawTheFlag) {
  ReferenceHost host;
  HostThreadContext* c = host.services()->current_thread(host.services());
  struct Step {
    int32_t mode;
    int32_t flag;
  };
  const Step steps[] = {{0, 1}, {0, 1}, {1, 0}, {1, 0}, {0, 1}, {1, 0}};
  EXPECT_EQ(c->interrupt_flag, 0);
  for (const Step& step : steps) {
    c->interrupt(c, step.mode, nullptr);
    EXPECT_EQ(__atomic_load_n(&c->interrupt_flag, __ATOMIC_ACQUIRE), step.flag) << step.mode;
  }
  host.interrupt_current(0);
  EXPECT_EQ(c->interrupt_flag, 1);
  host.interrupt_current(1);
  EXPECT_EQ(c->interrupt_flag, 0);
}

// ---- threads ------------------------------------------------------------------

ThreadWaitSet wait_set(std::vector<HostThreadObject*>& objects, int32_t flags) {
  ThreadWaitSet set;
  std::memset(&set, 0, sizeof(set));
  set.thread_count = static_cast<int64_t>(objects.size());
  set.thread_objects = objects.data();
  set.frame = &set;
  set.option_a = 1;
  set.option_b = -1;
  set.flags = flags;
  return set;
}

uint32_t wait_on(HostThreadContext* c, ThreadWaitSet* set) {
  return static_cast<uint32_t>(c->wait(c, set));
}

// What a started thread sees and does.
struct Worker {
  HostServices* services = nullptr;
  std::atomic<bool> go{true};  // the thread runs on once this is true
  std::atomic<bool> finished{false};
  bool stop_on_interrupt = false;                 // spin until its own interrupt flag reads 1
  HostThreadContext* interrupt_target = nullptr;  // raised (mode 0) at the start
  int sleep_ms = 0;
  // Written by the thread, read after the wait.
  HostThreadContext* seen_context = nullptr;
  std::thread::id id;
  int32_t seen_flag = -1;
};

int32_t worker_entry(void* argument) {
  auto* w = static_cast<Worker*>(argument);
  w->id = std::this_thread::get_id();
  w->seen_context = w->services->current_thread(w->services);
  if (w->interrupt_target != nullptr)
    w->interrupt_target->interrupt(w->interrupt_target, 0, nullptr);
  if (w->sleep_ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(w->sleep_ms));
  while (!w->go.load()) std::this_thread::sleep_for(std::chrono::microseconds(200));
  if (w->stop_on_interrupt) {
    while (__atomic_load_n(&w->seen_context->interrupt_flag, __ATOMIC_ACQUIRE) != 1) {
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    w->seen_flag = 1;
  }
  w->finished.store(true);
  return 0;
}

// Starts one thread per worker with its own per-thread object.
struct ThreadRun {
  explicit ThreadRun(ReferenceHost& h, size_t count) : host(h), workers(count) {
    HostServices* s = host.services();
    for (Worker& w : workers) w.services = s;
  }
  void start() {
    HostServices* s = host.services();
    ThreadStartRecord record;
    std::memset(&record, 0, sizeof(record));
    record.entry = &worker_entry;
    for (Worker& w : workers) {
      HostThreadObject* o = s->make_thread_object(s, kZeros, nullptr, "");
      ASSERT_NE(o, nullptr);
      objects.push_back(o);
      record.argument = &w;
      record.thread_object = o;
      HostThreadContext* t = s->start_thread(s, &record, nullptr, "");
      ASSERT_NE(t, nullptr);
      started.push_back(t);
      // The record is the caller's to reuse as soon as start_thread returns.
      std::memset(&record, 0xEE, sizeof(record));
      record.entry = &worker_entry;
    }
  }
  void finish() {
    for (HostThreadObject* o : objects) o->release(o);
    for (HostThreadContext* t : started) t->close(t);
    for (HostThreadObject* o : objects) o->close(o);
    objects.clear();
    started.clear();
  }
  ReferenceHost& host;
  std::vector<Worker> workers;
  std::vector<HostThreadObject*> objects;
  std::vector<HostThreadContext*> started;
};

TEST(ReferenceHostThreaded, LocksExcludeAcrossThreads) {
  ReferenceHost host;
  HostServices* s = host.services();
  HostLock* lock = s->make_lock(s, kZeros, nullptr, "");
  ASSERT_NE(lock, nullptr);
  EXPECT_EQ(host.live_locks(), 1);

  int64_t counter = 0;  // plain data, guarded only by the host's lock
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 20000; ++i) {
        lock->acquire(lock, 1, 1);
        counter = counter + 1;
        lock->release(lock);
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(counter, 80000);

  // A thread that wants the lock waits while another holds it.
  std::atomic<bool> got{false};
  lock->acquire(lock, 1, 1);
  std::thread waiter([&] {
    lock->acquire(lock, 1, 1);
    got.store(true);
    lock->release(lock);
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  EXPECT_FALSE(got.load());
  lock->release(lock);
  waiter.join();
  EXPECT_TRUE(got.load());
  lock->close(lock);
  EXPECT_EQ(host.live_locks(), 0);
}

TEST(ReferenceHostThreaded, StartedThreadRunsEntryAndOwnsTheReturnedObject) {
  ReferenceHost host;
  HostServices* s = host.services();
  HostThreadContext* self = s->current_thread(s);
  ThreadRun run(host, 3);
  for (Worker& w : run.workers) w.sleep_ms = 5;
  run.start();
  EXPECT_EQ(host.live_thread_objects(), 3);
  ThreadWaitSet set = wait_set(run.objects, 2);
  EXPECT_EQ(wait_on(self, &set), 0u);
  for (size_t i = 0; i < run.workers.size(); ++i) {
    const Worker& w = run.workers[i];
    EXPECT_TRUE(w.finished.load());
    EXPECT_EQ(w.seen_context, run.started[i]);  // current_thread on the new thread
    EXPECT_NE(w.seen_context, self);
    EXPECT_NE(w.id, std::this_thread::get_id());
    for (size_t j = 0; j < i; ++j) EXPECT_NE(w.id, run.workers[j].id);
  }
  EXPECT_EQ(s->current_thread(s), self);
  run.finish();
  EXPECT_EQ(host.live_thread_objects(), 0);
}

TEST(ReferenceHostThreaded, PlainWaitJoinsAndIgnoresInterrupts) {
  ReferenceHost host;
  HostServices* s = host.services();
  HostThreadContext* self = s->current_thread(s);
  ThreadRun run(host, 2);
  for (Worker& w : run.workers) w.sleep_ms = 20;
  self->interrupt(self, 0, nullptr);  // without flag 4 the wait does not care
  run.start();
  ThreadWaitSet set = wait_set(run.objects, 2);
  EXPECT_EQ(wait_on(self, &set), 0u);
  for (const Worker& w : run.workers) EXPECT_TRUE(w.finished.load());
  EXPECT_EQ(self->interrupt_flag, 1);  // the request stays until withdrawn
  self->interrupt(self, 1, nullptr);
  EXPECT_EQ(wait_on(self, &set), 0u);  // a second wait on joined threads
  set.flags = 6;
  EXPECT_EQ(wait_on(self, &set), 0u);
  run.finish();
}

// The first wait of a failing static run: a worker interrupts the waiting
// thread, whose wait with flag 4 returns at once although threads still run.
TEST(ReferenceHostThreaded, InterruptibleWaitReturnsWhenTheWaiterIsInterrupted) {
  struct Case {
    const char* name;
    bool before_wait;  // raised before the wait began, not by a worker
  };
  for (const Case& c : {Case{"by a worker", false}, Case{"before the wait", true}}) {
    SCOPED_TRACE(c.name);
    ReferenceHost host;
    HostServices* s = host.services();
    HostThreadContext* self = s->current_thread(s);
    ThreadRun run(host, 2);
    for (Worker& w : run.workers) w.go.store(false);
    if (c.before_wait) {
      self->interrupt(self, 0, nullptr);
    } else {
      run.workers[1].interrupt_target = self;
    }
    run.start();
    ThreadWaitSet set = wait_set(run.objects, 6);
    EXPECT_EQ(wait_on(self, &set), RYNSOLVE_WAIT_INTERRUPTED);
    EXPECT_EQ(wait_on(self, &set), RYNSOLVE_WAIT_INTERRUPTED);  // still interrupted
    for (const Worker& w : run.workers) EXPECT_FALSE(w.finished.load());
    EXPECT_EQ(self->interrupt_flag, 1);

    // The driver's second wait: flags 2, every thread joined.
    for (Worker& w : run.workers) w.go.store(true);
    set.flags = 2;
    EXPECT_EQ(wait_on(self, &set), 0u);
    for (const Worker& w : run.workers) EXPECT_TRUE(w.finished.load());
    EXPECT_EQ(wait_on(self, &set), 0u);
    self->interrupt(self, 1, nullptr);
    EXPECT_EQ(self->interrupt_flag, 0);
    run.finish();
  }
}

// An interrupt raised before the wait wins even when every thread has
// already ended: the answer does not depend on how fast the threads were.
TEST(ReferenceHostThreaded, InterruptibleWaitAfterTheThreadsEnded) {
  ReferenceHost host;
  HostServices* s = host.services();
  HostThreadContext* self = s->current_thread(s);
  ThreadRun run(host, 2);
  run.start();
  ThreadWaitSet set = wait_set(run.objects, 2);
  ASSERT_EQ(wait_on(self, &set), 0u);
  self->interrupt(self, 0, nullptr);
  set.flags = 6;
  EXPECT_EQ(wait_on(self, &set), RYNSOLVE_WAIT_INTERRUPTED);
  self->interrupt(self, 1, nullptr);
  EXPECT_EQ(wait_on(self, &set), 0u);
  run.finish();
}

// The driver interrupts the started threads (mode 0) so that their spins end.
TEST(ReferenceHostThreaded, InterruptReachesAStartedThread) {
  ReferenceHost host;
  HostServices* s = host.services();
  HostThreadContext* self = s->current_thread(s);
  ThreadRun run(host, 3);
  for (Worker& w : run.workers) w.stop_on_interrupt = true;
  run.start();
  std::this_thread::sleep_for(std::chrono::milliseconds(10));
  for (const Worker& w : run.workers) EXPECT_FALSE(w.finished.load());
  for (HostThreadContext* t : run.started) t->interrupt(t, 0, nullptr);
  ThreadWaitSet set = wait_set(run.objects, 2);
  EXPECT_EQ(wait_on(self, &set), 0u);
  for (const Worker& w : run.workers) {
    EXPECT_TRUE(w.finished.load());
    EXPECT_EQ(w.seen_flag, 1);
  }
  EXPECT_EQ(self->interrupt_flag, 0);  // only the started threads were asked
  for (HostThreadContext* t : run.started) {
    t->interrupt(t, 1, nullptr);
    EXPECT_EQ(t->interrupt_flag, 0);
  }
  run.finish();
}

// Per-thread objects are made and closed for every run, so the host may
// hand out a new one at the address of an old one: a wait must follow the
// thread started with the object now, not a thread of an earlier run.
TEST(ReferenceHostThreaded, WaitFollowsTheCurrentRunsThreads) {
  ReferenceHost host;
  HostServices* s = host.services();
  HostThreadContext* self = s->current_thread(s);

  // The same object for two runs in a row: the plainest form of a reused
  // address, whatever the allocator does.
  HostThreadObject* o = s->make_thread_object(s, kZeros, nullptr, "");
  std::vector<HostThreadObject*> objects = {o};
  ThreadWaitSet set = wait_set(objects, 2);
  std::vector<HostThreadContext*> started;
  for (int round = 0; round < 2; ++round) {
    Worker w;
    w.services = s;
    w.sleep_ms = round == 0 ? 0 : 20;
    ThreadStartRecord record;
    std::memset(&record, 0, sizeof(record));
    record.entry = &worker_entry;
    record.argument = &w;
    record.thread_object = o;
    started.push_back(s->start_thread(s, &record, nullptr, ""));
    EXPECT_EQ(wait_on(self, &set), 0u);
    EXPECT_TRUE(w.finished.load()) << "round " << round;
    EXPECT_EQ(w.seen_context, started.back());
    o->release(o);
  }
  for (HostThreadContext* t : started) t->close(t);
  o->close(o);

  // Objects made and closed per run, as the library does.
  for (int round = 0; round < 5; ++round) {
    ThreadRun run(host, 2);
    for (Worker& w : run.workers) w.sleep_ms = round == 0 ? 0 : 10;
    run.start();
    ThreadWaitSet run_set = wait_set(run.objects, 2);
    EXPECT_EQ(wait_on(self, &run_set), 0u);
    for (const Worker& w : run.workers) EXPECT_TRUE(w.finished.load()) << "round " << round;
    run.finish();
  }
}

TEST(ReferenceHostThreaded, FailingStartAndWait) {
  ReferenceHost host;
  HostServices* s = host.services();
  HostThreadContext* self = s->current_thread(s);
  Worker w;
  w.services = s;
  HostThreadObject* o = s->make_thread_object(s, kZeros, nullptr, "");
  ThreadStartRecord record;
  std::memset(&record, 0, sizeof(record));
  record.entry = &worker_entry;
  record.argument = &w;
  record.thread_object = o;

  host.fail_call(Service::kStartThread, 1);
  EXPECT_EQ(s->start_thread(s, &record, nullptr, ""), nullptr);
  EXPECT_EQ(host.calls(Service::kStartThread), 1);
  std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_FALSE(w.finished.load());  // nothing ran

  w.go.store(false);
  HostThreadContext* t = s->start_thread(s, &record, nullptr, "");
  ASSERT_NE(t, nullptr);
  std::vector<HostThreadObject*> objects = {o};
  ThreadWaitSet set = wait_set(objects, 2);
  host.fail_call(Service::kWait, 1);
  const uint32_t failed = wait_on(self, &set);
  EXPECT_NE(failed, 0u);
  EXPECT_NE(failed, RYNSOLVE_WAIT_INTERRUPTED);
  EXPECT_FALSE(w.finished.load());  // a failing wait joins nothing
  w.go.store(true);
  EXPECT_EQ(wait_on(self, &set), 0u);
  EXPECT_TRUE(w.finished.load());
  EXPECT_EQ(host.calls(Service::kWait), 2);
  o->release(o);
  t->close(t);
  o->close(o);
}

}  // namespace
