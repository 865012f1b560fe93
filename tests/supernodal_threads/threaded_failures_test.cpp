// Failure paths of the supernodal factorisation on several threads: a run
// lock that cannot be made, failing waits (host threads and thread team,
// team answers that would cancel in a sum, waits that fail twice and leave
// live jobs to teardown), the interrupt flag, failing diagonal blocks in
// several workers, failing pool growth, and workspaces that cannot be
// addressed.
#include <climits>

#include "threaded_support.h"

namespace sntest {
namespace {

using rshost::Service;
using ThreadedFailures = ThreadedFixture;

LowerCsc grid() { return laplacian_3d(5, 4, 4); }
std::vector<int32_t> grid_partition(int32_t n) { return partition_by_sizes(n, {3, 7, 2, 5}); }

// Runs on T = 4 host threads, or through a team of 3 jobs.
struct Path {
  const char* name;
  bool team;
};
const Path kPaths[] = {{"host_threads", false}, {"team", true}};

TEST_F(ThreadedFailures, RunLockThatCannotBeMadeGives1BeforeAnythingStarts) {
  Watchdog watchdog("ThreadedFailures.RunLockThatCannotBeMadeGives1BeforeAnythingStarts");
  const LowerCsc c = grid();
  for (const Path& path : kPaths) {
    for (int64_t k = 1; k <= 2; ++k) {
      SCOPED_TRACE(::testing::Message() << path.name << " lock " << k);
      FakeTeam team(3);
      if (path.team) context_->team = &team.team;
      Options o;
      o.panel_width = 2;
      o.threads = 4;
      BuiltFactor b = layout(c, grid_partition(c.n), o);
      ASSERT_NE(b.factor, nullptr);
      const int64_t locks = host().live_locks();
      const int64_t starts = host().calls(Service::kStartThread);
      host().fail_call(Service::kMakeLock, k);
      EXPECT_EQ(factor(&b), rs::kStatusNoResources);
      host().fail_call(Service::kMakeLock, 0);
      EXPECT_EQ(host().calls(Service::kStartThread), starts);
      EXPECT_EQ(team.submits, 0);
      EXPECT_EQ(b.factor->threaded, -1);
      EXPECT_EQ(host().live_locks(), locks);
      EXPECT_EQ(b.factor->run_global_lock, nullptr);
      EXPECT_EQ(b.factor->run_idle_lock, nullptr);
      // The factor is intact: the next run succeeds.
      EXPECT_EQ(factor(&b), 0);
      expect_run_complete(b.factor);
      const int64_t waits = host().calls(Service::kWait);
      destroy(&b);
      EXPECT_EQ(host().calls(Service::kWait), waits);
      context_->team = nullptr;
    }
  }
  expect_released();
}

// The first wait (the assembly) or the second (the workers) fails once: 2.
// The driver stops the workers and waits again; that wait succeeds, so
// the run is closed and the factor can be factored again.
TEST_F(ThreadedFailures, FailingHostWaitGives2) {
  Watchdog watchdog("ThreadedFailures.FailingHostWaitGives2");
  const LowerCsc c = grid();
  int32_t status = -1;
  Options o;
  o.panel_width = 2;
  const std::vector<double> one = factor_dense(c, grid_partition(c.n), o, 1, &status);
  ASSERT_EQ(status, 0);
  for (int64_t k = 1; k <= 2; ++k) {
    SCOPED_TRACE(::testing::Message() << "wait " << k);
    o.threads = 4;
    BuiltFactor b = layout(c, grid_partition(c.n), o);
    ASSERT_NE(b.factor, nullptr);
    const int64_t starts = host().calls(Service::kStartThread);
    host().fail_call(Service::kWait, k);
    EXPECT_EQ(factor(&b), rs::kStatusWaitFailed);
    host().fail_call(Service::kWait, 0);
    // A failed assembly join skips the factorisation.
    EXPECT_EQ(host().calls(Service::kStartThread) - starts, k == 1 ? 3 : 6);
    EXPECT_EQ(b.factor->threaded, -1);
    EXPECT_EQ(b.factor->run_idle_lock, nullptr);
    EXPECT_NE(b.factor->task_pool->error, 0);  // the workers were told to stop
    ASSERT_EQ(factor(&b), 0);
    EXPECT_LE(max_difference(factor_to_dense(b), one), 8.0 * c.n * rstest::kEps * max_abs(one));
    destroy(&b);
  }
  expect_released();
}

// A host thread that cannot be started: an assembly job is then run by the
// calling thread (0); a worker stops the run through the error flag (1),
// the threads already started are joined and the factor can be factored
// again.
TEST_F(ThreadedFailures, ThreadThatCannotBeStarted) {
  Watchdog watchdog("ThreadedFailures.ThreadThatCannotBeStarted");
  const LowerCsc c = grid();
  for (int64_t k = 1; k <= 6; ++k) {
    SCOPED_TRACE(::testing::Message() << "start " << k);
    Options o;
    o.panel_width = 2;
    o.threads = 4;
    BuiltFactor b = layout(c, grid_partition(c.n), o);
    ASSERT_NE(b.factor, nullptr);
    host().fail_call(Service::kStartThread, k);
    const int32_t status = factor(&b);
    host().fail_call(Service::kStartThread, 0);
    if (k <= 3) {
      EXPECT_EQ(status, 0);
      expect_run_complete(b.factor);
    } else {
      EXPECT_EQ(status, rs::kStatusNoResources);
      EXPECT_NE(b.factor->task_pool->error, 0);
    }
    EXPECT_EQ(b.factor->threaded, -1);
    for (int32_t i = 0; i < 3; ++i) EXPECT_EQ(b.factor->thread_handles[i], nullptr);
    EXPECT_EQ(factor(&b), 0);
    expect_run_complete(b.factor);
    destroy(&b);
  }
  expect_released();
}

// Team answers that are each a failure: also those whose sum is 0.
TEST_F(ThreadedFailures, TeamWaitFailingInEitherAnswerGives2) {
  Watchdog watchdog("ThreadedFailures.TeamWaitFailingInEitherAnswerGives2");
  const LowerCsc c = grid();
  const FakeTeam::Answer kAnswers[] = {
      {1, 0, true}, {0, 1, true}, {-1, 1, true}, {INT32_MIN, INT32_MIN, true}};
  for (int32_t phase = 0; phase < 2; ++phase) {
    for (const FakeTeam::Answer& answer : kAnswers) {
      SCOPED_TRACE(::testing::Message()
                   << "phase " << phase << " answer " << answer.a << ", " << answer.b);
      FakeTeam team(3);
      if (phase == 1) team.script.push_back({0, 0, true});
      team.script.push_back(answer);
      context_->team = &team.team;
      Options o;
      o.panel_width = 3;
      o.threads = 4;
      BuiltFactor b = layout(c, grid_partition(c.n), o);
      ASSERT_NE(b.factor, nullptr);
      EXPECT_EQ(factor(&b), rs::kStatusWaitFailed);
      EXPECT_EQ(team.submits, phase == 0 ? 3 : 6);
      EXPECT_EQ(b.factor->threaded, -1);  // the second wait joined
      EXPECT_EQ(b.factor->run_team, nullptr);
      context_->team = nullptr;
      destroy(&b);
    }
  }
  expect_released();
}

// Both waits of a phase fail and the team's jobs are still alive (the
// workers held at a gate): the call returns 2 with the factor still
// threaded and its run state in place; teardown stops the jobs through the
// error flag, waits for them through the team and only then releases the
// records they use.
TEST_F(ThreadedFailures, TeardownWaitsForTeamJobsLeftAlive) {
  Watchdog watchdog("ThreadedFailures.TeardownWaitsForTeamJobsLeftAlive");
  const LowerCsc c = grid();
  for (int32_t phase = 0; phase < 2; ++phase) {
    SCOPED_TRACE(::testing::Message() << "phase " << phase);
    FakeTeam team(4);
    team.gate_workers = true;
    if (phase == 1) team.script.push_back({0, 0, true});
    team.script.push_back({1, 0, false});
    team.script.push_back({0, 7, false});
    context_->team = &team.team;
    Options o;
    o.panel_width = 2;
    o.threads = 5;
    BuiltFactor b = layout(c, grid_partition(c.n), o);
    ASSERT_NE(b.factor, nullptr);
    EXPECT_EQ(factor(&b), rs::kStatusWaitFailed);
    context_->team = nullptr;
    EXPECT_EQ(b.factor->threaded, 1);
    EXPECT_EQ(b.factor->run_team, &team.team);
    EXPECT_NE(b.factor->run_global_lock, nullptr);
    EXPECT_NE(b.factor->run_idle_lock, nullptr);
    EXPECT_NE(b.factor->task_pool->error, 0);
    if (phase == 1) {
      EXPECT_EQ(team.running.size(), 4u);  // workers alive at the gate
    }
    const int32_t waits = team.waits;
    // No new run is started over the live one.
    EXPECT_EQ(factor(&b), rs::kStatusWaitFailed);
    EXPECT_EQ(team.waits, waits);
    destroy(&b);
    EXPECT_EQ(team.waits, waits + 1);
    EXPECT_TRUE(team.running.empty());
  }
  expect_released();
}

// The calling thread's interrupt flag after the assembly: 13, nothing
// factored; once withdrawn the factor is factored.
TEST_F(ThreadedFailures, InterruptedCallerGives13) {
  Watchdog watchdog("ThreadedFailures.InterruptedCallerGives13");
  const LowerCsc c = grid();
  for (const Path& path : kPaths) {
    SCOPED_TRACE(path.name);
    FakeTeam team(3);
    if (path.team) context_->team = &team.team;
    Options o;
    o.panel_width = 2;
    o.threads = 4;
    BuiltFactor b = layout(c, grid_partition(c.n), o);
    ASSERT_NE(b.factor, nullptr);
    const int64_t starts = host().calls(Service::kStartThread);
    host().interrupt_current(0);
    EXPECT_EQ(factor(&b), rs::kStatusInterrupted);
    host().interrupt_current(1);
    EXPECT_EQ(host().calls(Service::kStartThread) - starts, path.team ? 0 : 3);
    EXPECT_EQ(team.submits, path.team ? 3 : 0);
    EXPECT_EQ(b.factor->threaded, -1);
    EXPECT_EQ(b.factor->run_idle_lock, nullptr);
    EXPECT_EQ(factor(&b), 0);
    expect_run_complete(b.factor);
    context_->team = nullptr;
    destroy(&b);
  }
  expect_released();
}

// The pool's error flag raised while the run is on (as a failed growth
// does): 1, or 13 when the calling thread has been interrupted meanwhile.
TEST_F(ThreadedFailures, ErrorFlagDuringTheRunGives1Or13) {
  Watchdog watchdog("ThreadedFailures.ErrorFlagDuringTheRunGives1Or13");
  const LowerCsc c = grid();
  for (const bool interrupt : {false, true}) {
    SCOPED_TRACE(interrupt ? "interrupted" : "not interrupted");
    FakeTeam team(2);
    Options o;
    o.panel_width = 2;
    o.threads = 3;
    BuiltFactor b = layout(c, grid_partition(c.n), o);
    ASSERT_NE(b.factor, nullptr);
    rs::TaskPool* pool = b.factor->task_pool;
    HostThreadContext* caller = host().current_context();
    team.before_worker = [pool, caller, interrupt] {
      if (interrupt) caller->interrupt(caller, 0, nullptr);
      __atomic_store_n(&pool->error, 1, __ATOMIC_RELEASE);
    };
    context_->team = &team.team;
    EXPECT_EQ(factor(&b), interrupt ? rs::kStatusInterrupted : rs::kStatusNoResources);
    context_->team = nullptr;
    host().interrupt_current(1);
    EXPECT_EQ(b.factor->threaded, -1);
    destroy(&b);
  }
  expect_released();
}

// Disjoint dense blocks, none positive definite or each with a pivot of
// magnitude 1e80: every thread that takes one fails.  The status is that of
// the lowest-numbered failing thread, 5 or 8.
LowerCsc failing_blocks(int32_t copies, int32_t m) {
  LowerCsc a;
  a.n = copies * m;
  a.colptr.push_back(0);
  for (int32_t copy = 0; copy < copies; ++copy) {
    const double diagonal = copy % 3 == 0 ? -4.0 : copy % 3 == 1 ? 1e80 : 4.0;
    for (int32_t j = 0; j < m; ++j) {
      const int32_t col = copy * m + j;
      for (int32_t i = j; i < m; ++i) {
        a.rowind.push_back(copy * m + i);
        a.values.push_back(i == j ? (j == m - 1 ? diagonal : 4.0) : 0.5);
      }
      (void)col;
      a.colptr.push_back(static_cast<int32_t>(a.rowind.size()));
    }
  }
  return a;
}

TEST_F(ThreadedFailures, FailingDiagonalBlocksInSeveralWorkers) {
  Watchdog watchdog("ThreadedFailures.FailingDiagonalBlocksInSeveralWorkers");
  const int32_t m = 6;
  const LowerCsc c = failing_blocks(24, m);
  for (const Path& path : kPaths) {
    for (const int32_t t : {2, 3, 5, 8}) {
      for (int32_t r = 0; r < 3; ++r) {
        SCOPED_TRACE(::testing::Message() << path.name << " T " << t << " run " << r);
        FakeTeam team(t - 1);
        if (path.team) context_->team = &team.team;
        Options o;
        o.panel_width = 2;
        o.threads = t;
        BuiltFactor b = layout(c, partition_by_sizes(c.n, {m}), o);
        ASSERT_NE(b.factor, nullptr);
        const int32_t status = factor(&b);
        context_->team = nullptr;
        EXPECT_TRUE(status == rs::kStatusNotPositive || status == rs::kStatusPivotOverflow)
            << status;
        int32_t lowest = 0;
        for (int32_t i = 0; i < t && lowest == 0; ++i) {
          const rs::SupernodalWorkerContext* ctx =
              path.team && i < t - 1 ? static_cast<rs::SupernodalWorkerContext*>(team.slot(i))
                                     : &b.factor->worker_contexts[i];
          if (ctx->initial_task_count < 0) lowest = -ctx->initial_task_count;
        }
        EXPECT_EQ(status, lowest);
        EXPECT_EQ(b.factor->threaded, -1);
        EXPECT_EQ(b.factor->run_global_lock, nullptr);
        EXPECT_NE(b.factor->task_pool->error, 0);
        destroy(&b);
      }
    }
  }
  expect_released();
}

// Growth of a one-slot task pool made to fail at each point in turn: 1
// (the run stops), or 0 when that growth is not reached.
TEST_F(ThreadedFailures, FailingPoolGrowthGives1) {
  Watchdog watchdog("ThreadedFailures.FailingPoolGrowthGives1");
  const int32_t n = 120;
  std::vector<double> d(static_cast<size_t>(n) * n, 0.5);
  for (int32_t j = 0; j < n; ++j) d[j + static_cast<size_t>(j) * n] = n;
  const LowerCsc c = lower_from_dense(n, d);
  int32_t failures = 0;
  for (const int32_t t : {2, 4}) {
    for (int64_t k = 1; k <= 6; ++k) {
      SCOPED_TRACE(::testing::Message() << "T " << t << " growth " << k);
      Options o;
      o.panel_width = 1;
      o.pool_capacity = 1;
      o.threads = t;
      BuiltFactor b = layout(c, {0, 80, 120}, o);
      ASSERT_NE(b.factor, nullptr);
      host().fail_call(Service::kAllocate, k);
      const int32_t status = factor(&b);
      host().fail_call(Service::kAllocate, 0);
      EXPECT_TRUE(status == 0 || status == rs::kStatusNoResources) << status;
      if (status != 0) {
        ++failures;
        EXPECT_NE(b.factor->task_pool->error, 0);
      } else {
        expect_run_complete(b.factor);
      }
      EXPECT_EQ(b.factor->threaded, -1);
      destroy(&b);
      expect_released();
    }
  }
  EXPECT_GT(failures, 0);
}

// The workspace stride is formed in 64 bits; workspaces whose buffer is
// below W*W, above 2^31 - 1 doubles, or whose T strides do not fit in 64
// bits are refused before anything is touched.
TEST(SupernodalWorkspace, StrideIn64BitsAndUnaddressableWorkspacesRefused) {
  // 2.7e8 doubles: the stride passes 2^31 bytes.
  const int64_t doubles = 270000000;
  EXPECT_EQ(rs::sn_workspace_stride(doubles, 1000, 8),
            ((doubles * 8 + 4000 + 2400) + 31) / 32 * 32);
  EXPECT_GT(rs::sn_workspace_stride(doubles, 1000, 8), INT32_MAX);
  EXPECT_TRUE(rs::sn_workspace_fits(doubles, 1000, 8, 8));
  EXPECT_TRUE(rs::sn_workspace_fits(INT32_MAX, 10, 8, 1 << 20));
  EXPECT_FALSE(rs::sn_workspace_fits(static_cast<int64_t>(INT32_MAX) + 1, 10, 8, 2));
  EXPECT_FALSE(rs::sn_workspace_fits(63, 10, 8, 2));
  EXPECT_TRUE(rs::sn_workspace_fits(64, 10, 8, 2));
  EXPECT_FALSE(rs::sn_workspace_fits(INT32_MAX, 10, 8, INT32_MAX));
}

TEST_F(ThreadedFailures, UnaddressableWorkspacesGive9WithNothingTouched) {
  const LowerCsc c = grid();
  Options o;
  o.panel_width = 4;
  o.threads = 3;
  BuiltFactor b = layout(c, grid_partition(c.n), o);
  ASSERT_NE(b.factor, nullptr);
  const int64_t kept = b.factor->buffer_doubles;
  const int64_t locks = host().live_locks();
  const int64_t starts = host().calls(Service::kStartThread);
  for (const int64_t bad : {int64_t{15}, int64_t{-1}, static_cast<int64_t>(INT32_MAX) + 1}) {
    b.factor->buffer_doubles = bad;
    EXPECT_EQ(factor(&b), rs::kStatusOutOfRange) << bad;
    EXPECT_EQ(b.factor->threaded, -1);
  }
  EXPECT_EQ(host().live_locks(), locks);
  EXPECT_EQ(host().calls(Service::kStartThread), starts);
  b.factor->buffer_doubles = kept;
  EXPECT_EQ(factor(&b), 0);
  destroy(&b);
  expect_released();
}

}  // namespace
}  // namespace sntest
