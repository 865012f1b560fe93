// The supernodal factorisation on several host threads and through a thread
// team against the same factorisation on one thread: randomised structures
// (random sparse, permuted 2-D and 3-D Laplacians, forests, a dense block,
// fewer columns than threads) by thread counts 2, 3, 5, 8 by panel widths,
// each run repeated.  The extend-add order varies between runs, so the
// results agree with one thread to rounding, not bit for bit.
#include <algorithm>
#include <numeric>
#include <random>
#include <string>

#include "threaded_support.h"

namespace sntest {
namespace {

struct Structure3 {
  const char* name;
  int32_t kind;  // 0 random sparse, 1 2-D Laplacian, 2 3-D Laplacian, 3 forest, 4 dense
  int32_t size;
  uint64_t seed;
};

LowerCsc make_matrix(const Structure3& s) {
  LowerCsc a;
  switch (s.kind) {
    case 0:
      a = random_sparse_spd(s.size, 3, s.seed);
      break;
    case 1:
      a = laplacian_2d(s.size, s.size + 2);
      break;
    case 2:
      a = laplacian_3d(s.size, s.size, s.size);
      break;
    case 3:
      // Four disjoint grids: several initial tasks cut into one share per
      // thread; a thread whose share runs out takes from the fullest other
      // share, then from the pool or by stealing.
      a = block_diagonal(laplacian_2d(s.size, s.size), 4, true);
      break;
    default: {
      const int32_t n = s.size;
      std::vector<double> d(static_cast<size_t>(n) * n, 0.0);
      std::mt19937_64 gen(s.seed);
      std::uniform_real_distribution<double> u(-0.5, 0.5);
      for (int32_t j = 0; j < n; ++j) {
        for (int32_t i = j + 1; i < n; ++i) {
          d[i + static_cast<size_t>(j) * n] = d[j + static_cast<size_t>(i) * n] = u(gen);
        }
        d[j + static_cast<size_t>(j) * n] = n;
      }
      a = lower_from_dense(n, d);
    }
  }
  if (s.kind == 1 || s.kind == 2) {
    std::vector<int32_t> perm(a.n);
    std::iota(perm.begin(), perm.end(), 0);
    std::shuffle(perm.begin(), perm.end(), std::mt19937_64(s.seed));
    a = permute(a, perm);
  }
  shuffle_rows(&a, s.seed + 1);
  return a;
}

// Random supernode sizes from 1 to max_size.
std::vector<int32_t> random_partition(int32_t n, int32_t max_size, uint64_t seed) {
  std::mt19937_64 gen(seed);
  std::uniform_int_distribution<int32_t> size(1, max_size);
  std::vector<int32_t> sizes(16);
  for (int32_t& v : sizes) v = size(gen);
  return partition_by_sizes(n, sizes);
}

const Structure3 kStructures[] = {
    {"random", 0, 140, 3},
    {"random_big_nodes", 0, 90, 17},
    {"lap2d", 1, 9, 5},
    {"lap3d", 2, 5, 7},
    {"forest", 3, 5, 11},
    {"dense", 4, 40, 13},
    {"fewer_columns_than_threads", 4, 4, 19},
};
const int32_t kThreads[] = {2, 3, 5, 8};
const int32_t kWidths[] = {1, 2, 3, 8};
constexpr int32_t kRepeats = 1;

using ThreadedSweep = ThreadedFixture;
class ThreadedSweepTable : public ThreadedFixture,
                           public ::testing::WithParamInterface<Structure3> {};

TEST_P(ThreadedSweepTable, HostThreadsAgreeWithOneThread) {
  Watchdog watchdog("ThreadedSweepTable.HostThreadsAgreeWithOneThread");
  {
    const Structure3& st = GetParam();
    const LowerCsc c = make_matrix(st);
    for (const int32_t w : kWidths) {
      const std::vector<int32_t> partition = random_partition(c.n, 3 * w + 2, st.seed + w);
      Options o;
      o.panel_width = w;
      o.pool_capacity = 4;  // the pool grows in most runs
      int32_t status = -1;
      const std::vector<double> one = factor_dense(c, partition, o, 1, &status);
      ASSERT_EQ(status, 0) << st.name << " W " << w;
      const double tol = 8.0 * c.n * rstest::kEps * max_abs(one);
      for (const int32_t t : kThreads) {
        for (int32_t r = 0; r < kRepeats; ++r) {
          SCOPED_TRACE(::testing::Message() << st.name << " W " << w << " T " << t << " run " << r);
          Options ot = o;
          ot.threads = t;
          BuiltFactor b = layout(c, partition, ot);
          ASSERT_NE(b.factor, nullptr);
          ASSERT_EQ(factor(&b), 0);
          EXPECT_EQ(b.factor->threaded, -1);
          expect_run_complete(b.factor);
          EXPECT_LE(max_difference(factor_to_dense(b), one), tol);
          // A second run on the same factor after refilling.
          ASSERT_EQ(factor(&b), 0);
          EXPECT_LE(max_difference(factor_to_dense(b), one), tol);
          destroy(&b);
        }
      }
    }
  }
  expect_released();
}

INSTANTIATE_TEST_SUITE_P(Structures, ThreadedSweepTable, ::testing::ValuesIn(kStructures),
                         [](const ::testing::TestParamInfo<Structure3>& info) {
                           return std::string(info.param.name);
                         });

// Slot orders of a thread team: in order, reversed, rotated, and in order
// with the assembly jobs run only when the team is waited for.
struct TeamOrder {
  const char* name;
  int32_t kind;  // 0 in order, 1 reversed, 2 rotated by one, 3 deferred in order
};
const TeamOrder kOrders[] = {{"in_order", 0}, {"reversed", 1}, {"rotated", 2}, {"deferred", 3}};

TEST_F(ThreadedSweep, ThreadTeamWithAnySlotOrderAgreesWithOneThread) {
  Watchdog watchdog("ThreadedSweep.ThreadTeamWithAnySlotOrderAgreesWithOneThread");
  const int64_t starts = host().calls(rshost::Service::kStartThread);
  for (const Structure3& st : {kStructures[0], kStructures[3], kStructures[4], kStructures[6]}) {
    const LowerCsc c = make_matrix(st);
    const int32_t w = 3;
    const std::vector<int32_t> partition = random_partition(c.n, 8, st.seed);
    Options o;
    o.panel_width = w;
    int32_t status = -1;
    const std::vector<double> one = factor_dense(c, partition, o, 1, &status);
    ASSERT_EQ(status, 0);
    const double tol = 8.0 * c.n * rstest::kEps * max_abs(one);
    for (const int32_t t : {2, 5, 8}) {
      for (const TeamOrder& order : kOrders) {
        SCOPED_TRACE(::testing::Message() << st.name << " T " << t << " " << order.name);
        FakeTeam team(t - 1);
        for (int32_t i = 0; i < t - 1; ++i) {
          team.order[i] = order.kind == 1 ? t - 2 - i : order.kind == 2 ? (i + 1) % (t - 1) : i;
        }
        team.deferred = order.kind == 3;
        context_->team = &team.team;
        Options ot = o;
        ot.threads = t;
        BuiltFactor b = layout(c, partition, ot);
        ASSERT_NE(b.factor, nullptr);
        ASSERT_EQ(factor(&b), 0);
        context_->team = nullptr;
        EXPECT_EQ(b.factor->threaded, -1);
        EXPECT_EQ(team.submits, 2 * (t - 1));  // assembly jobs, then workers
        EXPECT_EQ(team.waits, 2);
        expect_run_complete(b.factor);
        EXPECT_LE(max_difference(factor_to_dense(b), one), tol);
        // The worker contexts in the team's slots: threads 0 .. T-2.
        for (int32_t i = 0; i < t - 1; ++i) {
          auto* ctx = static_cast<rs::SupernodalWorkerContext*>(team.slot(i));
          EXPECT_EQ(ctx->thread_index, i);
          EXPECT_EQ(ctx->thread_count, t);
          EXPECT_EQ(ctx->factor, b.factor);
        }
        EXPECT_EQ(b.factor->worker_contexts[t - 1].thread_index, t - 1);
        EXPECT_EQ(team.buffer[2], &b.factor->run_team_counter);
        destroy(&b);
      }
    }
  }
  EXPECT_EQ(host().calls(rshost::Service::kStartThread), starts);  // no host thread
  expect_released();
}

}  // namespace
}  // namespace sntest
