// Teardown of supernodal factors and the failure paths of a run on one
// thread: every lock and every pool growth made to fail in turn.
#include "common/status.h"
#include "supernodal_test_support.h"

namespace sntest {
namespace {

using rshost::Service;
using Teardown = SupernodalTest;

LowerCsc wide_dense(int32_t n) {
  std::vector<double> d(static_cast<size_t>(n) * n, 0.0);
  for (int32_t j = 0; j < n; ++j) {
    for (int32_t i = 0; i < n; ++i) d[i + static_cast<size_t>(j) * n] = i == j ? n : 0.5;
  }
  return lower_from_dense(n, d);
}

TEST_F(Teardown, NullPointersAreAccepted) {
  rs::SupernodalFactor* f = nullptr;
  rs::SupernodalWorkRecord* w = nullptr;
  EXPECT_EQ(rs::supernodal_factor_destroy(context_, &f, &w), 0);
  EXPECT_EQ(f, nullptr);
  EXPECT_EQ(w, nullptr);
}

TEST_F(Teardown, ReleasesEveryBlockLockAndThreadObjectOfAnUnusedLayout) {
  const int64_t objects = host().live_thread_objects();
  const LowerCsc c = laplacian_3d(4, 3, 3);
  Options o;
  o.panel_width = 2;
  o.threads = 3;
  BuiltFactor b = layout(c, partition_by_sizes(c.n, {2, 5}), o);
  ASSERT_NE(b.factor, nullptr);
  EXPECT_EQ(host().live_thread_objects(), objects + 2);
  EXPECT_GT(host().live_locks(), baseline_locks_);
  const int64_t waits = host().calls(Service::kWait);
  destroy(&b);
  EXPECT_EQ(host().calls(Service::kWait), waits);  // threaded = -1: nothing to join
  EXPECT_EQ(host().live_thread_objects(), objects);
  expect_released();
}

TEST_F(Teardown, ReleasesEverythingAfterAFactorisation) {
  const LowerCsc c = random_sparse_spd(300, 3, 5);
  Options o;
  o.panel_width = 4;
  o.pool_capacity = 1;
  BuiltFactor b = layout(c, partition_by_sizes(c.n, {9, 3, 20}), o);
  ASSERT_EQ(factor(&b), 0);
  destroy(&b);
  expect_released();
}

// The global or the idle lock cannot be made: status 1 before anything
// runs, threaded -1 (teardown waits for nothing) and nothing left behind.
TEST_F(Teardown, FailedRunLockGives1AndTeardownReleasesAll) {
  for (int64_t k = 1; k <= 2; ++k) {
    const LowerCsc c = laplacian_2d(6, 5);
    Options o;
    o.panel_width = 3;
    BuiltFactor b = layout(c, partition_by_sizes(c.n, {4, 7}), o);
    const int64_t locks = host().live_locks();
    host().fail_call(Service::kMakeLock, k);
    EXPECT_EQ(factor(&b), rs::kStatusNoResources) << k;
    host().fail_call(Service::kMakeLock, 0);
    EXPECT_EQ(b.factor->threaded, -1);
    EXPECT_EQ(host().live_locks(), locks);  // the one lock made was closed
    const int64_t waits = host().calls(Service::kWait);
    destroy(&b);
    EXPECT_EQ(host().calls(Service::kWait), waits);
  }
  expect_released();
}

// Each growth of the task pool in turn cannot be had: the run stops with
// status 1 and teardown releases everything; once no growth fails the run
// succeeds.
TEST_F(Teardown, FailedPoolGrowthAtEveryPointGives1) {
  const LowerCsc c = wide_dense(160);
  int64_t k = 1;
  for (;; ++k) {
    Options o;
    o.panel_width = 1;
    o.pool_capacity = 1;
    BuiltFactor b = layout(c, {0, 100, 160}, o);
    host().fail_call(Service::kAllocate, k);
    const int32_t status = factor(&b);
    host().fail_call(Service::kAllocate, 0);
    if (status == 0) {
      destroy(&b);
      break;
    }
    EXPECT_EQ(status, rs::kStatusNoResources) << k;
    EXPECT_EQ(b.factor->threaded, -1);
    EXPECT_NE(b.factor->task_pool->error, 0);
    destroy(&b);
    expect_released();
    ASSERT_LT(k, 40);
  }
  EXPECT_GT(k, 3);  // several growths were made to fail
  expect_released();
}

TEST_F(Teardown, InterruptedCallerGives13AfterTheAssembly) {
  const LowerCsc c = laplacian_2d(4, 4);
  Options o;
  o.panel_width = 2;
  BuiltFactor b = layout(c, partition_by_sizes(c.n, {3}), o);
  host().interrupt_current(0);
  EXPECT_EQ(factor(&b), rs::kStatusInterrupted);
  host().interrupt_current(1);
  EXPECT_EQ(b.factor->threaded, -1);
  EXPECT_EQ(factor(&b), 0);
  destroy(&b);
  expect_released();
}

}  // namespace
}  // namespace sntest
