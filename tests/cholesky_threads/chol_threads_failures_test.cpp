// Failures of the threaded factorisation, each run under a watchdog: a
// failing block at every diagonal position, the host's interrupts, a thread
// that cannot be started, waits that fail, a task pool that cannot grow.
// Every run ends with its status, gives back every block, lock and
// per-thread object, and leaves the calling thread's interrupt request as
// the host left it.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "threads_test_support.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace {

using rshost::Service;
using rstest::Mat;
using rstest::RunSetup;

constexpr int32_t kSchedules[] = {rs::kScheduleStatic, rs::kScheduleDynamic};

std::string describe(const RunSetup& s) {
  return std::string(s.lower ? "lower " : "upper ") + rstest::schedule_name(s.schedule) +
         " strict " + std::to_string(s.strict) + " T " + std::to_string(s.threads);
}

// ---- the host's services, observed ------------------------------------------

// The bound reference host's table with start_thread wrapped: the wrapper
// keeps every object that a start returned and checks the start record.
std::mutex g_started_mutex;
std::vector<HostThreadContext*> g_started;
std::vector<const HostThreadObject*> g_start_objects;
int64_t g_bad_start_records = 0;
HostThreadContext* (*g_start_original)(HostServices*, const ThreadStartRecord*, void*,
                                       const char*) = nullptr;

HostThreadContext* start_observed(HostServices* s, const ThreadStartRecord* record, void* zero,
                                  const char* name) {
  // 80 bytes, zero except the entry (0), the argument (24) and the
  // per-thread object (40).
  unsigned char bytes[sizeof(ThreadStartRecord)];
  std::memcpy(bytes, record, sizeof(bytes));
  bool clean = record->entry != nullptr && record->argument != nullptr &&
               record->thread_object != nullptr && name != nullptr && name[0] == 0;
  for (size_t k = 0; k < sizeof(bytes); ++k) {
    const bool field = k < 8 || (k >= 24 && k < 32) || (k >= 40 && k < 48);
    if (!field && bytes[k] != 0) clean = false;
  }
  HostThreadContext* object = g_start_original(s, record, zero, name);
  std::lock_guard<std::mutex> g(g_started_mutex);
  if (!clean) ++g_bad_start_records;
  if (object != nullptr) g_started.push_back(object);
  g_start_objects.push_back(record->thread_object);
  return object;
}

class ObservedHost {
 public:
  explicit ObservedHost(rshost::ReferenceHost& host) : host_(host) {
    table_ = *reinterpret_cast<rshost::ReferenceHost::Table*>(host.services());
    g_start_original = table_.services.start_thread;
    table_.services.start_thread = &start_observed;
    std::lock_guard<std::mutex> g(g_started_mutex);
    g_started.clear();
    g_start_objects.clear();
    g_bad_start_records = 0;
    zoextent(&table_.services);
  }
  ~ObservedHost() { zoextent(host_.services()); }
  std::vector<HostThreadContext*> started() {
    std::lock_guard<std::mutex> g(g_started_mutex);
    return g_started;
  }

 private:
  rshost::ReferenceHost& host_;
  rshost::ReferenceHost::Table table_;
};

// The calling thread's wait slot, wrapped: it records the wait set of each
// call and fails the calls that the plan says (bit k for call k, or every
// call from fail_from on).
struct WaitPlan {
  uint32_t fail_mask = 0;
  int32_t fail_from = 1 << 30;
  int32_t calls = 0;
  std::vector<int32_t> flags;
  int64_t bad_sets = 0;
  std::vector<HostThreadObject*> listed;
};
WaitPlan* g_wait_plan = nullptr;
int32_t (*g_wait_original)(HostThreadContext*, ThreadWaitSet*) = nullptr;

int32_t wait_observed(HostThreadContext* c, ThreadWaitSet* set) {
  WaitPlan& p = *g_wait_plan;
  const int32_t k = ++p.calls;
  p.flags.push_back(set->flags);
  unsigned char bytes[sizeof(ThreadWaitSet)];
  std::memcpy(bytes, set, sizeof(bytes));
  bool clean = set->thread_objects != nullptr && set->frame != nullptr && set->option_a == 1 &&
               set->option_b == -1;
  for (size_t b = 0; b < sizeof(bytes); ++b) {
    const bool field = b < 25 || (b >= 28 && b < 36);
    if (!field && bytes[b] != 0) clean = false;
  }
  if (!clean) ++p.bad_sets;
  p.listed.assign(set->thread_objects, set->thread_objects + set->thread_count);
  if (k >= p.fail_from || (k < 32 && (p.fail_mask >> k & 1u) != 0)) return 1;
  return g_wait_original(c, set);
}

// Installs the plan on the calling thread's context for the life of the
// object.
class WaitOverride {
 public:
  explicit WaitOverride(WaitPlan* plan) : self_(rs::current_thread()) {
    g_wait_plan = plan;
    g_wait_original = self_->wait;
    self_->wait = &wait_observed;
  }
  ~WaitOverride() {
    self_->wait = g_wait_original;
    g_wait_plan = nullptr;
  }

 private:
  HostThreadContext* self_;
};

// A pool whose growth always fails; everything else goes to the real pool.
struct NoGrowthPool {
  HostPool hdr;
  HostPool* real;
  std::atomic<int64_t> reallocations{0};
};
void ng_destroy(HostPool*) {}
void* ng_allocate(HostPool* p, int64_t size, uint32_t flags) {
  HostPool* real = reinterpret_cast<NoGrowthPool*>(p)->real;
  return real->allocate(real, size, flags);
}
void ng_free(HostPool* p, void* block) {
  HostPool* real = reinterpret_cast<NoGrowthPool*>(p)->real;
  real->free(real, block);
}
void* ng_reallocate(HostPool* p, void*, int64_t, uint32_t) {
  reinterpret_cast<NoGrowthPool*>(p)->reallocations++;
  return nullptr;
}

class CholThreadedFailures : public rstest::ThreadsFixture {
 protected:
  // A small problem whose factor is checked against LAPACK on success.
  void expect_factor(const Mat& a, const rstest::Storage& s, int32_t nb, bool lower,
                     const std::string& what) {
    const Mat f = rstest::factor_of(s, a.n, nb, lower);
    EXPECT_LT(rstest::triangle_rel_diff(f, rstest::lapack_factor(a, lower), lower), 1e-13) << what;
  }
};

// ---- failing blocks -------------------------------------------------------------

// A negative pivot in each diagonal block in turn, in both modes: 5 from
// every block, 8 kept only by block (0, 0) of the dynamic schedule.  The
// calling thread's interrupt, raised by a failing static worker, is
// withdrawn again.
TEST_F(CholThreadedFailures, FailingBlockAtEveryDiagonalPosition) {
  const int32_t n = 72, nb = 8, v = 9;
  const Mat clean = rstest::dominant_spd(n, 3);
  const rstest::LiveCounts before = live();
  rstest::within_limit("failing blocks", [&] {
    HostThreadContext* self = rs::current_thread();
    for (bool lower : {true, false})
      for (int32_t schedule : kSchedules)
        for (int32_t strict : {0, 1})
          for (int32_t t : {2, 3, 8})
            for (int32_t h = 0; h < v; ++h)
              for (double value : {-1000.0, 1e39}) {
                if (value > 0 && h != 0 && h != v - 1) continue;
                const RunSetup setup{t, schedule, strict, lower};
                Mat a = clean;
                a(h * nb + 3, h * nb + 3) = value;
                rstest::Storage s = rstest::make_storage(a, nb, lower);
                const int32_t expected = value > 0 && h == 0 && schedule == rs::kScheduleDynamic
                                             ? rs::kStatusPivotOverflow
                                             : rs::kStatusNotPositive;
                const std::string what = describe(setup) + " block " + std::to_string(h) +
                                         " value " + std::to_string(value);
                EXPECT_EQ(factor(setup, n, nb, s.data(lower)), expected) << what;
                EXPECT_EQ(rs::interrupt_flag(self), 0) << what;
                EXPECT_EQ(live(), before) << what;
              }
    return 0;
  });
}

// ---- the host's interrupts ------------------------------------------------------

// A request pending before the run: 13 in every schedule, also when a
// block fails, and the request is still pending afterwards.
TEST_F(CholThreadedFailures, PendingInterruptGives13AndStaysRaised) {
  const int32_t n = 64, nb = 8;
  const Mat clean = rstest::dominant_spd(n, 4);
  const rstest::LiveCounts before = live();
  rstest::within_limit("pending interrupt", [&] {
    HostThreadContext* self = rs::current_thread();
    for (bool lower : {true, false})
      for (int32_t schedule : kSchedules)
        for (int32_t strict : {0, 1})
          for (int32_t t : {2, 8})
            for (double pivot : {0.0, -1000.0}) {
              const RunSetup setup{t, schedule, strict, lower};
              Mat a = clean;
              if (pivot != 0.0) a(30, 30) = pivot;
              rstest::Storage s = rstest::make_storage(a, nb, lower);
              host().interrupt_current(0);
              EXPECT_EQ(factor(setup, n, nb, s.data(lower)), rs::kStatusInterrupted)
                  << describe(setup) << " pivot " << pivot;
              EXPECT_EQ(rs::interrupt_flag(self), 1) << describe(setup);
              host().interrupt_current(1);
              EXPECT_EQ(live(), before) << describe(setup);
            }
    return 0;
  });
}

// The host interrupts the calling thread, or one started thread, at a
// random moment of the run.  The run ends with 0 and a correct factor or
// with 13; the host's own request on the calling thread is never erased.
TEST_F(CholThreadedFailures, InterruptsAtRandomMoments) {
  const int32_t n = 160, nb = 8;
  const Mat a = rstest::dominant_spd(n, 6);
  const rstest::LiveCounts before = live();
  std::mt19937_64 gen(12345);
  ObservedHost observed(host());
  int32_t interrupted_runs = 0, clean_runs = 0;
  for (bool lower : {true, false}) {
    for (int32_t schedule : kSchedules) {
      // The length of an undisturbed run sets the range of the moments.
      const auto t0 = std::chrono::steady_clock::now();
      {
        rstest::Storage s = rstest::make_storage(a, nb, lower);
        ASSERT_EQ(factor_watched(RunSetup{4, schedule, 1, lower}, n, nb, s.data(lower)), 0);
      }
      const int64_t span_us =
          std::max<int64_t>(50, std::chrono::duration_cast<std::chrono::microseconds>(
                                    std::chrono::steady_clock::now() - t0)
                                    .count());
      for (int32_t round = 0; round < 12; ++round) {
        const bool on_caller = round % 2 == 0;
        const int64_t delay_us = std::uniform_int_distribution<int64_t>(0, span_us)(gen);
        const RunSetup setup{4, schedule, 1, lower};
        const std::string what = describe(setup) + (on_caller ? " caller" : " started") +
                                 " after " + std::to_string(delay_us) + " us";
        rstest::Storage s = rstest::make_storage(a, nb, lower);
        const size_t started0 = observed.started().size();
        const int32_t status = rstest::within_limit("random interrupt", [&] {
          HostThreadContext* self = rs::current_thread();
          std::thread interrupter([&] {
            std::this_thread::sleep_for(std::chrono::microseconds(delay_us));
            if (on_caller) {
              self->interrupt(self, 0, nullptr);
              return;
            }
            // One of this run's started threads (the first to be started).
            for (int k = 0; k < 20000; ++k) {
              const std::vector<HostThreadContext*> st = observed.started();
              if (st.size() > started0) {
                st[started0]->interrupt(st[started0], 0, nullptr);
                return;
              }
              std::this_thread::yield();
            }
          });
          const int32_t r = factor(setup, n, nb, s.data(lower));
          interrupter.join();
          if (on_caller) {
            // The host's request stays pending after the run.
            EXPECT_EQ(rs::interrupt_flag(self), 1) << what;
            host().interrupt_current(1);
          } else {
            EXPECT_EQ(rs::interrupt_flag(self), 0) << what;
          }
          return r;
        });
        EXPECT_TRUE(status == rs::kStatusOk || status == rs::kStatusInterrupted)
            << what << ": " << status;
        if (status == rs::kStatusOk) {
          ++clean_runs;
          expect_factor(a, s, nb, lower, what);
        } else {
          ++interrupted_runs;
        }
        EXPECT_EQ(live(), before) << what;
      }
    }
  }
  // Most moments fall inside the run.
  EXPECT_GT(interrupted_runs, 0);
  RecordProperty("interrupted_runs", interrupted_runs);
  RecordProperty("clean_runs", clean_runs);
}

// ---- threads that cannot be started ---------------------------------------------

// A start that returns no object, at every start index: 1, after the
// threads already started were stopped and joined; nothing is left.
TEST_F(CholThreadedFailures, NullStartAtEveryIndex) {
  const int32_t n = 64, nb = 8;
  const Mat a = rstest::dominant_spd(n, 9);
  const rstest::LiveCounts before = live();
  rstest::within_limit("null starts", [&] {
    HostThreadContext* self = rs::current_thread();
    for (bool lower : {true, false})
      for (int32_t schedule : kSchedules)
        for (int32_t t : {2, 3, 8})
          for (int32_t k = 1; k < t; ++k) {
            const RunSetup setup{t, schedule, 1, lower};
            const std::string what = describe(setup) + " start " + std::to_string(k);
            rstest::Storage s = rstest::make_storage(a, nb, lower);
            const int64_t starts0 = host().calls(Service::kStartThread);
            host().fail_call(Service::kStartThread, k);
            EXPECT_EQ(factor(setup, n, nb, s.data(lower)), rs::kStatusNoResources) << what;
            host().fail_call(Service::kStartThread, 0);
            EXPECT_EQ(host().calls(Service::kStartThread) - starts0, k) << what;
            EXPECT_EQ(rs::interrupt_flag(self), 0) << what;
            EXPECT_EQ(live(), before) << what;
          }
    return 0;
  });
}

// Every per-thread object, record and lock of a run on several threads, made
// to fail in turn: 1, with everything made before released and no thread
// started.
TEST_F(CholThreadedFailures, EveryResourceFailureGives1) {
  const int32_t n = 40, nb = 8;
  const Mat a = rstest::dominant_spd(n, 15);
  const rstest::LiveCounts before = live();
  rstest::within_limit("resource failures", [&] {
    for (Service service : {Service::kMakeThreadObject, Service::kAllocate, Service::kMakeLock})
      for (bool lower : {true, false})
        for (int32_t schedule : kSchedules) {
          const RunSetup setup{4, schedule, 1, lower};
          const int64_t calls0 = host().calls(service);
          {
            rstest::Storage s = rstest::make_storage(a, nb, lower);
            EXPECT_EQ(factor(setup, n, nb, s.data(lower)), rs::kStatusOk);
          }
          // The context's own block is not one of the run's.
          const int64_t per_run =
              host().calls(service) - calls0 - (service == Service::kAllocate ? 1 : 0);
          for (int64_t k = 1; k <= per_run; ++k) {
            const std::string what = describe(setup) + " service " +
                                     std::to_string(static_cast<int>(service)) + " call " +
                                     std::to_string(k);
            rstest::Storage s = rstest::make_storage(a, nb, lower);
            const int64_t starts0 = host().calls(Service::kStartThread);
            // The context is made first: count from the call after it.
            host().fail_call(service, service == Service::kAllocate ? k + 1 : k);
            EXPECT_EQ(factor(setup, n, nb, s.data(lower)), rs::kStatusNoResources) << what;
            host().fail_call(service, 0);
            EXPECT_EQ(host().calls(Service::kStartThread), starts0) << what;
            EXPECT_EQ(live(), before) << what;
          }
        }
    return 0;
  });
}

// ---- waits that fail ---------------------------------------------------------------

// A static run waits twice (the first wait interruptible in strict mode),
// a dynamic run once.  A failing first wait is left to the final one; a
// failing final wait makes the run interrupt its threads and wait again,
// and gives 2 with everything released.
TEST_F(CholThreadedFailures, FailingWait) {
  const int32_t n = 96, nb = 8;
  const Mat a = rstest::dominant_spd(n, 10);
  const rstest::LiveCounts before = live();
  struct Case {
    int32_t schedule;
    int64_t failing_call;
    int32_t status;
  };
  const Case cases[] = {{rs::kScheduleStatic, 1, rs::kStatusOk},
                        {rs::kScheduleStatic, 2, rs::kStatusWaitFailed},
                        {rs::kScheduleStatic, 3, rs::kStatusOk},
                        {rs::kScheduleDynamic, 1, rs::kStatusWaitFailed},
                        {rs::kScheduleDynamic, 2, rs::kStatusOk}};
  for (bool lower : {true, false})
    for (const Case& c : cases)
      for (int32_t t : {2, 8}) {
        const RunSetup setup{t, c.schedule, 1, lower};
        const std::string what =
            describe(setup) + " failing wait " + std::to_string(c.failing_call);
        rstest::Storage s = rstest::make_storage(a, nb, lower);
        host().fail_call(Service::kWait, c.failing_call);
        const int32_t status = factor_watched(setup, n, nb, s.data(lower));
        host().fail_call(Service::kWait, 0);
        EXPECT_EQ(status, c.status) << what;
        if (status == rs::kStatusOk) expect_factor(a, s, nb, lower, what);
        EXPECT_EQ(live(), before) << what;
      }
}

// Both final waits fail: the threads may still run, so the run returns 2
// and leaves its records to the pool; the threads still end (they were
// told to), which the host's own teardown shows by joining them.
TEST(CholThreadedJoin, BothFinalWaitsFailLeaveTheRecords) {
  for (int32_t schedule : kSchedules) {
    for (bool lower : {true, false}) {
      const int32_t n = 96, nb = 8;
      const Mat a = rstest::dominant_spd(n, 11);
      rstest::Storage s = rstest::make_storage(a, nb, lower);  // outlives the host
      rstest::within_limit("failed join", [&] {
        rshost::ReferenceHost host;
        zoextent(host.services());
        host.set_setting(u"host.cpucorecount", 16);
        HostPool* pool = rs::make_pool(nullptr, "failed join");
        int32_t st = 0;
        rs::SolverContext* ctx = rs::context_create(pool, 0, &st);
        rs::context_set_option(ctx, rs::kOptionStrict, 1);
        rs::context_set_option(ctx, rs::kOptionThreadCount, 4);
        rs::context_set_option(ctx, rs::kOptionSchedule, schedule);
        const int64_t blocks0 = host.live_blocks();
        int32_t status;
        {
#if defined(__SANITIZE_ADDRESS__)
          // The locks and per-thread objects the run leaves behind are the
          // point of this test, not a leak to report.
          __lsan::ScopedDisabler left_on_purpose;
#endif
          WaitPlan plan;
          plan.fail_from = schedule == rs::kScheduleStatic ? 2 : 1;
          WaitOverride override_wait(&plan);
          status = rs::chol_factor_threaded(n, lower ? 0 : 1, nb, lower ? n + 3 : 0, s.data(lower),
                                            nullptr, ctx);
          EXPECT_EQ(plan.calls, plan.fail_from + 1);
        }
        EXPECT_EQ(status, rs::kStatusWaitFailed);
        // The run's records, locks and per-thread objects stay with the
        // pool and the host.
        EXPECT_GT(host.live_blocks(), blocks0);
        EXPECT_GT(host.live_thread_objects(), 0);
        rs::context_release(&ctx);
        zoextent(nullptr);
        return 0;  // the host joins the threads here
      });
    }
  }
}

// ---- the task pool that cannot grow ---------------------------------------------

// More than 100 blocks per thread: the tasks overflow the pool's first
// 1000 slots.  When it cannot grow the run ends with 1 (instead of losing
// tasks and polling for ever), during the run or already while seeding.
TEST_F(CholThreadedFailures, PoolThatCannotGrow) {
  const rstest::LiveCounts before = live();
  struct Case {
    int32_t n, threads;
    bool seeding;  // the seeds alone overflow the pool
    bool lower;
  };
  const Case cases[] = {
      {210, 2, false, true}, {210, 2, false, false}, {305, 3, false, true}, {1202, 2, true, true}};
  for (const Case& c : cases) {
    const bool lower = c.lower;
    const Mat a = rstest::dominant_spd(c.n, 13);
    NoGrowthPool ng;
    ng.hdr = HostPool{};
    ng.hdr.destroy = &ng_destroy;
    ng.hdr.allocate = &ng_allocate;
    ng.hdr.free = &ng_free;
    ng.hdr.reallocate = &ng_reallocate;
    ng.real = alloc_;
    const RunSetup setup{c.threads, rs::kScheduleDynamic, 1, lower};
    const std::string what = describe(setup) + " n " + std::to_string(c.n);
    rstest::Storage s = rstest::make_storage(a, 1, lower);
    const int64_t starts0 = host().calls(Service::kStartThread);
    const int32_t status = rstest::within_limit("pool growth", [&] {
      return factor(setup, c.n, 1, s.data(lower), nullptr, nullptr, &ng.hdr);
    });
    EXPECT_GT(ng.reallocations.load(), 0) << what;
    EXPECT_EQ(status, rs::kStatusNoResources) << what;
    if (c.seeding) {
      EXPECT_EQ(host().calls(Service::kStartThread), starts0) << what;
    }
    EXPECT_EQ(live(), before) << what;
  }
}

// ---- the records handed to the host -----------------------------------------------

// Start records carry only the entry, the state and the per-thread object;
// the wait set lists the per-thread objects of the started threads, with
// flags 6 for the first wait of a strict static run and 2 otherwise.
TEST_F(CholThreadedFailures, StartRecordsAndWaitSets) {
  const int32_t n = 64, nb = 8, t = 4;
  const Mat a = rstest::dominant_spd(n, 14);
  ObservedHost observed(host());
  struct Case {
    int32_t schedule, strict;
    std::vector<int32_t> flags;
  };
  const Case cases[] = {{rs::kScheduleStatic, 1, {6, 2}},
                        {rs::kScheduleStatic, 0, {2, 2}},
                        {rs::kScheduleDynamic, 1, {2}}};
  for (const Case& c : cases) {
    rstest::Storage s = rstest::make_storage(a, nb, true);
    WaitPlan plan;
    const size_t objects0 = g_start_objects.size();
    const int32_t status = rstest::within_limit("records", [&] {
      WaitOverride override_wait(&plan);
      return factor(RunSetup{t, c.schedule, c.strict, true}, n, nb, s.data(true));
    });
    EXPECT_EQ(status, rs::kStatusOk);
    EXPECT_EQ(plan.flags, c.flags);
    EXPECT_EQ(plan.bad_sets, 0);
    std::vector<const HostThreadObject*> named(g_start_objects.begin() + objects0,
                                               g_start_objects.end());
    ASSERT_EQ(named.size(), static_cast<size_t>(t - 1));
    EXPECT_EQ(std::vector<const HostThreadObject*>(plan.listed.begin(), plan.listed.end()), named);
  }
  EXPECT_EQ(g_bad_start_records, 0);
}

}  // namespace
