// Blocked Cholesky driver on the calling thread: lower and packed upper
// storage against LAPACK over an (n, nb) grid, statuses by the block that
// fails, the host's interrupt, and every allocation and lock failure.
#include "cholesky/chol_threaded.h"

#include <gtest/gtest.h>

#include <vector>

#include "chol_test_support.h"
#include "cholesky/chol_recursive.h"
#include "cholesky/chol_run_state.h"
#include "common/status.h"
#include "runtime/context.h"
#include "runtime/host_services.h"
#include "support/test_host.h"

namespace {

using rshost::Service;
using rstest::Mat;
using rstest::pack_upper;
using rstest::unpack_upper;

class Driver : public ::testing::Test {
 protected:
  void SetUp() override {
    alloc_ = rs::make_pool(nullptr, "driver test");
    ASSERT_NE(alloc_, nullptr);
    int32_t st = 0;
    ctx_ = rs::context_create(alloc_, 0, &st);
    ASSERT_NE(ctx_, nullptr);
    ASSERT_EQ(rs::context_set_option(ctx_, rs::kOptionStrict, 1), 0);
    // The default context asks for the static schedule; one thread always
    // runs the dynamic one.
    ASSERT_EQ(ctx_->schedule, rs::kScheduleStatic);
    ASSERT_EQ(ctx_->thread_count, 1);
  }
  void TearDown() override {
    rs::context_release(&ctx_);
    rs::pool_destroy(alloc_);
  }
  rshost::ReferenceHost& host() { return bound_.host(); }

  int32_t run_lower(Mat& a, int32_t nb) {
    return rs::chol_factor_threaded(a.n, 0, nb, a.ld, a.data(), nullptr, ctx_);
  }
  int32_t run_upper(std::vector<double>& p, int32_t n, int32_t nb) {
    return rs::chol_factor_threaded(n, 1, nb, 0, p.data(), nullptr, ctx_);
  }

  rstest::BoundHost bound_;
  HostPool* alloc_ = nullptr;
  rs::SolverContext* ctx_ = nullptr;
};

// ---- the (n, nb) grid against LAPACK --------------------------------------

struct GridCase {
  int32_t n, nb;
  bool lower;
};

class DriverGrid : public Driver, public ::testing::WithParamInterface<GridCase> {};

TEST_P(DriverGrid, MatchesDpotrf) {
  const auto [n, nb, lower] = GetParam();
  Mat ref = rstest::dominant_spd(n, 31 * n + nb);
  const int64_t blocks0 = host().live_blocks();
  const int64_t locks0 = host().live_locks();
  if (lower) {
    Mat work(n, n, n + 2);
    for (int32_t j = 0; j < n; ++j)
      for (int32_t i = 0; i < n; ++i) work(i, j) = ref(i, j);
    rstest::guard_other_triangle(work, true);
    ASSERT_EQ(run_lower(work, nb), rs::kStatusOk);
    EXPECT_EQ(rstest::broken_guard_zone(work, true), 0);
    ASSERT_EQ(invoracle::dpotrf('L', n, ref.data(), ref.ld), 0);
    EXPECT_LT(rstest::triangle_rel_diff(work, ref, true), 1e-13);
  } else {
    std::vector<double> p = pack_upper(ref, nb);
    const std::vector<double> before = p;
    ASSERT_EQ(run_upper(p, n, nb), rs::kStatusOk);
    int64_t broken = 0;
    for (size_t k = 0; k < p.size(); ++k)
      broken += rstest::is_guard(before[k]) && !rstest::is_guard(p[k]);
    EXPECT_EQ(broken, 0);
    ASSERT_EQ(invoracle::dpotrf('U', n, ref.data(), ref.ld), 0);
    EXPECT_LT(rstest::triangle_rel_diff(unpack_upper(p, n, nb), ref, false), 1e-13);
  }
  EXPECT_EQ(host().live_blocks(), blocks0);
  EXPECT_EQ(host().live_locks(), locks0);
  EXPECT_EQ(host().calls(Service::kStartThread), 0);
}

INSTANTIATE_TEST_SUITE_P(Blocks, DriverGrid,
                         ::testing::Values(GridCase{1936, 1936, true}, GridCase{1937, 1936, true},
                                           GridCase{2000, 1936, true}, GridCase{3873, 1936, true},
                                           GridCase{600, 10, true}, GridCase{3000, 10, true},
                                           GridCase{1936, 1936, false}, GridCase{1937, 1936, false},
                                           GridCase{2000, 1936, false}, GridCase{600, 10, false},
                                           GridCase{300, 2, false}, GridCase{200, 0, true},
                                           GridCase{200, 0, false}, GridCase{23, 4, true},
                                           GridCase{23, 4, false}),
                         [](const auto& info) {
                           return std::string(info.param.lower ? "lower_" : "upper_") +
                                  std::to_string(info.param.n) + "_nb" +
                                  std::to_string(info.param.nb);
                         });

TEST_F(Driver, EmptyMatrixReturnsAtOnce) {
  Mat a(2, 2, 2, rstest::kGuard);
  const Mat before = a;
  const int64_t allocs = host().calls(Service::kAllocate);
  for (int32_t nb : {1, 0, 1936}) {
    EXPECT_EQ(rs::chol_factor_threaded(0, 0, nb, 1, a.data(), nullptr, ctx_), 0);
    EXPECT_EQ(rs::chol_factor_threaded(-4, 1, nb, 1, a.data(), nullptr, ctx_), 0);
  }
  EXPECT_EQ(rstest::broken_guards(before, a), 0);
  EXPECT_EQ(host().calls(Service::kAllocate), allocs);
}

// ---- statuses by the failing block ------------------------------------------

struct FailCase {
  const char* name;
  int32_t n, nb;
  int32_t column;
  double value;
  int32_t status;
};

const FailCase kFailCases[] = {
    {"one_block_overflow", 60, 60, 40, 1e39, rs::kStatusPivotOverflow},
    {"first_block_not_positive", 60, 10, 5, -1000.0, rs::kStatusNotPositive},
    {"first_block_overflow", 60, 10, 5, 1e39, rs::kStatusPivotOverflow},
    {"later_block_not_positive", 60, 10, 35, -1000.0, rs::kStatusNotPositive},
    {"later_block_overflow_gives_5", 60, 10, 35, 1e39, rs::kStatusNotPositive},
    {"last_block_gives_5", 60, 10, 59, -1e39, rs::kStatusNotPositive},
    {"later_big_block", 2000, 1936, 1950, -5.0, rs::kStatusNotPositive},
};

class DriverFailure : public Driver,
                      public ::testing::WithParamInterface<std::tuple<FailCase, bool>> {};

TEST_P(DriverFailure, ReportsByTheFailingBlock) {
  const auto [fc, lower] = GetParam();
  Mat a = rstest::dominant_spd(fc.n, 11);
  a(fc.column, fc.column) = fc.value;
  const int64_t allocs = host().calls(Service::kAllocate);
  const int64_t locks = host().calls(Service::kMakeLock);
  const int64_t blocks0 = host().live_blocks();
  const int64_t locks0 = host().live_locks();
  int32_t status;
  if (lower) {
    status = run_lower(a, fc.nb);
  } else {
    std::vector<double> p = pack_upper(a, fc.nb);
    status = run_upper(p, fc.n, fc.nb);
  }
  EXPECT_EQ(status, fc.status);
  if (fc.column < fc.nb) {
    // Block (0, 0) fails before any record or lock is made.
    EXPECT_EQ(host().calls(Service::kAllocate), allocs);
    EXPECT_EQ(host().calls(Service::kMakeLock), locks);
  }
  EXPECT_EQ(host().live_blocks(), blocks0);
  EXPECT_EQ(host().live_locks(), locks0);
}

INSTANTIATE_TEST_SUITE_P(Blocks, DriverFailure,
                         ::testing::Combine(::testing::ValuesIn(kFailCases), ::testing::Bool()),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param).name) +
                                  (std::get<1>(info.param) ? "_lower" : "_upper");
                         });

// ---- the host's interrupt ---------------------------------------------------

// A pending interrupt of the calling thread gives 13 at the end of a blocked
// run, also when a later block failed, and the request is still pending
// afterwards: the run withdraws only what it raised itself.
TEST_F(Driver, HostInterruptGives13AndStaysSet) {
  HostThreadContext* me = rs::current_thread();
  ASSERT_NE(me, nullptr);
  struct Case {
    int32_t nb;
    double pivot;
    int32_t status;
  };
  const Case cases[] = {{10, 60.0, rs::kStatusInterrupted},
                        {10, -1000.0, rs::kStatusInterrupted},
                        {60, 60.0, rs::kStatusOk},  // one block: the kernel's own status
                        {10, 1e39, rs::kStatusInterrupted}};
  for (const Case& c : cases) {
    Mat a = rstest::dominant_spd(60, 4);
    a(45, 45) = c.pivot;
    host().interrupt_current(0);
    EXPECT_EQ(run_lower(a, c.nb), c.status) << c.nb << " " << c.pivot;
    EXPECT_EQ(rs::interrupt_flag(me), 1);
    host().interrupt_current(1);
  }
  Mat a = rstest::dominant_spd(60, 4);
  EXPECT_EQ(run_lower(a, 10), rs::kStatusOk);
}

// ---- resource failures ------------------------------------------------------

// Fails every allocation (or lock) index of a blocked run in turn: each gives
// 1, releases everything it made and leaves the matrix with only block (0, 0)
// factored.
class DriverInjection : public Driver,
                        public ::testing::WithParamInterface<std::tuple<Service, bool>> {};

TEST_P(DriverInjection, EveryIndexGives1AndReleasesAll) {
  const auto [service, lower] = GetParam();
  const int32_t n = 50, nb = 10;
  const Mat a = rstest::dominant_spd(n, 8);
  // What block (0, 0) alone makes of the input.
  Mat expect_l = a;
  ASSERT_EQ(
      rs::chol_factor_lower_recursive(nb, expect_l.data(), n, ctx_->pivot_tolerance, nullptr, 1),
      0);
  std::vector<double> expect_u = pack_upper(a, nb);
  ASSERT_EQ(
      rs::chol_factor_upper_recursive(nb, expect_u.data(), nb, ctx_->pivot_tolerance, nullptr, 1),
      0);

  const int64_t calls0 = host().calls(service);
  {
    Mat work = a;
    std::vector<double> p = pack_upper(a, nb);
    ASSERT_EQ(lower ? run_lower(work, nb) : run_upper(p, n, nb), rs::kStatusOk);
  }
  const int64_t per_run = host().calls(service) - calls0;
  ASSERT_GT(per_run, 5);
  const int64_t blocks0 = host().live_blocks();
  const int64_t locks0 = host().live_locks();
  for (int64_t k = 1; k <= per_run; ++k) {
    Mat work = a;
    std::vector<double> p = pack_upper(a, nb);
    host().fail_call(service, k);
    const int32_t status = lower ? run_lower(work, nb) : run_upper(p, n, nb);
    host().fail_call(service, 0);
    ASSERT_EQ(status, rs::kStatusNoResources) << "index " << k;
    ASSERT_EQ(host().live_blocks(), blocks0) << "index " << k;
    ASSERT_EQ(host().live_locks(), locks0) << "index " << k;
    if (lower) {
      for (size_t e = 0; e < work.a.size(); ++e)
        ASSERT_EQ(rs::to_bits(work.a[e]), rs::to_bits(expect_l.a[e])) << "index " << k;
    } else {
      for (size_t e = 0; e < p.size(); ++e)
        ASSERT_EQ(rs::to_bits(p[e]), rs::to_bits(expect_u[e])) << "index " << k;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Services, DriverInjection,
    ::testing::Combine(::testing::Values(Service::kAllocate, Service::kMakeLock),
                       ::testing::Bool()),
    [](const auto& info) {
      return std::string(std::get<0>(info.param) == Service::kAllocate ? "allocate" : "make_lock") +
             (std::get<1>(info.param) ? "_lower" : "_upper");
    });

// 120 blocks of one column: the spills of the one list overflow the pool
// twice during the run.  A growth that fails ends the run with 1 (the worker
// stops on the pool's error flag) instead of waiting for dropped tasks.
TEST_F(Driver, FailedGrowthDuringTheRunGives1) {
  const int32_t n = 120, nb = 1;
  const Mat a = rstest::dominant_spd(n, 21);
  const int64_t calls0 = host().calls(Service::kAllocate);
  {
    Mat work = a;
    ASSERT_EQ(run_lower(work, nb), rs::kStatusOk);
  }
  const int64_t per_run = host().calls(Service::kAllocate) - calls0;
  ASSERT_EQ(per_run, 12);  // ten records, then the pool grows twice
  const int64_t blocks0 = host().live_blocks();
  for (int64_t k : {11, 12}) {
    Mat work = a;
    host().fail_call(Service::kAllocate, k);
    EXPECT_EQ(run_lower(work, nb), rs::kStatusNoResources) << k;
    host().fail_call(Service::kAllocate, 0);
    EXPECT_EQ(host().live_blocks(), blocks0);
    EXPECT_EQ(host().live_locks(), 0);
  }
}

// With more than 1100 blocks the seeds overflow the pool's first 1000
// slots; when it cannot grow the run ends with 1 during seeding (before the
// block locks are made) instead of losing the seeds.
TEST_F(Driver, FailedSeedPushGives1) {
  const int32_t n = 1102, nb = 1;
  Mat a(n, n);
  for (int32_t i = 0; i < n; ++i) a(i, i) = 4.0;
  const int64_t allocs = host().calls(Service::kAllocate);
  const int64_t locks = host().calls(Service::kMakeLock);
  const int64_t blocks0 = host().live_blocks();
  const int64_t locks0 = host().live_locks();
  // The shared words and seven set-up arrays, then the pool's growth.
  host().fail_call(Service::kAllocate, 9);
  EXPECT_EQ(run_lower(a, nb), rs::kStatusNoResources);
  host().fail_call(Service::kAllocate, 0);
  EXPECT_EQ(host().calls(Service::kAllocate) - allocs, 9);
  EXPECT_EQ(host().calls(Service::kMakeLock) - locks, 2);  // thread lock and pool lock only
  EXPECT_EQ(host().live_blocks(), blocks0);
  EXPECT_EQ(host().live_locks(), locks0);
}

}  // namespace

namespace {

// ---- geometry in 64 bits ------------------------------------------------------

TEST(Geometry, BlocksAndPackedOffsets) {
  EXPECT_EQ(rs::chol_block_count(1936, 1936), 1);
  EXPECT_EQ(rs::chol_block_count(1937, 1936), 2);
  EXPECT_EQ(rs::chol_last_size(1937, 1936, 2), 1);
  EXPECT_EQ(rs::chol_block_count(3873, 1936), 3);
  EXPECT_EQ(rs::chol_last_size(3873, 1936, 3), 1);
  EXPECT_EQ(rs::chol_block_count(500, 0), 1);
  EXPECT_EQ(rs::chol_block_count(500, -7), 1);
  EXPECT_EQ(rs::chol_block_count(0, 10), 0);
  EXPECT_EQ(rs::chol_block_count(INT32_MAX, 1), INT32_MAX);
  EXPECT_EQ(rs::chol_last_size(INT32_MAX, 1936, rs::chol_block_count(INT32_MAX, 1936)),
            static_cast<int32_t>(INT32_MAX - int64_t{1936} * (INT32_MAX / 1936)));

  // Panels follow each other without gap: panel i+1 starts where the nb rows
  // of panel i, n - i*nb columns wide, end.
  const int32_t n = 23, nb = 4;
  for (int32_t i = 0; i + 1 < rs::chol_block_count(n, nb); ++i)
    EXPECT_EQ(rs::chol_upper_panel_offset(n, nb, i + 1) - rs::chol_upper_panel_offset(n, nb, i),
              int64_t{nb} * (n - i * nb));
  EXPECT_EQ(rs::chol_upper_packed_size(n, nb), 4 * 23 + 4 * 19 + 4 * 15 + 4 * 11 + 4 * 7 + 3 * 3);

  // Offsets far beyond 32 bits are exact.
  const int32_t big = 100000, bnb = 1936, i = 50;
  const int64_t expect =
      int64_t{bnb} * (int64_t{i} * big - int64_t{bnb} * (int64_t{i} * (i - 1) / 2));
  EXPECT_EQ(rs::chol_upper_panel_offset(big, bnb, i), expect);
  EXPECT_GT(expect, int64_t{1} << 32);
  EXPECT_EQ(rs::chol_table_index(60000, 59999, 60000), int64_t{60000} * 60000 + 59999);
}

// ---- the alternative implementation --------------------------------------------

int32_t g_hook_answer = 0;
int32_t g_hook_calls = 0;

int32_t hook_lower(int32_t, int32_t, double*, int32_t, double, const double*, int32_t, void*) {
  ++g_hook_calls;
  return g_hook_answer;
}

// 0, 5 and 8 from the hook are final; any other answer falls back to the
// library's own factorisation.
TEST_F(Driver, HookAnswerIsFinalOnlyWhenItIsAStatus) {
  rs::HookTable table{};
  table.chol_lower = &hook_lower;
  int hook_object = 0;
  ctx_->hook = &hook_object;
  ctx_->hook_table = &table;
  ASSERT_EQ(rs::context_set_option(ctx_, rs::kOptionUseHook, 1), 0);
  const Mat a = rstest::dominant_spd(30, 2);
  for (int32_t answer : {0, 5, 8, 3}) {
    g_hook_answer = answer;
    g_hook_calls = 0;
    Mat work = a;
    const int32_t status = run_lower(work, 10);
    EXPECT_EQ(g_hook_calls, 1);
    if (answer == 3) {
      EXPECT_EQ(status, rs::kStatusOk);
      EXPECT_NE(work(0, 0), a(0, 0));
    } else {
      EXPECT_EQ(status, answer);
      EXPECT_EQ(work(0, 0), a(0, 0));
    }
  }
  ctx_->use_hook = 0;
  ctx_->hook_table = nullptr;
  ctx_->hook = nullptr;
}

}  // namespace
