// Task lists, pool, own-list pop and steal step on hand-made queues (no
// threads: every rule is exercised on the calling thread).
#include "runtime/task_pool.h"

#include <gtest/gtest.h>

#include <vector>

#include "runtime/host_services.h"
#include "support/test_host.h"

namespace {

using rs::TaskList;
using rs::TaskPool;
using rs::TaskRecord;
using rshost::Service;

TaskRecord rec(int32_t kind, int32_t id) { return TaskRecord{kind, 0, 0, id, 7, 9}; }

class TaskQueueSteps : public ::testing::Test {
 protected:
  void SetUp() override {
    alloc_ = rs::make_pool(nullptr, "task pool test");
    ASSERT_NE(alloc_, nullptr);
    void* block = rs::pool_allocate(alloc_, rs::kTaskPoolInitialBytes, false);
    ASSERT_NE(block, nullptr);
    HostLock* lock = rs::make_lock();
    ASSERT_NE(lock, nullptr);
    rs::task_pool_init(&pool_, block, rs::kTaskPoolInitialSlots, lock, alloc_);
  }
  void TearDown() override {
    for (HostLock* l : locks_) rs::lock_close(l);
    rs::lock_close(pool_.lock);
    rs::pool_free(alloc_, pool_.storage);
    rs::pool_destroy(alloc_);
  }

  // T worker states sharing lists, locks and the pool.
  void make_threads(int32_t t_count) {
    lists_.assign(t_count, TaskList{});
    scratch_.assign(static_cast<size_t>(t_count) * rs::kTaskListCapacity, TaskRecord{});
    for (int32_t t = 0; t < t_count; ++t) locks_.push_back(rs::make_lock());
    states_.assign(t_count, rs::TaskQueues{});
    for (int32_t t = 0; t < t_count; ++t) {
      states_[t].thread_index = t;
      states_[t].thread_count = t_count;
      states_[t].lists = lists_.data();
      states_[t].locks = locks_.data();
      states_[t].pool = &pool_;
      states_[t].scratch = scratch_.data() + static_cast<size_t>(t) * rs::kTaskListCapacity;
    }
  }
  // The next-task search of the dense factorisation: the own list, the
  // pool by its three kinds, then a steal that releases the victim first.
  void next(TaskRecord* out, const rs::TaskQueues& q,
            rs::TaskStealRule rule = rs::TaskStealRule::kReleaseVictim) {
    constexpr int32_t kDenseKinds = 3;
    if (rs::task_list_pop(&q.lists[q.thread_index], q.locks[q.thread_index], out)) return;
    if (rs::task_pool_take(q.pool, kDenseKinds, out)) return;
    rs::task_steal_half(q, kDenseKinds, rule, out);
  }
  void fill(int32_t t, int32_t count, int32_t first_id, int32_t kind = 1) {
    for (int32_t k = 0; k < count; ++k) lists_[t].records[k] = rec(kind, first_id + k);
    rs::task_list_set_count(&lists_[t], count);
  }
  std::vector<TaskRecord> drain_pool() {
    std::vector<TaskRecord> out;
    TaskRecord r;
    while (rs::task_pool_pop(&pool_, 4, &r)) out.push_back(r);
    return out;
  }
  int64_t free_slots() const {
    int64_t n = 0;
    for (int32_t s = pool_.free_head; s != -1; s = pool_.links[s]) ++n;
    return n;
  }

  rstest::BoundHost bound_;
  HostPool* alloc_ = nullptr;
  TaskPool pool_{};
  std::vector<TaskList> lists_;
  std::vector<HostLock*> locks_;
  std::vector<TaskRecord> scratch_;
  std::vector<rs::TaskQueues> states_;
};

TEST_F(TaskQueueSteps, PushOntoFullListSpillsItsOldestHalf) {
  make_threads(1);
  fill(0, 100, 0);
  EXPECT_EQ(rs::task_list_push(&lists_[0], rec(2, 500), locks_[0], &pool_, states_[0].scratch), 0);
  ASSERT_EQ(rs::task_list_count(&lists_[0]), 51);
  for (int32_t k = 0; k < 50; ++k) EXPECT_EQ(lists_[0].records[k].p3, 50 + k);
  EXPECT_EQ(lists_[0].records[50].p3, 500);
  // The 50 oldest are in the pool, the most recently pushed first.
  const auto pooled = drain_pool();
  ASSERT_EQ(pooled.size(), 50u);
  for (int32_t k = 0; k < 50; ++k) EXPECT_EQ(pooled[k].p3, 49 - k);
}

// A batch pushed under one hold of the lock leaves the list and the pool as
// the same records pushed one at a time: spills wherever the list runs
// full, inside the batch too.
TEST_F(TaskQueueSteps, PushOfManyMatchesPushesOneAtATime) {
  struct Case {
    int32_t listed;  // records on the list before the batch
    int32_t batch;
  };
  const Case cases[] = {{0, 3}, {95, 12}, {100, 1}, {60, 100}, {99, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.listed << " listed, batch " << c.batch);
    make_threads(2);
    fill(0, c.listed, 0);
    fill(1, c.listed, 0);
    std::vector<TaskRecord> batch;
    for (int32_t k = 0; k < c.batch; ++k) batch.push_back(rec(k % 4, 1000 + k));
    EXPECT_EQ(rs::task_list_push_many(&lists_[0], batch.data(), c.batch, locks_[0], &pool_,
                                      states_[0].scratch),
              0);
    const std::vector<TaskRecord> pooled_many = drain_pool();
    for (const TaskRecord& r : batch) {
      EXPECT_EQ(rs::task_list_push(&lists_[1], r, locks_[1], &pool_, states_[1].scratch), 0);
    }
    const std::vector<TaskRecord> pooled_one = drain_pool();
    ASSERT_EQ(rs::task_list_count(&lists_[0]), rs::task_list_count(&lists_[1]));
    for (int32_t k = 0; k < rs::task_list_count(&lists_[0]); ++k) {
      EXPECT_EQ(lists_[0].records[k].p3, lists_[1].records[k].p3) << k;
    }
    ASSERT_EQ(pooled_many.size(), pooled_one.size());
    for (size_t k = 0; k < pooled_many.size(); ++k) EXPECT_EQ(pooled_many[k].p3, pooled_one[k].p3);
    for (HostLock* l : locks_) rs::lock_close(l);
    locks_.clear();
  }
}

// The unlocked emptiness hint follows the kind lists it is asked about.
TEST_F(TaskQueueSteps, PoolLooksEmptyExactlyWhenTheAskedKindsAreEmpty) {
  EXPECT_TRUE(rs::task_pool_looks_empty(&pool_, 4));
  ASSERT_EQ(rs::task_pool_push(&pool_, rec(2, 1)), 0);
  EXPECT_TRUE(rs::task_pool_looks_empty(&pool_, 2));
  EXPECT_FALSE(rs::task_pool_looks_empty(&pool_, 3));
  ASSERT_EQ(rs::task_pool_push(&pool_, rec(0, 2)), 0);
  EXPECT_FALSE(rs::task_pool_looks_empty(&pool_, 1));
  TaskRecord r;
  ASSERT_TRUE(rs::task_pool_pop(&pool_, 4, &r));
  EXPECT_TRUE(rs::task_pool_looks_empty(&pool_, 2));
  ASSERT_TRUE(rs::task_pool_pop(&pool_, 4, &r));
  EXPECT_TRUE(rs::task_pool_looks_empty(&pool_, 4));
}

TEST_F(TaskQueueSteps, SpillOfAnOddListKeepsTheNewerHalfInOrder) {
  make_threads(1);
  fill(0, 5, 0);
  EXPECT_EQ(rs::task_list_spill(&lists_[0], &pool_, states_[0].scratch), 0);
  ASSERT_EQ(rs::task_list_count(&lists_[0]), 3);
  for (int32_t k = 0; k < 3; ++k) EXPECT_EQ(lists_[0].records[k].p3, 2 + k);
  EXPECT_EQ(drain_pool().size(), 2u);
}

TEST_F(TaskQueueSteps, PoolServesKindsInPriorityThenNewestFirst) {
  const int kinds[] = {2, 1, 0, 1, 2, 0, 3};
  for (int k = 0; k < 7; ++k) ASSERT_EQ(rs::task_pool_push(&pool_, rec(kinds[k], k)), 0);
  TaskRecord r;
  std::vector<int32_t> order;
  while (rs::task_pool_pop(&pool_, 3, &r)) order.push_back(r.p3);
  EXPECT_EQ(order, (std::vector<int32_t>{5, 2, 3, 1, 4, 0}));  // kind 3 not served
  ASSERT_TRUE(rs::task_pool_pop(&pool_, 4, &r));
  EXPECT_EQ(r.p3, 6);
  EXPECT_EQ(r.p4, 7);
  EXPECT_EQ(r.p5, 9);
  EXPECT_EQ(free_slots(), 1000);
}

TEST_F(TaskQueueSteps, GrowthDoublesAndKeepsEveryRecord) {
  for (int32_t k = 0; k < 1000; ++k) ASSERT_EQ(rs::task_pool_push(&pool_, rec(k % 3, k)), 0);
  EXPECT_EQ(pool_.free_head, -1);
  ASSERT_EQ(rs::task_pool_push(&pool_, rec(1, 1000)), 0);
  EXPECT_EQ(pool_.capacity, 2000);
  EXPECT_EQ(pool_.links, reinterpret_cast<int32_t*>(pool_.storage + 2000));
  EXPECT_EQ(pool_.heads[1], 1000);  // the new record took the first new slot
  EXPECT_EQ(pool_.free_head, 1001);
  for (int32_t s = 0; s < 1000; ++s) ASSERT_EQ(pool_.storage[s].p3, s);  // slots kept
  EXPECT_EQ(free_slots(), 999);
  for (int32_t k = 1001; k < 2001; ++k) ASSERT_EQ(rs::task_pool_push(&pool_, rec(2, k)), 0);
  EXPECT_EQ(pool_.capacity, 4000);
  const auto all = drain_pool();
  ASSERT_EQ(all.size(), 2001u);
  // Kind 0 first (ids 999, 996, ...), and every id exactly once.
  EXPECT_EQ(all[0].p3, 999);
  std::vector<int> seen(2001, 0);
  for (const auto& r : all) seen[r.p3]++;
  for (int c : seen) ASSERT_EQ(c, 1);
  EXPECT_EQ(free_slots(), 4000);
}

TEST_F(TaskQueueSteps, FailedGrowthSetsErrorAndKeepsThePool) {
  for (int32_t k = 0; k < 1000; ++k) ASSERT_EQ(rs::task_pool_push(&pool_, rec(k % 2, k)), 0);
  TaskRecord* block = pool_.storage;
  bound_.host().fail_call(Service::kAllocate, 1);
  EXPECT_EQ(rs::task_pool_push(&pool_, rec(0, 1000)), 1);
  bound_.host().fail_call(Service::kAllocate, 0);
  EXPECT_TRUE(rs::task_pool_failed(&pool_));
  EXPECT_EQ(pool_.capacity, 1000);
  EXPECT_EQ(pool_.storage, block);
  const auto all = drain_pool();
  ASSERT_EQ(all.size(), 1000u);
  std::vector<int> seen(1000, 0);
  for (const auto& r : all) seen[r.p3]++;
  for (int c : seen) ASSERT_EQ(c, 1);
}

TEST_F(TaskQueueSteps, SpillIntoAPoolThatCannotGrowDropsTheRest) {
  make_threads(1);
  for (int32_t k = 0; k < 990; ++k) ASSERT_EQ(rs::task_pool_push(&pool_, rec(2, 1000 + k)), 0);
  fill(0, 100, 0);
  bound_.host().fail_call(Service::kAllocate, 1);
  EXPECT_EQ(rs::task_list_push(&lists_[0], rec(1, 500), locks_[0], &pool_, states_[0].scratch), 1);
  bound_.host().fail_call(Service::kAllocate, 0);
  EXPECT_TRUE(rs::task_pool_failed(&pool_));
  ASSERT_EQ(rs::task_list_count(&lists_[0]), 51);  // the new record is still appended
  EXPECT_EQ(lists_[0].records[50].p3, 500);
  EXPECT_EQ(drain_pool().size(), 1000u);  // 990 + the 10 oldest that fitted
}

TEST_F(TaskQueueSteps, NextTakesOwnNewestThenPool) {
  make_threads(1);
  fill(0, 3, 0);
  ASSERT_EQ(rs::task_pool_push(&pool_, rec(2, 40)), 0);
  ASSERT_EQ(rs::task_pool_push(&pool_, rec(0, 41)), 0);
  std::vector<int32_t> order;
  for (;;) {
    TaskRecord r;
    next(&r, states_[0]);
    if (r.kind == rs::kTaskNone) break;
    order.push_back(r.p3);
  }
  EXPECT_EQ(order, (std::vector<int32_t>{2, 1, 0, 41, 40}));
}

TEST_F(TaskQueueSteps, StealTakesHalfOfTheBusiestLowestIndexOnTie) {
  make_threads(3);
  fill(1, 3, 10);
  fill(2, 3, 20);
  TaskRecord r;
  next(&r, states_[0]);
  ASSERT_EQ(r.kind, 1);
  EXPECT_EQ(r.p3, 10);  // thread 1's oldest, through the pool
  ASSERT_EQ(rs::task_list_count(&lists_[1]), 2);
  EXPECT_EQ(lists_[1].records[0].p3, 11);
  EXPECT_EQ(lists_[1].records[1].p3, 12);
  EXPECT_EQ(rs::task_list_count(&lists_[2]), 3);
  EXPECT_TRUE(drain_pool().empty());
}

TEST_F(TaskQueueSteps, StealPrefersWhatThePoolServesFirst) {
  make_threads(2);
  fill(1, 4, 10, /*kind=*/2);
  ASSERT_EQ(rs::task_pool_push(&pool_, rec(1, 99)), 0);
  // Own list empty, pool has a record: the pool answers before any steal.
  TaskRecord r;
  next(&r, states_[0]);
  EXPECT_EQ(r.p3, 99);
  EXPECT_EQ(rs::task_list_count(&lists_[1]), 4);
  // Now a steal of 2 kind-2 records; the newer of the two comes back.
  next(&r, states_[0]);
  EXPECT_EQ(r.p3, 11);
  EXPECT_EQ(rs::task_list_count(&lists_[1]), 2);
  EXPECT_EQ(drain_pool().size(), 1u);
}

TEST_F(TaskQueueSteps, ListOfOneIsNeverRobbedAndOneThreadHasNoVictim) {
  make_threads(3);
  fill(1, 1, 10);
  TaskRecord r{5, 5, 5, 5, 5, 5};
  next(&r, states_[0]);
  EXPECT_EQ(r.kind, rs::kTaskNone);
  EXPECT_EQ(rs::task_list_count(&lists_[1]), 1);

  states_[0].thread_count = 1;  // the same thread alone: nobody to rob
  fill(0, 0, 0);
  next(&r, states_[0]);
  EXPECT_EQ(r.kind, rs::kTaskNone);
}

TEST_F(TaskQueueSteps, StealIntoAPoolThatCannotGrowKeepsTheRecordInHand) {
  make_threads(2);
  // A full pool of kind-3 records, which the dense next step never serves,
  // so that the steal is reached and must grow the pool.
  for (int32_t k = 0; k < 1000; ++k) ASSERT_EQ(rs::task_pool_push(&pool_, rec(3, 1000 + k)), 0);
  fill(1, 4, 10);
  bound_.host().fail_call(Service::kAllocate, 1);
  TaskRecord r;
  next(&r, states_[0]);
  bound_.host().fail_call(Service::kAllocate, 0);
  EXPECT_TRUE(rs::task_pool_failed(&pool_));
  ASSERT_EQ(r.kind, 1);
  EXPECT_EQ(r.p3, 10);  // the first stolen record, in hand; record 11 is dropped
  EXPECT_EQ(rs::task_list_count(&lists_[1]), 2);
  EXPECT_EQ(pool_.capacity, 1000);
}

TEST_F(TaskQueueSteps, StealHoldingTheVictimDropsEverythingWhenThePoolCannotGrow) {
  make_threads(2);
  for (int32_t k = 0; k < 1000; ++k) ASSERT_EQ(rs::task_pool_push(&pool_, rec(3, 1000 + k)), 0);
  fill(1, 4, 10);
  bound_.host().fail_call(Service::kAllocate, 1);
  TaskRecord r{5, 5, 5, 5, 5, 5};
  next(&r, states_[0], rs::TaskStealRule::kHoldVictim);
  bound_.host().fail_call(Service::kAllocate, 0);
  EXPECT_TRUE(rs::task_pool_failed(&pool_));
  EXPECT_EQ(r.kind, rs::kTaskNone);  // records 10 and 11 are dropped, none in hand
  EXPECT_EQ(rs::task_list_count(&lists_[1]), 2);
  EXPECT_EQ(lists_[1].records[0].p3, 12);
  EXPECT_EQ(pool_.capacity, 1000);
}

TEST_F(TaskQueueSteps, StealHoldingTheVictimServesByKindLikeTheReleasingOne) {
  for (const rs::TaskStealRule rule :
       {rs::TaskStealRule::kReleaseVictim, rs::TaskStealRule::kHoldVictim}) {
    make_threads(3);
    fill(1, 3, 10, /*kind=*/2);
    fill(2, 5, 20, /*kind=*/1);
    TaskRecord r;
    next(&r, states_[0], rule);
    // Thread 2 is the busiest: its two oldest go to the pool, the newer of
    // them comes back; the other stays in the pool.
    ASSERT_EQ(r.kind, 1);
    EXPECT_EQ(r.p3, 21);
    EXPECT_EQ(rs::task_list_count(&lists_[2]), 3);
    EXPECT_EQ(lists_[2].records[0].p3, 22);
    EXPECT_EQ(rs::task_list_count(&lists_[1]), 3);
    EXPECT_EQ(drain_pool().size(), 1u);
    for (HostLock* l : locks_) rs::lock_close(l);
    locks_.clear();
  }
}

}  // namespace
