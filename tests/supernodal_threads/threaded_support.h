// Shared pieces of the threaded supernodal tests: a watchdog that ends the
// test program when a run hangs, a fixture with a bound reference host, a
// pool and a context, a fake thread team with a configurable slot order and
// scripted waits, and helpers that lay out, factor and compare factors.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "common/status.h"
#include "runtime/context.h"
#include "runtime/host_services.h"
#include "supernodal/supernodal_destroy.h"
#include "supernodal/supernodal_factor_threaded.h"
#include "support/matrices.h"
#include "support/supernodal_layout.h"
#include "support/test_host.h"

namespace sntest {

// Ends the program with a message when it is not disarmed within the limit
// (a hung run must fail, not stall the test run).  Generous, so that runs
// under ThreadSanitizer fit.
class Watchdog {
 public:
  explicit Watchdog(const char* what) : what_(what), thread_([this] { watch(); }) {}
  ~Watchdog() {
    {
      std::lock_guard<std::mutex> g(mutex_);
      done_ = true;
    }
    cv_.notify_all();
    thread_.join();
  }

 private:
  void watch() {
    std::unique_lock<std::mutex> lk(mutex_);
    if (!cv_.wait_for(lk, std::chrono::seconds(120), [this] { return done_; })) {
      std::fprintf(stderr, "watchdog: %s did not finish within 120 s\n", what_);
      std::fflush(stderr);
      std::abort();
    }
  }
  const char* what_;
  std::mutex mutex_;
  std::condition_variable cv_;
  bool done_ = false;
  std::thread thread_;
};

// A thread team for tests.  Submission k of a phase runs on slot
// order[k % order.size()] (the driver must have filled every slot before
// its first submission); a job runs on a std::thread of its own, started at
// once or, with `deferred`, assembly jobs only when the team is waited for.  The waits
// answer from a script of (wait_a, wait_b, join) entries, then (0, 0,
// joined); an entry with join false answers without joining its jobs,
// which then stay alive for a later wait.  With `gate_workers` every job of
// the second phase (the workers), once its entry has returned, waits for a
// gate that opens at the next wait that joins, and then runs its entry
// once more: a worker alive and starting late, after the driver returned.
// (Jobs must run concurrently with the calling thread's worker: a worker
// list seeded with one task is never robbed, so a team that held its
// workers back would stall the run.)
struct FakeTeam {
  struct Answer {
    int32_t a;
    int32_t b;
    bool join;
  };

  // The team object the driver sees, with the way back to this record.
  struct Object {
    rs::TeamObject object;
    FakeTeam* owner;
  };
  Object handle{};
  void* buffer[3] = {};
  std::vector<unsigned char> slots;
  std::vector<int32_t> order;
  bool deferred = false;
  bool gate_workers = false;
  std::function<void()> before_worker;  // run by each worker job before its entry

  std::mutex mutex;
  std::condition_variable cv;
  bool gate_open = false;
  std::vector<std::thread> running;
  std::vector<std::function<void()>> pending;
  std::deque<Answer> script;
  Answer current{0, 0, true};
  int32_t phase = 0;
  int32_t submitted_in_phase = 0;
  int32_t submits = 0;
  int32_t waits = 0;
  std::vector<int32_t> slots_used;

  explicit FakeTeam(int32_t slot_count) {
    slots.assign(static_cast<size_t>(slot_count) * sizeof(rs::SupernodalWorkerContext), 0);
    for (int32_t i = 0; i < slot_count; ++i) order.push_back(i);
    handle.owner = this;
    handle.object.submit = &FakeTeam::submit;
    handle.object.completion_a = &FakeTeam::completion_a;
    handle.object.completion_b = &FakeTeam::completion_b;
    buffer[1] = slots.data();
    team = rs::ThreadTeam{&handle.object, nullptr, nullptr, buffer, nullptr};
  }
  ~FakeTeam() { join_all(true); }
  rs::ThreadTeam team{};

  static FakeTeam* of(rs::TeamObject* o) { return reinterpret_cast<Object*>(o)->owner; }

  void* slot(int32_t i) {
    return slots.data() + static_cast<size_t>(i) * sizeof(rs::SupernodalWorkerContext);
  }

  static void submit(rs::TeamObject* o, void* words, void*, void*, void*) {
    FakeTeam* t = of(o);
    void** w = static_cast<void**>(words);
    auto entry = reinterpret_cast<int32_t (*)(void*)>(w[0]);
    const int32_t k = t->submitted_in_phase++;
    const int32_t s = t->order[static_cast<size_t>(k) % t->order.size()];
    void* argument = static_cast<unsigned char*>(w[1]) +
                     static_cast<size_t>(s) * sizeof(rs::SupernodalWorkerContext);
    ++t->submits;
    t->slots_used.push_back(s);
    const bool worker = t->phase == 1;
    auto job = [t, entry, argument, worker] {
      if (worker && t->before_worker) t->before_worker();
      entry(argument);
      if (worker && t->gate_workers) {
        {
          std::unique_lock<std::mutex> lk(t->mutex);
          t->cv.wait(lk, [t] { return t->gate_open; });
        }
        entry(argument);
      }
    };
    if (t->deferred && !worker) {
      t->pending.push_back(job);
    } else {
      t->running.emplace_back(job);
    }
  }

  void join_all(bool open_gate) {
    if (open_gate) {
      std::lock_guard<std::mutex> g(mutex);
      gate_open = true;
    }
    cv.notify_all();
    for (auto& job : pending) running.emplace_back(job);
    pending.clear();
    for (auto& th : running) th.join();
    running.clear();
  }

  static int32_t completion_a(rs::TeamObject* o) {
    FakeTeam* t = of(o);
    ++t->waits;
    t->current = Answer{0, 0, true};
    if (!t->script.empty()) {
      t->current = t->script.front();
      t->script.pop_front();
    }
    if (t->current.join) {
      t->join_all(t->phase >= 1);
      t->phase += t->submitted_in_phase > 0 ? 1 : 0;
      t->submitted_in_phase = 0;
    }
    return t->current.a;
  }
  static int32_t completion_b(rs::TeamObject* o) { return of(o)->current.b; }
};

class ThreadedFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    pool_ = rs::make_pool(nullptr, "supernodal threads test");
    ASSERT_NE(pool_, nullptr);
    int32_t status = 0;
    context_ = rs::context_create(pool_, 0, &status);
    ASSERT_NE(context_, nullptr);
    baseline_blocks_ = host().live_blocks();
    baseline_locks_ = host().live_locks();
    baseline_objects_ = host().live_thread_objects();
  }
  void TearDown() override {
    context_->team = nullptr;
    rs::context_release(&context_);
    rs::pool_destroy(pool_);
  }
  rshost::ReferenceHost& host() { return bound_.host(); }

  BuiltFactor layout(const LowerCsc& c, const std::vector<int32_t>& first_column,
                     const Options& options) {
    BuiltFactor b;
    const Structure st = structure_from_partition(c, first_column);
    EXPECT_TRUE(build_factor(context_, c, st, options, &b));
    return b;
  }
  int32_t factor(BuiltFactor* b) {
    return rs::supernodal_factor_threaded(context_, b->factor, &b->record);
  }
  void destroy(BuiltFactor* b) {
    EXPECT_EQ(rs::supernodal_factor_destroy(context_, &b->factor, &b->work), 0);
    EXPECT_EQ(b->factor, nullptr);
  }
  void expect_released() {
    EXPECT_EQ(host().live_blocks(), baseline_blocks_);
    EXPECT_EQ(host().live_locks(), baseline_locks_);
    EXPECT_EQ(host().live_thread_objects(), baseline_objects_);
  }

  // Lays out c on `threads` threads, factors it and returns the dense L
  // (empty when the factorisation failed); the factor is torn down.
  std::vector<double> factor_dense(const LowerCsc& c, const std::vector<int32_t>& partition,
                                   Options options, int32_t threads, int32_t* status) {
    options.threads = threads;
    BuiltFactor b = layout(c, partition, options);
    if (b.factor == nullptr) {
      *status = -100;
      return {};
    }
    *status = factor(&b);
    std::vector<double> l;
    if (*status == 0) l = factor_to_dense(b);
    EXPECT_EQ(b.factor->threaded, -1);
    destroy(&b);
    return l;
  }

  rstest::BoundHost bound_;
  HostPool* pool_ = nullptr;
  rs::SolverContext* context_ = nullptr;
  int64_t baseline_blocks_ = 0;
  int64_t baseline_locks_ = 0;
  int64_t baseline_objects_ = 0;
};

inline double max_abs(const std::vector<double>& a) {
  double m = 0.0;
  for (double v : a) m = std::fmax(m, std::fabs(v));
  return m;
}

inline double max_difference(const std::vector<double>& a, const std::vector<double>& b) {
  double m = 0.0;
  for (size_t k = 0; k < a.size(); ++k) m = std::fmax(m, std::fabs(a[k] - b[k]));
  return m;
}

// After a complete run: every off-diagonal block solved, every diagonal
// block at 0 (or solved for a narrow last panel sharing its row block with
// external rows), the lists and the pool empty, every initial task handed
// out.
inline void expect_run_complete(const rs::SupernodalFactor* f) {
  const int32_t w = f->panel_width;
  for (int32_t s = 0; s < f->supernode_count; ++s) {
    const int32_t d = rs::sn_columns(f, s), h = rs::sn_rows(f, s);
    const int32_t kn = rs::sn_panel_count(d, w), bn = rs::sn_row_block_count(h, w);
    for (int32_t k = 0; k < kn; ++k) {
      const int32_t wk = rs::sn_panel_width(d, w, k);
      const bool shared = k == kn - 1 && wk < w && h > d;
      EXPECT_EQ(f->block_counters[s][k * bn + k], shared ? -2 : 0) << "s " << s << " k " << k;
      for (int32_t i = k + 1; i < bn; ++i) EXPECT_EQ(f->block_counters[s][k * bn + i], -2);
    }
  }
  for (int32_t t = 0; t < f->thread_count; ++t)
    EXPECT_EQ(rs::task_list_count(&f->task_lists[t]), 0);
  for (int32_t kind = 0; kind < 4; ++kind) EXPECT_EQ(f->task_pool->heads[kind], -1);
  EXPECT_EQ(f->next_initial_task, f->initial_task_count);
  EXPECT_EQ(f->run_finished.value, f->supernode_count);
}

}  // namespace sntest
