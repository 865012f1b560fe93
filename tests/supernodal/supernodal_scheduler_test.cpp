// Task scheduling of the supernodal factorisation on one thread: spills of
// a full task list, growth of the task pool from a small capacity, the pool
// reset of a repeated run, refactoring, the assembly partition, and the
// next-task rules on hand-made contexts (no threads are started).
#include "supernodal/supernodal_scheduler.h"

#include <cstring>
#include <memory>
#include <numeric>
#include <random>

#include "common/status.h"
#include "supernodal/supernodal_assemble.h"
#include "supernodal_test_support.h"

namespace sntest {
namespace {

using rs::TaskRecord;

LowerCsc dense_spd(int32_t n) {
  std::vector<double> d(static_cast<size_t>(n) * n, 0.0);
  for (int32_t j = 0; j < n; ++j) {
    for (int32_t i = 0; i < n; ++i) {
      d[i + static_cast<size_t>(j) * n] = i == j ? 2.0 * n : 1.0 / (1.0 + std::abs(i - j));
    }
  }
  return lower_from_dense(n, d);
}

bool same_values(const BuiltFactor& a, const std::vector<double>& bits) {
  const int64_t count = static_cast<int64_t>(bits.size());
  return std::memcmp(a.factor->factor_values, bits.data(), static_cast<size_t>(count) * 8) == 0;
}

std::vector<double> values_of(const BuiltFactor& b) {
  int64_t total = 0;
  const rs::SupernodalFactor* f = b.factor;
  for (int32_t s = 0; s < f->supernode_count; ++s) {
    total += rs::sn_value_count(rs::sn_columns(f, s), rs::sn_rows(f, s), f->panel_width);
  }
  return std::vector<double>(f->factor_values, f->factor_values + total);
}

void expect_matches_oracle(const BuiltFactor& b, const LowerCsc& c) {
  const std::vector<double> ref = oracle_factor(c);
  const std::vector<double> got = factor_to_dense(b);
  double worst = 0.0;
  for (size_t k = 0; k < ref.size(); ++k) worst = std::fmax(worst, std::fabs(ref[k] - got[k]));
  EXPECT_LE(worst, 16.0 * c.n * rstest::kEps * max_abs(ref));
}

using Scheduling = SupernodalTest;

// One wide supernode of one-column panels: factoring panel 0 makes 149
// solves ready at once, which overflow the own list (spills of half of it)
// into a pool that starts with a single slot and doubles repeatedly.
TEST_F(Scheduling, SpillsPastTheListCapacityIntoAPoolGrownFromOneSlot) {
  const LowerCsc c = dense_spd(150);
  Options o;
  o.panel_width = 1;
  o.pool_capacity = 1;
  BuiltFactor b = layout(c, {0, 150}, o);
  ASSERT_EQ(factor(&b), 0);
  EXPECT_GE(b.factor->task_pool->capacity, 64);
  EXPECT_EQ(b.factor->task_pool->capacity & (b.factor->task_pool->capacity - 1), 0);
  expect_matches_oracle(b, c);
  destroy(&b);
  expect_released();
}

// A pool of one slot grows to 2, then 4, keeping every record and placing
// each new record in the first new slot.
TEST_F(Scheduling, PoolOfOneSlotGrowsInsideItsStorage) {
  void* storage = rs::pool_allocate(pool_, rs::kTaskPoolSlotBytes, false);
  ASSERT_NE(storage, nullptr);
  rs::TaskPool tp{};
  rs::task_pool_init(&tp, storage, 1, nullptr, pool_);
  for (int32_t k = 0; k < 5; ++k)
    ASSERT_EQ(rs::task_pool_push(&tp, TaskRecord{k % 2, k, 0, 0, 0, 0}), 0);
  EXPECT_EQ(tp.capacity, 8);
  EXPECT_EQ(tp.heads[1], 3);  // the fourth record went to slot 3
  TaskRecord r;
  std::vector<int32_t> order;
  while (rs::task_pool_pop(&tp, 4, &r)) order.push_back(r.p1);
  EXPECT_EQ(order, (std::vector<int32_t>{4, 2, 0, 3, 1}));
  rs::pool_free(pool_, tp.storage);
}

TEST_F(Scheduling, PoolWithoutSlotsIsRejected) {
  const LowerCsc c = laplacian_2d(3, 3);
  Options o;
  o.panel_width = 2;
  BuiltFactor b = layout(c, partition_by_sizes(c.n, {3}), o);
  b.factor->task_pool->capacity = 0;
  EXPECT_EQ(factor(&b), rs::kStatusOutOfRange);
  EXPECT_EQ(b.factor->threaded, -1);
  b.factor->task_pool->capacity = b.factor->pool_capacity;
  destroy(&b);
  expect_released();
}

// A second run resets the pool over the storage the first run grew, so it
// needs no further growth, and gives the same bits.
TEST_F(Scheduling, RepeatedRunReusesTheGrownPoolAndRepeatsTheBits) {
  const LowerCsc c = dense_spd(130);
  Options o;
  o.panel_width = 1;
  o.pool_capacity = 2;
  BuiltFactor b = layout(c, partition_by_sizes(c.n, {110, 20}), o);
  ASSERT_EQ(factor(&b), 0);
  const int32_t grown = b.factor->task_pool->capacity;
  EXPECT_GT(grown, 2);
  const std::vector<double> first = values_of(b);
  ASSERT_EQ(factor(&b), 0);
  EXPECT_EQ(b.factor->task_pool->capacity, grown);
  EXPECT_TRUE(same_values(b, first));
  // The reset pool's free list holds every slot of the current storage.
  int32_t free_slots = 0;
  for (int32_t s = b.factor->task_pool->free_head; s != -1; s = b.factor->task_pool->links[s]) {
    ++free_slots;
  }
  EXPECT_EQ(free_slots, grown);
  destroy(&b);
  expect_released();
}

// Refilled with other values of the same pattern and factored, then refilled
// with the first values: the first factor comes back bit for bit.
TEST_F(Scheduling, RefillAndRefactorIsBitwiseIdentical) {
  const LowerCsc c = random_sparse_spd(200, 4, 17);
  Options o;
  o.panel_width = 3;
  BuiltFactor b = layout(c, partition_by_sizes(c.n, {6, 1, 11, 4}), o);
  ASSERT_EQ(factor(&b), 0);
  const std::vector<double> first = values_of(b);
  for (double& v : b.matrix.values) v *= 1.5;
  ASSERT_EQ(factor(&b), 0);
  EXPECT_FALSE(same_values(b, first));
  for (size_t k = 0; k < b.matrix.values.size(); ++k) b.matrix.values[k] = c.values[k];
  ASSERT_EQ(factor(&b), 0);
  EXPECT_TRUE(same_values(b, first));
  destroy(&b);
  expect_released();
}

// The assembly jobs cover every supernode exactly once, also when the first
// column of a job lies beyond n (n = 8 with 4 jobs: per = 3, job 3 starts
// at column 9).
TEST(SupernodalAssemblyPartition, JobsCoverEverySupernodeOnce) {
  std::mt19937_64 gen(3);
  for (int32_t n = 1; n <= 40; ++n) {
    for (int32_t threads = 2; threads <= 9; ++threads) {
      std::vector<int32_t> fc{0};
      while (fc.back() < n)
        fc.push_back(std::min(n, fc.back() + 1 + static_cast<int32_t>(gen() % 4)));
      const int32_t supernodes = static_cast<int32_t>(fc.size()) - 1;
      std::unique_ptr<int32_t[]> owner(new int32_t[n]);  // exactly n entries
      for (int32_t s = 0; s < supernodes; ++s) {
        for (int32_t j = fc[s]; j < fc[s + 1]; ++j) owner[j] = s;
      }
      rs::SupernodalFactor f{};
      f.order = n;
      f.supernode_count = supernodes;
      f.first_column = fc.data();
      f.column_supernode = owner.get();
      int32_t expected = 0;
      for (int32_t i = 0; i < threads - 1; ++i) {
        int32_t first = -1, end = -1;
        rs::supernodal_assembly_partition(&f, threads - 1, i, &first, &end);
        ASSERT_EQ(first, expected) << "n " << n << " T " << threads << " job " << i;
        ASSERT_LE(first, end);
        expected = end;
      }
      EXPECT_EQ(expected, supernodes);
    }
  }
  // The case named above.
  int32_t owner8[8] = {0, 0, 1, 1, 2, 2, 3, 3};
  int32_t fc8[5] = {0, 2, 4, 6, 8};
  rs::SupernodalFactor f{};
  f.order = 8;
  f.supernode_count = 4;
  f.first_column = fc8;
  f.column_supernode = owner8;
  int32_t first = -1, end = -1;
  rs::supernodal_assembly_partition(&f, 4, 3, &first, &end);
  EXPECT_EQ(first, 4);
  EXPECT_EQ(end, 4);
}

// Four identical 6 by 6 grids side by side, each in red-black order (the
// red points first, each a leaf): with supernodes of three columns a forest
// of four equal trees of six leaves each.
LowerCsc four_trees() {
  std::vector<int32_t> red_black;
  for (int32_t colour = 0; colour < 2; ++colour) {
    for (int32_t p = 0; p < 36; ++p) {
      if ((p / 6 + p % 6) % 2 == colour) red_black.push_back(p);
    }
  }
  return block_diagonal(permute(laplacian_2d(6, 6), red_black), 4, false);
}

// The initial tasks are cut into one share a thread: contiguous stretches
// covering the list, each thread's list seeded with its share's first task
// and the rest of the share left in its scratch.  With at least as many
// tasks as threads every share holds one; with fewer, the first threads get
// one each.  The cuts follow the work: on four equal trees, four threads
// get one tree each and two threads two trees each.
TEST_F(Scheduling, InitialTasksAreSharedOutByWork) {
  struct Case {
    const char* name;
    bool one_supernode;  // a single supernode: one initial task
    int32_t threads;
    int32_t trees_a_share;  // 0: shares not checked against the trees
  };
  const Case cases[] = {{"one_thread", false, 1, 4},    {"two_threads", false, 2, 2},
                        {"three_threads", false, 3, 0}, {"four_threads", false, 4, 1},
                        {"eight_threads", false, 8, 0}, {"fewer_tasks_than_threads", true, 3, 0}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    const LowerCsc c = four_trees();
    Options o;
    o.panel_width = 2;
    o.threads = k.threads;
    const std::vector<int32_t> partition =
        k.one_supernode ? std::vector<int32_t>{0, c.n} : partition_by_sizes(c.n, {3});
    BuiltFactor b = layout(c, partition, o);
    ASSERT_NE(b.factor, nullptr);
    rs::SupernodalFactor* f = b.factor;
    const int32_t count = f->initial_task_count;
    rs::supernodal_seed_initial_tasks(f);
    EXPECT_NE(f->run_initial_shares, 0);
    int32_t covered = 0, seeded = 0;
    for (int32_t t = 0; t < k.threads; ++t) {
      const rs::SupernodalInitialShare* share = rs::sn_initial_share(f, t);
      const bool has_task = t < count;  // count >= T, or one of the first count threads
      ASSERT_EQ(rs::task_list_count(&f->task_lists[t]), has_task ? 1 : 0) << "thread " << t;
      if (!has_task) {
        EXPECT_EQ(share->front, share->back);
        continue;
      }
      // The seeded task is the share's first; the rest follow it.
      EXPECT_EQ(f->task_lists[t].records[0].kind, rs::kSupernodalFactorDiagonal);
      EXPECT_EQ(f->task_lists[t].records[0].p1, f->initial_tasks[covered]);
      EXPECT_EQ(share->front, covered + 1);
      ASSERT_GE(share->back, share->front);
      if (k.trees_a_share > 0) {
        // The share's tasks are the leaves of whole trees t*a .. (t+1)*a-1.
        const int32_t tree_columns = c.n / 4;
        for (int32_t e = covered; e < share->back; ++e) {
          const int32_t tree = f->first_column[f->initial_tasks[e]] / tree_columns;
          EXPECT_EQ(tree / k.trees_a_share, t) << "task " << e;
        }
      }
      covered = share->back;
      ++seeded;
    }
    EXPECT_EQ(covered, count);
    EXPECT_EQ(f->next_initial_task, seeded);
    destroy(&b);
  }
  expect_released();
}

// A thread takes the initial tasks of its own share from the front, then
// those of the fullest other share from the back; each task once.
TEST_F(Scheduling, SharesAreTakenOwnFirstThenFromTheFullestBack) {
  const LowerCsc c = four_trees();
  Options o;
  o.panel_width = 2;
  o.threads = 2;
  BuiltFactor b = layout(c, partition_by_sizes(c.n, {3}), o);
  ASSERT_NE(b.factor, nullptr);
  rs::SupernodalFactor* f = b.factor;
  rs::supernodal_seed_initial_tasks(f);
  const int32_t count = f->initial_task_count;
  const int32_t second = rs::sn_initial_share(f, 1)->front - 1;  // thread 1's seeded task
  HostLock* global = rs::make_lock();
  HostLock* idle = rs::make_lock();
  rs::SupernodalWorkerContext w{};
  w.factor = f;
  w.thread_index = 0;
  w.thread_count = 2;
  w.task_lists = f->task_lists;
  w.task_pool = f->task_pool;
  w.thread_locks = f->thread_locks;
  w.global_lock = &global;
  w.idle_lock = &idle;
  w.initial_tasks = f->initial_tasks;
  w.initial_task_count = count;
  w.task_scratch = reinterpret_cast<TaskRecord*>(f->workspaces + f->buffer_doubles * 8);
  std::vector<int32_t> taken;
  for (;;) {
    TaskRecord r{-5, -5, -5, -5, -5, -5};
    rs::supernodal_task_next(&r, &w);
    if (r.kind == rs::kTaskNone) break;
    EXPECT_EQ(r.kind, rs::kSupernodalFactorDiagonal);
    EXPECT_EQ(r.p4, 0);
    taken.push_back(r.p1);
  }
  // Its seeded task, the rest of its share, then thread 1's share from the
  // back; thread 1's seeded task stays on its list (never robbed alone).
  std::vector<int32_t> expected;
  for (int32_t e = 0; e < second; ++e) expected.push_back(f->initial_tasks[e]);
  for (int32_t e = count - 1; e > second; --e) expected.push_back(f->initial_tasks[e]);
  EXPECT_EQ(taken, expected);
  EXPECT_EQ(f->next_initial_task, count);
  EXPECT_EQ(rs::task_list_count(&f->task_lists[1]), 1);
  rs::lock_close(global);
  rs::lock_close(idle);
  destroy(&b);
  expect_released();
}

// Hand-made contexts of T threads over shared lists, locks and a pool.
class NextTask : public SupernodalTest {
 protected:
  void make(int32_t threads) {
    t_ = threads;
    lists_.assign(threads, rs::TaskList{});
    for (int32_t t = 0; t < threads; ++t) locks_.push_back(rs::make_lock());
    global_ = rs::make_lock();
    idle_ = rs::make_lock();
    void* storage = rs::pool_allocate(pool_, 4 * rs::kTaskPoolSlotBytes, false);
    rs::task_pool_init(&tp_, storage, 4, rs::make_lock(), pool_);
    scratch_.assign(static_cast<size_t>(threads) * rs::kTaskListCapacity, TaskRecord{});
    factor_.supernode_count = 1;
    factor_.next_initial_task = 0;
    contexts_.assign(threads, rs::SupernodalWorkerContext{});
    for (int32_t t = 0; t < threads; ++t) {
      rs::SupernodalWorkerContext& c = contexts_[t];
      c.factor = &factor_;
      c.thread_index = t;
      c.thread_count = threads;
      c.task_lists = lists_.data();
      c.task_pool = &tp_;
      c.thread_locks = locks_.data();
      c.global_lock = &global_;
      c.idle_lock = &idle_;
      c.initial_tasks = initial_;
      c.initial_task_count = 0;
      c.task_scratch = scratch_.data() + static_cast<size_t>(t) * rs::kTaskListCapacity;
    }
  }
  void TearDown() override {
    for (HostLock* l : locks_) rs::lock_close(l);
    rs::lock_close(global_);
    rs::lock_close(idle_);
    rs::lock_close(tp_.lock);
    rs::pool_free(pool_, tp_.storage);
    SupernodalTest::TearDown();
  }
  void fill(int32_t t, int32_t count, int32_t first_id) {
    for (int32_t k = 0; k < count; ++k)
      lists_[t].records[k] = TaskRecord{1, first_id + k, 0, 0, 0, 0};
    rs::task_list_set_count(&lists_[t], count);
  }
  TaskRecord next(int32_t t) {
    TaskRecord r{-5, -5, -5, -5, -5, -5};
    rs::supernodal_task_next(&r, &contexts_[t]);
    return r;
  }

  int32_t t_ = 0;
  std::vector<rs::TaskList> lists_;
  std::vector<HostLock*> locks_;
  HostLock* global_ = nullptr;
  HostLock* idle_ = nullptr;
  rs::TaskPool tp_{};
  std::vector<TaskRecord> scratch_;
  rs::SupernodalFactor factor_{};
  int32_t initial_[3] = {4, 8, 6};
  std::vector<rs::SupernodalWorkerContext> contexts_;
};

TEST_F(NextTask, OwnListThenInitialTasksThenPoolByKind) {
  make(1);
  fill(0, 2, 10);
  contexts_[0].initial_task_count = 2;
  ASSERT_EQ(rs::task_pool_push(&tp_, TaskRecord{2, 30, 0, 0, 0, 0}), 0);
  ASSERT_EQ(rs::task_pool_push(&tp_, TaskRecord{1, 31, 0, 0, 0, 0}), 0);
  EXPECT_EQ(next(0).p1, 11);
  EXPECT_EQ(next(0).p1, 10);
  TaskRecord r = next(0);
  EXPECT_EQ(r.kind, 0);
  EXPECT_EQ(r.p1, 4);
  EXPECT_EQ(r.p4, 0);
  EXPECT_EQ(next(0).p1, 8);
  EXPECT_EQ(factor_.next_initial_task, 2);
  EXPECT_EQ(next(0).p1, 31);  // kind 1 before kind 2
  EXPECT_EQ(next(0).p1, 30);
  EXPECT_EQ(next(0).kind, -1);
}

TEST_F(NextTask, ErrorFlagStopsBeforeThePool) {
  make(1);
  ASSERT_EQ(rs::task_pool_push(&tp_, TaskRecord{0, 30, 0, 0, 0, 0}), 0);
  tp_.error = 1;
  EXPECT_EQ(next(0).kind, -1);
  tp_.error = 0;
  EXPECT_EQ(next(0).p1, 30);
}

TEST_F(NextTask, NegatedInitialCountStopsTheHandOut) {
  make(1);
  contexts_[0].initial_task_count = -5;
  EXPECT_EQ(next(0).kind, -1);
  EXPECT_EQ(factor_.next_initial_task, 0);
}

TEST_F(NextTask, StealsTheOlderHalfOfTheBusiestList) {
  make(4);
  fill(1, 3, 100);
  fill(2, 5, 200);
  fill(3, 5, 300);
  // Lists 2 and 3 tie: the lower index is robbed; its 2 oldest records go
  // to the pool, the newer of them is taken, the 3 newest stay in order.
  TaskRecord r = next(0);
  EXPECT_EQ(r.p1, 201);
  EXPECT_EQ(rs::task_list_count(&lists_[2]), 3);
  EXPECT_EQ(lists_[2].records[0].p1, 202);
  EXPECT_EQ(lists_[2].records[2].p1, 204);
  EXPECT_EQ(rs::task_list_count(&lists_[3]), 5);
  EXPECT_EQ(next(0).p1, 200);  // from the pool
}

TEST_F(NextTask, ASingleRecordIsNotStolen) {
  make(3);
  fill(2, 1, 50);
  EXPECT_EQ(next(0).kind, -1);
  EXPECT_EQ(rs::task_list_count(&lists_[2]), 1);
}

TEST_F(NextTask, HandOnFillsAnEmptyRecordElsePushesAndSpills) {
  make(1);
  TaskRecord running{-1, 0, 0, 0, 0, 0};
  rs::supernodal_hand_on(&running, &contexts_[0], TaskRecord{1, 7, 0, 0, 0, 0});
  EXPECT_EQ(running.p1, 7);
  for (int32_t k = 0; k < rs::kTaskListCapacity; ++k) {
    rs::supernodal_hand_on(&running, &contexts_[0], TaskRecord{2, k, 0, 0, 0, 0});
  }
  EXPECT_EQ(rs::task_list_count(&lists_[0]), rs::kTaskListCapacity);
  rs::supernodal_hand_on(&running, &contexts_[0], TaskRecord{2, 999, 0, 0, 0, 0});
  EXPECT_EQ(rs::task_list_count(&lists_[0]), rs::kTaskListCapacity / 2 + 1);
  EXPECT_EQ(lists_[0].records[0].p1, rs::kTaskListCapacity / 2);
  EXPECT_EQ(lists_[0].records[rs::kTaskListCapacity / 2].p1, 999);
  EXPECT_GE(tp_.capacity, rs::kTaskListCapacity / 2);
  EXPECT_EQ(tp_.storage[tp_.heads[2]].p1, rs::kTaskListCapacity / 2 - 1);
}

}  // namespace
}  // namespace sntest
