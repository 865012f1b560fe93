// Shared pieces of the threaded Cholesky tests: a host bound with 16 cores,
// one run of chol_factor_threaded with a given thread count, schedule and
// strict flag, the packed upper storage, a watchdog, and the host's live
// object counts.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <thread>
#include <utility>
#include <vector>

#include "cholesky/chol_run_state.h"
#include "cholesky/chol_test_support.h"
#include "cholesky/chol_threaded.h"
#include "common/status.h"
#include "runtime/context.h"
#include "runtime/host_services.h"
#include "support/test_host.h"

namespace rstest {

// Runs f on a thread of its own and returns its result; aborts the test
// program with a message when f has not returned within the time limit
// (a hang must fail, not stall the test run).
template <typename F>
auto within_limit(const char* what, F&& f) -> decltype(f()) {
  // Generous: a hang is detected, normal runs under ThreadSanitizer fit.
  constexpr std::chrono::seconds kLimit{60};
  std::packaged_task<decltype(f())()> task(std::forward<F>(f));
  auto done = task.get_future();
  std::thread runner(std::move(task));
  if (done.wait_for(kLimit) != std::future_status::ready) {
    std::fprintf(stderr, "watchdog: %s did not return within %lld s\n", what,
                 static_cast<long long>(kLimit.count()));
    std::fflush(stderr);
    std::abort();
  }
  runner.join();
  return done.get();
}

struct RunSetup {
  int32_t threads;   // asked for through option 0 (capped by the blocks)
  int32_t schedule;  // rs::kScheduleStatic or rs::kScheduleDynamic
  int32_t strict;
  bool lower;
};

inline const char* schedule_name(int32_t schedule) {
  return schedule == rs::kScheduleStatic ? "static" : "dynamic";
}

// The matrix in the storage of a run: lower (leading dimension n + 3, the
// padding and the upper triangle guarded) or packed upper.
struct Storage {
  Mat lower;
  std::vector<double> packed;
  double* data(bool is_lower) { return is_lower ? lower.data() : packed.data(); }
};

inline Storage make_storage(const Mat& a, int32_t nb, bool lower) {
  Storage s;
  if (lower) {
    s.lower = Mat(a.n, a.n, a.n + 3);
    for (int32_t j = 0; j < a.n; ++j)
      for (int32_t i = 0; i < a.n; ++i) s.lower(i, j) = a(i, j);
    guard_other_triangle(s.lower, true);
  } else {
    s.packed = pack_upper(a, nb);
  }
  return s;
}

// The factor's triangle as a full matrix (zeros elsewhere).
inline Mat factor_of(const Storage& s, int32_t n, int32_t nb, bool lower) {
  if (!lower) return unpack_upper(s.packed, n, nb);
  Mat l(n, n);
  for (int32_t j = 0; j < n; ++j)
    for (int32_t i = j; i < n; ++i) l(i, j) = s.lower(i, j);
  return l;
}

// LAPACK's factor of a in the same triangle.
inline Mat lapack_factor(const Mat& a, bool lower) {
  Mat r(a.n, a.n);
  for (int32_t j = 0; j < a.n; ++j)
    for (int32_t i = 0; i < a.n; ++i) r(i, j) = a(i, j);
  EXPECT_EQ(invoracle::dpotrf(lower ? 'L' : 'U', a.n, r.data(), r.ld), 0);
  Mat t(a.n, a.n);
  for (int32_t j = 0; j < a.n; ++j)
    for (int32_t i = lower ? j : 0; i < (lower ? a.n : j + 1); ++i) t(i, j) = r(i, j);
  return t;
}

// Count of entries whose bits differ.
inline int64_t differing_bits(const Mat& x, const Mat& y) {
  int64_t d = 0;
  for (size_t k = 0; k < x.a.size(); ++k) d += rs::to_bits(x.a[k]) != rs::to_bits(y.a[k]);
  return d;
}

// Live host objects, to be back where they were after every run.
struct LiveCounts {
  int64_t blocks, locks, thread_objects;
  bool operator==(const LiveCounts&) const = default;
};

// A reference host bound to the library with "host.cpucorecount" 16, a
// pool for the runs' contexts, and one run of the factorisation.
class ThreadsFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    host().set_setting(u"host.cpucorecount", 16);
    alloc_ = rs::make_pool(nullptr, "threaded test");
    ASSERT_NE(alloc_, nullptr);
  }
  void TearDown() override { rs::pool_destroy(alloc_); }
  rshost::ReferenceHost& host() { return bound_.host(); }
  LiveCounts live() {
    return LiveCounts{host().live_blocks(), host().live_locks(), host().live_thread_objects()};
  }

  // One factorisation of storage (order n, block size nb) by setup, on the
  // calling thread; the context comes from allocator (by default the
  // fixture's pool) and is released afterwards.  *threads_used receives the
  // context's thread count.
  int32_t factor(const RunSetup& setup, int32_t n, int32_t nb, double* a,
                 const double* tol_vector = nullptr, int32_t* threads_used = nullptr,
                 HostPool* allocator = nullptr) {
    int32_t st = 0;
    rs::SolverContext* ctx = rs::context_create(allocator != nullptr ? allocator : alloc_, 0, &st);
    if (ctx == nullptr) return -100;
    rs::context_set_option(ctx, rs::kOptionStrict, setup.strict);
    rs::context_set_option(ctx, rs::kOptionThreadCount, setup.threads);
    rs::context_set_option(ctx, rs::kOptionSchedule, setup.schedule);
    if (threads_used != nullptr) *threads_used = ctx->thread_count;
    const int32_t status = rs::chol_factor_threaded(n, setup.lower ? 0 : 1, nb,
                                                    setup.lower ? n + 3 : 0, a, tol_vector, ctx);
    rs::context_release(&ctx);
    return status;
  }

  // The same under the watchdog, on a thread of its own.
  int32_t factor_watched(const RunSetup& setup, int32_t n, int32_t nb, double* a,
                         const double* tol_vector = nullptr) {
    return within_limit("chol_factor_threaded",
                        [&] { return factor(setup, n, nb, a, tol_vector); });
  }

  BoundHost bound_;
  HostPool* alloc_ = nullptr;
};

}  // namespace rstest
