// A layout whose dependency counts or initial tasks differ from what its
// structure implies is refused before the run starts, on one thread and on
// several (host threads and a thread team): a count too high would leave a
// block waiting for an update that never comes, one too low would start a
// block before its updates are in, a ready supernode missing from the
// initial tasks would never start.  The factor's values stay as they were,
// no thread is started, and once the layout is mended the same factor is
// factored as usual.
#include <cstring>

#include "threaded_support.h"

namespace sntest {
namespace {

using rshost::Service;
using ThreadedCountCheck = ThreadedFixture;

// Two disjoint 3-D grids (a forest of two trees, so two initial tasks)
// with supernodes of several sizes and panel width 2: supernodes of several
// panels and row blocks, updates crossing panels and ancestors.
LowerCsc grid() { return block_diagonal(laplacian_3d(5, 4, 2), 2, false); }
std::vector<int32_t> grid_partition(int32_t n) { return partition_by_sizes(n, {3, 7, 2, 5, 3}); }

struct RunPath {
  const char* name;
  int32_t threads;
  bool team;
};
const RunPath kRuns[] = {{"one_thread", 1, false}, {"host_threads", 4, false}, {"team", 4, true}};

// Slot of block (i, k) of supernode s in its counter array.
int64_t slot(const rs::SupernodalFactor* f, int32_t s, int32_t i, int32_t k) {
  const int32_t blocks = rs::sn_row_block_count(rs::sn_rows(f, s), f->panel_width);
  return static_cast<int64_t>(k) * blocks + i;
}

// The last supernode's diagonal block (0, 0): it receives the updates of
// its descendants.
int32_t last_supernode(const rs::SupernodalFactor* f) { return f->supernode_count - 1; }

// An off-diagonal block that receives extend-add pieces: block (1, 0) of
// the first supernode with two row blocks that is not an initial task.
int64_t updated_off_diagonal(const rs::SupernodalFactor* f, int32_t* owner) {
  for (int32_t s = f->supernode_count - 1; s >= 0; --s) {
    if (rs::sn_row_block_count(rs::sn_rows(f, s), f->panel_width) < 2) continue;
    const int64_t e = slot(f, s, 1, 0);
    if (f->initial_counters[s][e] > 1) {
      *owner = s;
      return e;
    }
  }
  *owner = -1;
  return -1;
}

struct Corruption {
  const char* name;
  // Changes the layout; the undo puts it back.
  void (*apply)(rs::SupernodalFactor* f);
  void (*undo)(rs::SupernodalFactor* f);
};

const Corruption kCorruptions[] = {
    {"diagonal_count_too_high",
     [](rs::SupernodalFactor* f) { f->initial_counters[last_supernode(f)][0] += 1; },
     [](rs::SupernodalFactor* f) { f->initial_counters[last_supernode(f)][0] -= 1; }},
    {"diagonal_count_too_low",
     [](rs::SupernodalFactor* f) { f->initial_counters[last_supernode(f)][0] -= 1; },
     [](rs::SupernodalFactor* f) { f->initial_counters[last_supernode(f)][0] += 1; }},
    {"off_diagonal_count_too_high",
     [](rs::SupernodalFactor* f) {
       int32_t s = 0;
       const int64_t e = updated_off_diagonal(f, &s);
       f->initial_counters[s][e] += 1;
     },
     [](rs::SupernodalFactor* f) {
       int32_t s = 0;
       const int64_t e = updated_off_diagonal(f, &s);
       f->initial_counters[s][e] -= 1;
     }},
    {"off_diagonal_count_too_low",
     [](rs::SupernodalFactor* f) {
       int32_t s = 0;
       const int64_t e = updated_off_diagonal(f, &s);
       f->initial_counters[s][e] -= 1;
     },
     [](rs::SupernodalFactor* f) {
       int32_t s = 0;
       const int64_t e = updated_off_diagonal(f, &s);
       f->initial_counters[s][e] += 1;
     }},
    {"initial_task_missing", [](rs::SupernodalFactor* f) { f->initial_task_count -= 1; },
     [](rs::SupernodalFactor* f) { f->initial_task_count += 1; }},
    {"initial_task_repeated",
     [](rs::SupernodalFactor* f) { f->initial_tasks[0] = f->initial_tasks[1]; }, nullptr},
};

TEST_F(ThreadedCountCheck, MismatchedLayoutIsRefusedWithNothingTouched) {
  Watchdog watchdog("ThreadedCountCheck.MismatchedLayoutIsRefusedWithNothingTouched");
  const LowerCsc c = grid();
  Options o;
  o.panel_width = 2;
  int32_t status = -1;
  const std::vector<double> one = factor_dense(c, grid_partition(c.n), o, 1, &status);
  ASSERT_EQ(status, 0);
  for (const RunPath& run : kRuns) {
    for (const Corruption& bad : kCorruptions) {
      SCOPED_TRACE(::testing::Message() << run.name << " " << bad.name);
      FakeTeam team(run.threads - 1);
      if (run.team) context_->team = &team.team;
      o.threads = run.threads;
      BuiltFactor b = layout(c, grid_partition(c.n), o);
      ASSERT_NE(b.factor, nullptr);
      rs::SupernodalFactor* f = b.factor;
      ASSERT_GE(f->initial_task_count, 2);
      int32_t owner = -1;
      ASSERT_GE(updated_off_diagonal(f, &owner), 0);
      std::vector<int32_t> first_tasks(f->initial_tasks, f->initial_tasks + f->initial_task_count);

      bad.apply(f);
      // The values as the caller left them (never assembled yet).
      const int64_t count = b.value_offsets.back() +
                            rs::sn_value_count(rs::sn_columns(f, last_supernode(f)),
                                               rs::sn_rows(f, last_supernode(f)), o.panel_width);
      std::memset(f->factor_values, 0x5A, static_cast<size_t>(count) * sizeof(double));
      const std::vector<unsigned char> before(
          reinterpret_cast<unsigned char*>(f->factor_values),
          reinterpret_cast<unsigned char*>(f->factor_values + count));
      const int64_t starts = host().calls(Service::kStartThread);
      const int64_t locks = host().live_locks();
      const int32_t threaded = f->threaded;

      EXPECT_EQ(factor(&b), rs::kStatusCountMismatch);
      EXPECT_EQ(std::memcmp(before.data(), f->factor_values, before.size()), 0);
      EXPECT_EQ(host().calls(Service::kStartThread), starts);
      EXPECT_EQ(team.submits, 0);
      EXPECT_EQ(host().live_locks(), locks);
      EXPECT_EQ(f->threaded, threaded);
      EXPECT_EQ(f->run_global_lock, nullptr);

      // Mended, the same factor is factored as usual.
      if (bad.undo != nullptr) {
        bad.undo(f);
      } else {
        std::copy(first_tasks.begin(), first_tasks.end(), f->initial_tasks);
      }
      ASSERT_EQ(factor(&b), 0);
      expect_run_complete(f);
      EXPECT_LE(max_difference(factor_to_dense(b), one), 8.0 * c.n * rstest::kEps * max_abs(one));
      destroy(&b);
      context_->team = nullptr;
    }
  }
  expect_released();
}

}  // namespace
}  // namespace sntest
