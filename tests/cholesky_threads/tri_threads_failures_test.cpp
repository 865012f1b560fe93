// Failures of the threaded triangular inverse and triangle product on
// several threads, each run under a watchdog: a thread that cannot be
// started, records and per-thread objects that cannot be made, waits that
// fail, the host's interrupts before and during the run; and the same
// injections through the whole SPD inverse sweep.  Every run ends with its
// status, gives back every block, lock and per-thread object, and leaves
// the calling thread's interrupt request as the host left it.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "cholesky/spd_inverse.h"
#include "tri_threads_support.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace {

using rshost::Service;
using rstest::Mat;
using tritest::Routine;
using tritest::Storage;

class TriThreadedFailures : public tritest::TriThreadsFixture {};

// ---- threads that cannot be started ---------------------------------------------

// A start that returns no object, at every start index: 1, after the
// threads already started were stopped and joined; nothing is left.
TEST_F(TriThreadedFailures, NullStartAtEveryIndex) {
  const int32_t n = 200, nb = 8;
  const rstest::LiveCounts before = live();
  rstest::within_limit("null starts", [&] {
    HostThreadContext* self = rs::current_thread();
    for (const Routine& r : tritest::kRoutines)
      for (const bool lower : {true, false}) {
        const Mat t = tritest::factor_triangle(n, lower, 5);
        for (const int32_t threads : {2, 3, 8, 16})
          for (int32_t k = 1; k < threads; ++k) {
            const std::string what =
                tritest::describe(r, lower, nb, threads) + " start " + std::to_string(k);
            Storage s(t, nb, lower);
            const int64_t starts0 = host().calls(Service::kStartThread);
            host().fail_call(Service::kStartThread, k);
            EXPECT_EQ(run(r, s, threads), rs::kStatusNoResources) << what;
            host().fail_call(Service::kStartThread, 0);
            EXPECT_EQ(host().calls(Service::kStartThread) - starts0, k) << what;
            EXPECT_EQ(rs::interrupt_flag(self), 0) << what;
            EXPECT_EQ(live(), before) << what;
            EXPECT_EQ(s.guard_damage(), 0) << what;
          }
      }
    return 0;
  });
}

// ---- records that cannot be made --------------------------------------------------

// Every per-thread object and every record of a run on several threads made
// to fail in turn: 1, with everything made before released and no thread
// started.  (The routines make no lock.)
TEST_F(TriThreadedFailures, EveryRecordFailureGives1) {
  const int32_t n = 120, nb = 16, threads = 4;
  const rstest::LiveCounts before = live();
  rstest::within_limit("record failures", [&] {
    for (const Routine& r : tritest::kRoutines)
      for (const bool lower : {true, false}) {
        const Mat t = tritest::factor_triangle(n, lower, 6);
        for (const Service service : {Service::kMakeThreadObject, Service::kAllocate}) {
          const int64_t calls0 = host().calls(service);
          const int64_t locks0 = host().calls(Service::kMakeLock);
          {
            Storage s(t, nb, lower);
            EXPECT_EQ(run(r, s, threads), rs::kStatusOk);
          }
          EXPECT_EQ(host().calls(Service::kMakeLock), locks0);
          // The context's own block is not one of the run's.
          const int64_t per_run =
              host().calls(service) - calls0 - (service == Service::kAllocate ? 1 : 0);
          EXPECT_GT(per_run, 0);
          for (int64_t k = 1; k <= per_run; ++k) {
            const std::string what = tritest::describe(r, lower, nb, threads) + " service " +
                                     std::to_string(static_cast<int>(service)) + " call " +
                                     std::to_string(k);
            Storage s(t, nb, lower);
            const int64_t starts0 = host().calls(Service::kStartThread);
            // The context is made first: count from the call after it.
            host().fail_call(service, service == Service::kAllocate ? k + 1 : k);
            EXPECT_EQ(run(r, s, threads), rs::kStatusNoResources) << what;
            host().fail_call(service, 0);
            EXPECT_EQ(host().calls(Service::kStartThread), starts0) << what;
            EXPECT_EQ(live(), before) << what;
            // Nothing was computed.
            EXPECT_EQ(rstest::differing_bits(s.triangle(), t), 0) << what;
          }
        }
      }
    return 0;
  });
}

// ---- waits that fail ---------------------------------------------------------------

// The final wait fails while the started threads may still work: the run
// raises the abort word, interrupts them and waits again; 2 with everything
// released.  A run whose first wait succeeds is untouched by a later
// failure.
TEST_F(TriThreadedFailures, FailingWaitGives2) {
  const int32_t n = 200, nb = 8;
  const rstest::LiveCounts before = live();
  for (const Routine& r : tritest::kRoutines)
    for (const bool lower : {true, false}) {
      const Mat t = tritest::factor_triangle(n, lower, 7);
      for (const int32_t threads : {2, 4, 16}) {
        const std::string what = tritest::describe(r, lower, nb, threads);
        Storage s(t, nb, lower);
        const int64_t waits0 = host().calls(Service::kWait);
        host().fail_call(Service::kWait, 1);
        EXPECT_EQ(run_watched(r, s, threads), rs::kStatusWaitFailed) << what;
        host().fail_call(Service::kWait, 0);
        EXPECT_EQ(host().calls(Service::kWait) - waits0, 2) << what;
        EXPECT_EQ(live(), before) << what;
        EXPECT_EQ(s.guard_damage(), 0) << what;
      }
    }
}

// The calling thread's wait slot answering 1 to every call.
int32_t wait_fails(HostThreadContext*, ThreadWaitSet*) { return 1; }

// Both final waits fail: the threads may still run, so the run returns 2
// and leaves what they can reach (records, per-thread objects) to the pool
// and the host; the threads still end (they were told to), which the
// host's own teardown shows by joining them.
TEST(TriThreadedJoin, BothFinalWaitsFailLeaveTheRecords) {
  const int32_t n = 200, nb = 8;
  for (const Routine& r : tritest::kRoutines)
    for (const bool lower : {true, false}) {
      const Mat t = tritest::factor_triangle(n, lower, 8);
      Storage s(t, nb, lower);  // outlives the host
      rstest::within_limit("failed join", [&] {
        rshost::ReferenceHost host;
        zoextent(host.services());
        host.set_setting(u"host.cpucorecount", 16);
        HostPool* pool = rs::make_pool(nullptr, "failed join");
        int32_t st = 0;
        rs::SolverContext* ctx = rs::context_create(pool, 0, &st);
        rs::context_set_option(ctx, rs::kOptionThreadCount, 4);
        const int64_t blocks0 = host.live_blocks();
        int32_t status;
        {
#if defined(__SANITIZE_ADDRESS__)
          // The per-thread objects the run leaves behind are the point of
          // this test, not a leak to report.
          __lsan::ScopedDisabler left_on_purpose;
#endif
          HostThreadContext* self = rs::current_thread();
          auto* original = self->wait;
          self->wait = &wait_fails;
          status = r.threaded(n, lower ? 0 : 1, nb, s.lda(), s.data(), ctx);
          self->wait = original;
        }
        EXPECT_EQ(status, rs::kStatusWaitFailed) << tritest::describe(r, lower, nb, 4);
        EXPECT_GT(host.live_blocks(), blocks0);
        EXPECT_EQ(host.live_thread_objects(), 3);
        rs::context_release(&ctx);
        zoextent(nullptr);
        return 0;  // the host joins the threads here
      });
    }
}

// ---- the host's interrupts ------------------------------------------------------

// A request pending before the run: 13 on every thread count, and the
// request is still pending afterwards.
TEST_F(TriThreadedFailures, PendingInterruptGives13AndStaysRaised) {
  const int32_t n = 200, nb = 8;
  const rstest::LiveCounts before = live();
  rstest::within_limit("pending interrupt", [&] {
    HostThreadContext* self = rs::current_thread();
    for (const Routine& r : tritest::kRoutines)
      for (const bool lower : {true, false}) {
        const Mat t = tritest::factor_triangle(n, lower, 9);
        for (const int32_t threads : {2, 4, 16}) {
          const std::string what = tritest::describe(r, lower, nb, threads);
          Storage s(t, nb, lower);
          host().interrupt_current(0);
          EXPECT_EQ(run(r, s, threads), rs::kStatusInterrupted) << what;
          EXPECT_EQ(rs::interrupt_flag(self), 1) << what;
          host().interrupt_current(1);
          EXPECT_EQ(live(), before) << what;
        }
      }
    return 0;
  });
}

// The bound host's table with start_thread wrapped so that the test can
// reach the threads a run starts.
std::mutex g_started_mutex;
std::vector<HostThreadContext*> g_started;
HostThreadContext* (*g_start)(HostServices*, const ThreadStartRecord*, void*,
                              const char*) = nullptr;

HostThreadContext* start_kept(HostServices* s, const ThreadStartRecord* record, void* zero,
                              const char* name) {
  HostThreadContext* object = g_start(s, record, zero, name);
  std::lock_guard<std::mutex> g(g_started_mutex);
  if (object != nullptr) g_started.push_back(object);
  return object;
}

class StartsKept {
 public:
  explicit StartsKept(rshost::ReferenceHost& host) : host_(host) {
    table_ = *reinterpret_cast<rshost::ReferenceHost::Table*>(host.services());
    g_start = table_.services.start_thread;
    table_.services.start_thread = &start_kept;
    zoextent(&table_.services);
  }
  ~StartsKept() { zoextent(host_.services()); }
  // The first thread started after `since` earlier starts, or null.
  HostThreadContext* started_after(size_t since) {
    std::lock_guard<std::mutex> g(g_started_mutex);
    return g_started.size() > since ? g_started[since] : nullptr;
  }
  size_t count() {
    std::lock_guard<std::mutex> g(g_started_mutex);
    return g_started.size();
  }

 private:
  rshost::ReferenceHost& host_;
  rshost::ReferenceHost::Table table_;
};

// The host interrupts the calling thread, or one started thread, at a
// random moment of the run.  The run ends with 0 and the result of one
// thread bit for bit, or with 13; the host's own request on the calling
// thread is never withdrawn.
TEST_F(TriThreadedFailures, InterruptsAtRandomMoments) {
  const int32_t n = 200, nb = 8, threads = 4;
  const rstest::LiveCounts before = live();
  std::mt19937_64 gen(2024);
  StartsKept kept(host());
  int32_t interrupted_runs = 0;
  for (const Routine& r : tritest::kRoutines)
    for (const bool lower : {true, false}) {
      const Mat t = tritest::factor_triangle(n, lower, 10);
      const Mat single = one_thread(r, t, nb, lower);
      // The length of an undisturbed run sets the range of the moments.
      const auto t0 = std::chrono::steady_clock::now();
      {
        Storage s(t, nb, lower);
        ASSERT_EQ(run_watched(r, s, threads), rs::kStatusOk);
      }
      const int64_t span_us =
          std::max<int64_t>(50, std::chrono::duration_cast<std::chrono::microseconds>(
                                    std::chrono::steady_clock::now() - t0)
                                    .count());
      for (int32_t round = 0; round < 10; ++round) {
        const bool on_caller = round % 2 == 0;
        const int64_t delay_us = std::uniform_int_distribution<int64_t>(0, span_us)(gen);
        const std::string what = tritest::describe(r, lower, nb, threads) +
                                 (on_caller ? " caller" : " started") + " after " +
                                 std::to_string(delay_us) + " us";
        Storage s(t, nb, lower);
        const size_t started0 = kept.count();
        const int32_t status = rstest::within_limit("random interrupt", [&] {
          HostThreadContext* self = rs::current_thread();
          std::thread interrupter([&] {
            std::this_thread::sleep_for(std::chrono::microseconds(delay_us));
            if (on_caller) {
              self->interrupt(self, 0, nullptr);
              return;
            }
            for (int k = 0; k < 20000; ++k) {
              if (HostThreadContext* first = kept.started_after(started0)) {
                first->interrupt(first, 0, nullptr);
                return;
              }
              std::this_thread::yield();
            }
          });
          const int32_t result = run(r, s, threads);
          interrupter.join();
          EXPECT_EQ(rs::interrupt_flag(self), on_caller ? 1 : 0) << what;
          if (on_caller) host().interrupt_current(1);
          return result;
        });
        if (status == rs::kStatusOk) {
          EXPECT_EQ(rstest::differing_bits(s.triangle(), single), 0) << what;
        } else {
          EXPECT_EQ(status, rs::kStatusInterrupted) << what;
          ++interrupted_runs;
        }
        EXPECT_EQ(live(), before) << what;
        EXPECT_EQ(s.guard_damage(), 0) << what;
      }
    }
  // Most moments fall inside the run.
  EXPECT_GT(interrupted_runs, 0);
  RecordProperty("interrupted_runs", interrupted_runs);
}

// ---- the whole SPD inverse sweep ---------------------------------------------------

using SpdInjection = std::tuple<int32_t, Service>;  // schedule, failing service

class SpdInverseThreadedFailures : public rstest::ThreadsFixture,
                                   public ::testing::WithParamInterface<SpdInjection> {
 protected:
  // The full inverse of a (lower triangle, lda n + 3) on eight threads
  // (blocks of 104 with the static schedule, 136 with the dynamic one: three
  // blocks either way), the strict flag set as the operations set it.
  int32_t sweep(const Mat& a, int32_t schedule, Mat* m) {
    int32_t st = 0;
    rs::SolverContext* ctx = rs::context_create(alloc_, 0, &st);
    if (ctx == nullptr) return -100;
    rs::context_set_option(ctx, rs::kOptionStrict, 1);
    rs::context_set_option(ctx, rs::kOptionThreadCount, 8);
    rs::context_set_option(ctx, rs::kOptionSchedule, schedule);
    *m = invtest::guarded_triangle(a, true);
    const int32_t status = rs::spd_inverse(a.n, a.n, m->ld, m->data(), nullptr, nullptr, ctx);
    rs::context_release(&ctx);
    return status;
  }
};

// Every record, lock, per-thread object, start and wait of the sweep's
// three threaded stages (the factorisation, the inverse, the product)
// made to fail in turn: 1 (2 for a wait) from the stage that failed, with
// everything released; a pending interrupt gives 13 and stays pending.
TEST_P(SpdInverseThreadedFailures, EveryInjectionEndsWithItsStatus) {
  const auto [schedule, service] = GetParam();
  const Mat a = rstest::dominant_spd(300, 12);
  const rstest::LiveCounts before = live();
  const int64_t calls0 = host().calls(service);
  Mat clean;
  ASSERT_EQ(rstest::within_limit("sweep", [&] { return sweep(a, schedule, &clean); }),
            rs::kStatusOk);
  // The context's own block is not one of the run's.
  const int64_t per_run = host().calls(service) - calls0 - (service == Service::kAllocate ? 1 : 0);
  if (service != Service::kMakeLock || schedule == rs::kScheduleDynamic) {
    EXPECT_GT(per_run, 0);
  }
  for (int64_t k = 1; k <= per_run; ++k) {
    const std::string what = "call " + std::to_string(k);
    Mat m;
    host().fail_call(service, service == Service::kAllocate ? k + 1 : k);
    const int32_t status = rstest::within_limit("sweep", [&] { return sweep(a, schedule, &m); });
    host().fail_call(service, 0);
    if (service != Service::kWait) {
      EXPECT_EQ(status, rs::kStatusNoResources) << what;
    } else if (status == rs::kStatusOk) {
      // The first wait of a static factorisation: its failure is left to
      // the final wait, which succeeds.
      EXPECT_EQ(schedule, rs::kScheduleStatic) << what;
      EXPECT_EQ(rstest::differing_bits(m, clean), 0) << what;
    } else {
      EXPECT_EQ(status, rs::kStatusWaitFailed) << what;
    }
    EXPECT_EQ(live(), before) << what;
    EXPECT_EQ(invtest::guard_damage(m, true), 0) << what;
  }
  if (service == Service::kWait) {
    Mat m;
    rstest::within_limit("pending interrupt", [&] {
      host().interrupt_current(0);
      EXPECT_EQ(sweep(a, schedule, &m), rs::kStatusInterrupted);
      EXPECT_EQ(rs::interrupt_flag(rs::current_thread()), 1);
      host().interrupt_current(1);
      return 0;
    });
    EXPECT_EQ(live(), before);
  }
}

const char* service_name(Service service) {
  switch (service) {
    case Service::kAllocate:
      return "allocate";
    case Service::kMakeLock:
      return "lock";
    case Service::kMakeThreadObject:
      return "thread_object";
    case Service::kStartThread:
      return "start";
    case Service::kWait:
      return "wait";
    default:
      return "other";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Services, SpdInverseThreadedFailures,
    ::testing::Combine(::testing::Values(rs::kScheduleStatic, rs::kScheduleDynamic),
                       ::testing::Values(Service::kAllocate, Service::kMakeLock,
                                         Service::kMakeThreadObject, Service::kStartThread,
                                         Service::kWait)),
    [](const auto& info) {
      return std::string(rstest::schedule_name(std::get<0>(info.param))) + "_" +
             service_name(std::get<1>(info.param));
    });

}  // namespace
