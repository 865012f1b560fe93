// The threaded factorisation over thread counts, schedules, triangles and
// block sizes: against LAPACK dpotrf and against the one-thread run; the
// static schedule bit for bit the same for every thread count.
#include <gtest/gtest.h>

#include <string>
#include <tuple>

#include "cholesky/chol_workers.h"
#include "common/constants.h"
#include "runtime/atomics.h"
#include "threads_test_support.h"

namespace {

using rstest::Mat;
using rstest::RunSetup;

// Not a multiple of any block size: every grid has a short last block.
constexpr int32_t kOrder = 571;

// The static schedule run by one worker on the calling thread: every block
// in the schedule's own order, the reference for the static runs on
// several threads.
Mat static_one_thread(const Mat& a, int32_t nb, bool lower) {
  const int32_t n = a.n;
  const int32_t v = rs::chol_block_count(n, nb);
  rstest::Storage s = rstest::make_storage(a, nb, lower);
  std::vector<rs::AtomicCounter> flags(static_cast<size_t>(v) * v);
  for (rs::AtomicCounter& f : flags) rs::atomic_counter_init(&f);
  rs::AtomicCounter finished, abort, raised;
  rs::atomic_counter_init(&finished);
  rs::atomic_counter_init(&abort);
  rs::atomic_counter_init(&raised);
  HostThreadContext* self = rs::current_thread();
  rs::CholeskyWorkerState st{};
  st.thread_index = 0;
  st.thread_count = 1;
  st.finished = &finished;
  st.done_flags = flags.data();
  st.a = s.data(lower);
  st.lda = lower ? s.lower.ld : n;
  st.blocks = v;
  st.block_size = nb;
  st.last_size = rs::chol_last_size(n, nb, v);
  st.strict = 1;
  st.handles = &self;
  st.tol = rs::kPivotTolerance;
  st.abort = &abort;
  st.caller_raised = &raised;
  const int32_t status =
      lower ? rs::chol_worker_static_lower(&st) : rs::chol_worker_static_upper(&st);
  EXPECT_EQ(status, rs::kStatusOk);
  return rstest::factor_of(s, n, nb, lower);
}

using SweepParam = std::tuple<bool, int32_t, int32_t, int32_t>;  // lower, schedule, nb, T

class CholThreadedSweep : public rstest::ThreadsFixture,
                          public ::testing::WithParamInterface<SweepParam> {};

TEST_P(CholThreadedSweep, MatchesLapackAndOneThread) {
  const auto [lower, schedule, nb, threads] = GetParam();
  const int32_t n = kOrder;
  const Mat a = rstest::dominant_spd(n, 7 * nb + (lower ? 1 : 2));
  const Mat lapack = rstest::lapack_factor(a, lower);

  // One thread: the static schedule's own order, or the dynamic schedule
  // (which a run of one thread always takes).
  Mat single;
  if (schedule == rs::kScheduleStatic) {
    single = static_one_thread(a, nb, lower);
  } else {
    rstest::Storage one = rstest::make_storage(a, nb, lower);
    ASSERT_EQ(factor(RunSetup{1, schedule, 1, lower}, n, nb, one.data(lower)), rs::kStatusOk);
    single = rstest::factor_of(one, n, nb, lower);
  }
  EXPECT_LT(rstest::triangle_rel_diff(single, lapack, lower), 1e-13);

  const rstest::LiveCounts before = live();
  const int64_t starts0 = host().calls(rshost::Service::kStartThread);
  rstest::Storage s = rstest::make_storage(a, nb, lower);
  int32_t used = 0;
  const int32_t status = rstest::within_limit("sweep run", [&] {
    return factor(RunSetup{threads, schedule, 1, lower}, n, nb, s.data(lower), nullptr, &used);
  });
  ASSERT_EQ(status, rs::kStatusOk);
  EXPECT_EQ(used, threads);
  EXPECT_EQ(host().calls(rshost::Service::kStartThread) - starts0,
            std::min(threads, rs::chol_block_count(n, nb)) - 1);
  EXPECT_EQ(live(), before);
  if (lower) {
    EXPECT_EQ(rstest::broken_guard_zone(s.lower, true), 0);
  }
  const Mat f = rstest::factor_of(s, n, nb, lower);
  EXPECT_LT(rstest::triangle_rel_diff(f, lapack, lower), 1e-13);
  if (schedule == rs::kScheduleStatic) {
    // Every block sees the same operations in the same order whatever T.
    EXPECT_EQ(rstest::differing_bits(f, single), 0);
  } else {
    EXPECT_LT(rstest::triangle_rel_diff(f, single, lower), 1e-13);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Grid, CholThreadedSweep,
    ::testing::Combine(::testing::Bool(),
                       ::testing::Values(rs::kScheduleStatic, rs::kScheduleDynamic),
                       ::testing::Values(8, 16, 64), ::testing::Values(2, 3, 4, 8, 16)),
    [](const auto& info) {
      return std::string(std::get<0>(info.param) ? "lower_" : "upper_") +
             rstest::schedule_name(std::get<1>(info.param)) + "_nb" +
             std::to_string(std::get<2>(info.param)) + "_T" +
             std::to_string(std::get<3>(info.param));
    });

// Outside strict mode a pivot at the tolerance becomes the singular-pivot
// marker: every thread count and schedule gives the same factor as one
// thread, with the marker at the same place.
class CholThreadedMarker : public rstest::ThreadsFixture {};

TEST_F(CholThreadedMarker, SingularPivotOutsideStrictMode) {
  const int32_t n = 96, nb = 8, column = 45;
  Mat a = rstest::dominant_spd(n, 5);
  // Column 45 duplicates column 44 (same row and column entries), so its
  // pivot vanishes up to rounding once column 44 is eliminated.
  for (int32_t i = 0; i < n; ++i) {
    a(i, column) = a(i, column - 1);
    a(column, i) = a(column - 1, i);
  }
  a(column, column) = a(column - 1, column - 1);
  for (bool lower : {true, false}) {
    rstest::Storage one = rstest::make_storage(a, nb, lower);
    ASSERT_EQ(factor(RunSetup{1, rs::kScheduleDynamic, 0, lower}, n, nb, one.data(lower)), 0);
    const Mat single = rstest::factor_of(one, n, nb, lower);
    ASSERT_EQ(rs::to_bits(single(column, column)), rs::kSingularMarkerBits);
    for (int32_t schedule : {rs::kScheduleStatic, rs::kScheduleDynamic}) {
      for (int32_t t : {2, 4}) {
        rstest::Storage s = rstest::make_storage(a, nb, lower);
        ASSERT_EQ(factor_watched(RunSetup{t, schedule, 0, lower}, n, nb, s.data(lower)), 0);
        const Mat f = rstest::factor_of(s, n, nb, lower);
        EXPECT_EQ(rs::to_bits(f(column, column)), rs::kSingularMarkerBits);
        EXPECT_LT(rstest::triangle_rel_diff(f, single, lower), 1e-12);
      }
    }
  }
}

}  // namespace
