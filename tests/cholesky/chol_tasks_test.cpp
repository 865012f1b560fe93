// Task bodies of the dynamic schedule on a hand-made run state: which
// follow-up each body hands on and which tasks it pushes.
#include <gtest/gtest.h>

#include <vector>

#include "cholesky/chol_run_state.h"
#include "cholesky/chol_workers.h"
#include "runtime/atomics.h"
#include "runtime/host_services.h"
#include "runtime/task_pool.h"
#include "support/matrices.h"
#include "support/test_host.h"

namespace {

using rs::TaskRecord;

// v = 5 blocks of 2 columns over an identity matrix (the solves and updates
// then leave the numbers alone), one thread.
class TaskBodies : public ::testing::Test {
 protected:
  // Five blocks of two give order 10, so the last block is as full as the others and last_size can
  // equal kNb.
  static constexpr int32_t kV = 5, kNb = 2, kN = kV * kNb;
  void SetUp() override {
    alloc_ = rs::make_pool(nullptr, "task test");
    a_ = rstest::Mat(kN, kN);
    for (int32_t i = 0; i < kN; ++i) a_(i, i) = 1.0;
    // The same identity in the packed block-row upper storage.
    packed_.assign(rs::chol_upper_packed_size(kN, kNb), 0.0);
    for (int32_t i = 0; i < kV; ++i) {
      double* d = rs::chol_upper_block(packed_.data(), kN, kNb, kV, kNb, i, i);
      // Entries 0 and 3 are the diagonal of a 2 by 2 block stored by columns with leading
      // dimension 2.
      d[0] = d[3] = 1.0;
    }
    counters_.assign(kV * kV, 0);
    block_locks_.assign(kV * kV, nullptr);
    update_locks_.assign(kV * kV, nullptr);
    // Locks exist only for blocks on or below the diagonal, 15 of the 25 slots; the others stay
    // null. The upper kernels are tested with the same (i, j) indices.
    for (int32_t i = 0; i < kV; ++i)
      for (int32_t j = 0; j <= i; ++j) {
        block_locks_[i * kV + j] = rs::make_lock();
        update_locks_[i * kV + j] = rs::make_lock();
      }
    thread_lock_ = rs::make_lock();
    idle_lock_ = rs::make_lock();
    list_.count = 0;
    scratch_.assign(rs::kTaskListCapacity, TaskRecord{});
    rs::task_pool_init(&pool_, rs::pool_allocate(alloc_, rs::kTaskPoolInitialBytes, false),
                       rs::kTaskPoolInitialSlots, rs::make_lock(), alloc_);
    rs::atomic_counter_init(&finished_);
    // The state only borrows pointers into the fixture's members, so those vectors must not be
    // resized once it is filled.
    state_ = rs::CholeskyWorkerState{};
    state_.thread_index = 0;
    state_.thread_count = 1;
    state_.finished = &finished_;
    state_.dep_counters = counters_.data();
    state_.a = a_.data();
    state_.lda = a_.ld;
    state_.blocks = kV;
    state_.block_size = kNb;
    state_.last_size = kNb;
    state_.strict = 1;
    state_.tol = 1e-8;
    state_.block_locks = block_locks_.data();
    state_.update_locks = update_locks_.data();
    state_.idle_lock = &idle_lock_;
    // With one thread, the address of a single lock and of a single list serves as the per-thread
    // array, indexed by thread_index 0.
    state_.thread_locks = &thread_lock_;
    state_.task_lists = &list_;
    state_.pool = &pool_;
    state_.scratch = scratch_.data();
  }
  void TearDown() override {
    for (HostLock* l : block_locks_) rs::lock_close(l);
    for (HostLock* l : update_locks_) rs::lock_close(l);
    rs::lock_close(thread_lock_);
    rs::lock_close(idle_lock_);
    rs::lock_close(pool_.lock);
    // The storage was taken from alloc_, so it goes back before alloc_ itself is destroyed.
    rs::pool_free(alloc_, pool_.storage);
    rs::pool_destroy(alloc_);
  }
  // Switches only the matrix and its leading dimension; counters, locks and the task list carry
  // over from one variant to the next.
  void use(bool lower) {
    state_.a = lower ? a_.data() : packed_.data();
    state_.lda = lower ? a_.ld : kN;
  }
  int32_t& counter(int32_t i, int32_t j) { return counters_[i * kV + j]; }
  std::vector<TaskRecord> pushed() {
    return std::vector<TaskRecord>(list_.records, list_.records + list_.count);
  }

  // Declared first, so it is constructed before the other members and destroyed after them.
  rstest::BoundHost bound_;
  HostPool* alloc_ = nullptr;
  rstest::Mat a_;
  std::vector<double> packed_;
  std::vector<int32_t> counters_;
  std::vector<HostLock*> block_locks_, update_locks_;
  HostLock* thread_lock_ = nullptr;
  HostLock* idle_lock_ = nullptr;
  rs::TaskList list_{};
  std::vector<TaskRecord> scratch_;
  rs::TaskPool pool_{};
  rs::AtomicCounter finished_{};
  rs::CholeskyWorkerState state_{};
};

// For an update (kind 2), p3 and p5 are the row and column of the target block and p4 is the
// column of the solved blocks; a solve (kind 1) has its block in p3 and p4.
bool same(const TaskRecord& r, int32_t kind, int32_t p3, int32_t p4, int32_t p5) {
  return r.kind == kind && r.p1 == 0 && r.p2 == 0 && r.p3 == p3 && r.p4 == p4 && r.p5 == p5;
}

// In column 1 with nothing solved yet, solving (3, 1) makes the update of
// (3, 3); solving (2, 1) next makes those of (2, 2) and (3, 2).
TEST_F(TaskBodies, SolvesPairUpWithTheSolvedBlocksOfTheirColumn) {
  for (bool lower : {true, false}) {
    use(lower);
    // The lower pass leaves a pushed record and solved marks behind, which would change the pairs
    // found in the upper pass.
    list_.count = 0;
    counter(2, 1) = 0;
    counter(3, 1) = 0;
    counter(4, 1) = 2;
    TaskRecord t{1, 0, 0, 3, 1, 0};
    // The body overwrites t with the follow-up task, so t has to be refilled before the next call.
    lower ? rs::chol_task_solve_lower(&t, &state_) : rs::chol_task_solve_upper(&t, &state_);
    EXPECT_TRUE(same(t, 2, 3, 1, 3));
    EXPECT_EQ(counter(3, 1), rs::kCholBlockSolved);
    EXPECT_TRUE(pushed().empty());

    t = TaskRecord{1, 0, 0, 2, 1, 0};
    lower ? rs::chol_task_solve_lower(&t, &state_) : rs::chol_task_solve_upper(&t, &state_);
    // Block (2, 1) pairs with itself for target (2, 2) and with the solved (3, 1) for target (3,
    // 2). One update comes back in t and the other goes to the list, with the larger row first.
    EXPECT_TRUE(same(t, 2, 2, 1, 2));
    ASSERT_EQ(pushed().size(), 1u);
    EXPECT_TRUE(same(pushed()[0], 2, 3, 1, 2));
    EXPECT_EQ(counter(4, 1), 2);  // not solved: no pair with it
  }
}

TEST_F(TaskBodies, UpdatesReleaseTheirTargetAtZero) {
  for (bool lower : {true, false}) {
    use(lower);
    auto update = [&](TaskRecord* t) {
      lower ? rs::chol_task_update_lower(t, &state_) : rs::chol_task_update_upper(t, &state_);
    };
    // The counter holds the updates still owed to a block. One is owed here, so this update takes
    // it to 0 and a diagonal target turns into a factor task.
    counter(3, 3) = 1;
    TaskRecord t{2, 0, 0, 3, 1, 3};
    update(&t);
    EXPECT_TRUE(same(t, 0, 3, 3, 3));  // factor (3, 3); p5 kept
    EXPECT_EQ(counter(3, 3), 0);

    // Block (3, 2) is owed updates from columns 0 and 1. The first call lowers 2 to 1 and hands on
    // nothing; the second reaches 0 and hands on the solve.
    counter(3, 2) = 2;
    t = TaskRecord{2, 0, 0, 3, 1, 2};
    update(&t);
    EXPECT_EQ(t.kind, rs::kTaskNone);
    EXPECT_EQ(counter(3, 2), 1);
    t = TaskRecord{2, 0, 0, 3, 0, 2};
    update(&t);
    EXPECT_TRUE(same(t, 1, 3, 2, 2));  // solve (3, 2)
  }
  // Identity blocks: every product added zero off the diagonal.
  for (int32_t j = 0; j < kN; ++j)
    for (int32_t i = 0; i < kN; ++i) EXPECT_EQ(a_(i, j), i == j ? 1.0 : 0.0);
  // Counting the ones catches a lost diagonal entry, which the check for 0 or 1 alone would
  // accept.
  int64_t ones = 0;
  for (double x : packed_) {
    EXPECT_TRUE(x == 0.0 || x == 1.0);
    ones += x == 1.0;
  }
  EXPECT_EQ(ones, kN);
}

}  // namespace
