// Threaded triangular inverse and triangle product where no two threads
// run the BLAS at once: lower and packed upper storage on the calling
// thread against the plain kernels over an (n, nb) grid, the host's
// interrupt, every allocation failure, and a thread team of two threads
// over two blocks.  The runs on several host threads, with their failures,
// are tested in cholesky_threads on a BLAS that is safe for concurrent
// calls.
#include <gtest/gtest.h>

#include <cstddef>
#include <thread>
#include <vector>

#include "cholesky/tri_inverse_kernels.h"
#include "cholesky/tri_inverse_threaded.h"
#include "cholesky/triangle_product_threaded.h"
#include "common/status.h"
#include "inverse_test_util.h"
#include "runtime/context.h"
#include "runtime/host_services.h"
#include "support/test_host.h"

namespace {

using invtest::Mat;
using rshost::Service;

using ThreadedFn = int32_t (*)(int32_t, int32_t, int32_t, int32_t, double*, rs::SolverContext*);
using KernelFn = void (*)(char, int32_t, double*, int32_t);

struct Routine {
  const char* name;
  ThreadedFn threaded;
  KernelFn kernel;
};
const Routine kRoutines[] = {
    {"inverse", &rs::tri_inverse_threaded, &rs::tri_inverse},
    {"product", &rs::triangle_product_threaded, &rs::triangle_product},
};

class InvThreaded : public ::testing::Test {
 protected:
  void SetUp() override {
    host().set_setting(u"host.cpucorecount", 8);
    alloc_ = rs::make_pool(nullptr, "inverse test");
    ASSERT_NE(alloc_, nullptr);
    int32_t st = 0;
    ctx_ = rs::context_create(alloc_, 0, &st);
    ASSERT_NE(ctx_, nullptr);
  }
  void TearDown() override {
    rs::context_release(&ctx_);
    rs::pool_destroy(alloc_);
  }
  rshost::ReferenceHost& host() { return bound_.host(); }
  void set_threads(int32_t t) {
    ASSERT_EQ(rs::context_set_option(ctx_, rs::kOptionThreadCount, t), 0);
  }

  // Runs the routine on the lower triangle (lda n + 3, guarded) and returns
  // the full triangle; *status receives the routine's status.
  Mat run_lower(const Routine& r, const Mat& t, int32_t nb, int32_t* status) {
    Mat g = invtest::guarded_triangle(t, true);
    *status = r.threaded(t.n, 0, nb, g.ld, g.data(), ctx_);
    EXPECT_EQ(invtest::guard_damage(g, true), 0);
    return invtest::triangle_of(g, true, false);
  }
  Mat run_upper(const Routine& r, const Mat& t, int32_t nb, int32_t* status) {
    std::vector<double> p = invtest::pack_block_rows(t, nb);
    *status = r.threaded(t.n, 1, nb, 0, p.data(), ctx_);
    int64_t lost = 0;
    Mat u = invtest::unpack_block_rows(p, t.n, nb, &lost);
    EXPECT_EQ(lost, 0);
    return u;
  }
  Mat kernel_result(const Routine& r, const Mat& t, bool lower) {
    Mat k = t;
    r.kernel(lower ? 'L' : 'U', t.n, k.data(), k.ld);
    return invtest::triangle_of(k, lower, false);
  }

  rstest::BoundHost bound_;
  HostPool* alloc_ = nullptr;
  rs::SolverContext* ctx_ = nullptr;
};

struct Grid {
  int32_t n, nb;
};
// One block (nb >= n, nb < 1), a last block of 1, several full blocks.
const Grid kGrid[] = {{40, 40},  {40, 0},   {40, -2},  {97, 96}, {10, 3},
                      {100, 32}, {150, 50}, {200, 64}, {203, 40}};

TEST_F(InvThreaded, OneThreadMatchesTheKernels) {
  for (const Routine& r : kRoutines) {
    for (const Grid& c : kGrid) {
      for (const bool lower : {true, false}) {
        SCOPED_TRACE(::testing::Message()
                     << r.name << " n=" << c.n << " nb=" << c.nb << " lower=" << lower);
        const Mat t = invtest::oracle_factor(c.n, lower, 17 + c.n);
        const int64_t blocks_before = host().live_blocks();
        int32_t status = -99;
        const Mat got = lower ? run_lower(r, t, c.nb, &status) : run_upper(r, t, c.nb, &status);
        EXPECT_EQ(status, 0);
        EXPECT_EQ(host().live_blocks(), blocks_before);
        EXPECT_LT(invtest::triangle_difference(got, kernel_result(r, t, lower), lower), 5.0);
      }
    }
  }
}

// Inverse then product on the factor of A is inv(A), as dpotri gives it.
TEST_F(InvThreaded, ChainMatchesDpotri) {
  {
    const int32_t n = 170, nb = 48;
    const Mat a = rstest::random_spd(n, 3);
    Mat f = a;
    ASSERT_EQ(invoracle::dpotrf('L', n, f.data(), f.ld), 0);
    Mat g = invtest::guarded_triangle(f, true);
    ASSERT_EQ(rs::tri_inverse_threaded(n, 0, nb, g.ld, g.data(), ctx_), 0);
    ASSERT_EQ(rs::triangle_product_threaded(n, 0, nb, g.ld, g.data(), ctx_), 0);
    EXPECT_EQ(invtest::guard_damage(g, true), 0);
    Mat x = invtest::triangle_of(g, true, true);
    EXPECT_LT(invtest::inverse_residual(a, x), 2.0);
    ASSERT_EQ(invoracle::dpotri('L', n, f.data(), f.ld), 0);
    EXPECT_LT(invtest::triangle_difference(x, f, true), 20.0);
  }
}

// A host interrupt pending before the run gives 13 and stays pending.
TEST_F(InvThreaded, PendingInterruptGives13AndIsKept) {
  for (const Routine& r : kRoutines) {
    for (const int32_t threads : {1, 2}) {
      SCOPED_TRACE(::testing::Message() << r.name << " T=" << threads);
      set_threads(threads);
      const Mat t = invtest::oracle_factor(120, true, 9);
      const int64_t blocks_before = host().live_blocks();
      host().interrupt_current(0);
      int32_t status = -99;
      run_lower(r, t, 30, &status);
      EXPECT_EQ(status, 13);
      EXPECT_TRUE(rs::interrupt_requested(rs::current_thread()));
      // One block: the kernel runs and 13 is not possible.
      run_lower(r, t, 200, &status);
      EXPECT_EQ(status, 0);
      host().interrupt_current(1);
      EXPECT_EQ(host().live_blocks(), blocks_before);
      EXPECT_EQ(host().live_thread_objects(), 0);
    }
  }
}

// Every allocation that fails gives 1, with nothing left allocated.
TEST_F(InvThreaded, EveryAllocationFailureIsReportedAndReleased) {
  const Mat t = invtest::oracle_factor(90, true, 21);
  for (const Routine& r : kRoutines) {
    for (const bool lower : {true, false}) {
      for (int64_t k = 1;; ++k) {
        SCOPED_TRACE(::testing::Message() << r.name << " lower=" << lower << " k=" << k);
        const int64_t blocks_before = host().live_blocks();
        host().fail_call(Service::kAllocate, k);
        int32_t status = -99;
        if (lower) {
          run_lower(r, t, 30, &status);
        } else {
          run_upper(r, t, 30, &status);
        }
        host().fail_call(Service::kAllocate, 0);
        EXPECT_EQ(host().live_blocks(), blocks_before);
        if (status == 0) break;
        EXPECT_EQ(status, 1);
        ASSERT_LT(k, 10);
      }
    }
  }
}

// A thread team in place of started threads: the driver writes the entry
// and a counter into the team's buffer, fills the team's own states and
// submits one worker per other thread; a failing completion slot gives 2,
// also when the two answers would cancel in a sum (-1 and 1).
// Two blocks, so the two workers' BLAS calls never overlap.
struct FakeTeam {
  rs::TeamObject object{};  // first: the driver sees only this
  std::thread worker;
  rs::CholeskyWorkerState states[1];
  void* buffer[3] = {};
  int submits = 0;
  int32_t completion_result = 0;
  int32_t completion_a_result = 0;

  static FakeTeam* of(rs::TeamObject* o) { return reinterpret_cast<FakeTeam*>(o); }
  static void submit(rs::TeamObject* o, void* buffer, void*, void*, void*) {
    FakeTeam* t = of(o);
    void** words = static_cast<void**>(buffer);
    auto entry = reinterpret_cast<int32_t (*)(void*)>(words[0]);
    void* state = &static_cast<rs::CholeskyWorkerState*>(words[1])[t->submits++];
    t->worker = std::thread([entry, state] { entry(state); });
  }
  static int32_t completion_a(rs::TeamObject* o) {
    FakeTeam* t = of(o);
    if (t->worker.joinable()) t->worker.join();
    return t->completion_a_result;
  }
  static int32_t completion_b(rs::TeamObject* o) { return of(o)->completion_result; }
};
static_assert(offsetof(FakeTeam, object) == 0);

TEST_F(InvThreaded, ThreadTeamRunsTheOtherWorkers) {
  set_threads(2);
  const Mat t = invtest::oracle_factor(60, true, 12);
  for (const Routine& r : kRoutines) {
    for (const int32_t failing : {0, 1, 2}) {
      SCOPED_TRACE(::testing::Message() << r.name << " failing=" << failing);
      FakeTeam fake;
      fake.object.submit = &FakeTeam::submit;
      fake.object.completion_a = &FakeTeam::completion_a;
      fake.object.completion_b = &FakeTeam::completion_b;
      fake.completion_result = failing == 0 ? 0 : 1;
      fake.completion_a_result = failing == 2 ? -1 : 0;
      fake.buffer[1] = fake.states;
      rs::ThreadTeam team{&fake.object, nullptr, nullptr, fake.buffer, nullptr};
      ctx_->team = &team;
      int32_t status = -99;
      const Mat got = run_lower(r, t, 40, &status);
      ctx_->team = nullptr;
      EXPECT_EQ(fake.submits, 1);
      EXPECT_EQ(fake.buffer[0] != nullptr, true);
      EXPECT_NE(fake.buffer[2], nullptr);
      EXPECT_EQ(fake.states[0].thread_index, 0);
      EXPECT_EQ(fake.states[0].thread_count, 2);
      if (failing == 0) {
        EXPECT_EQ(status, 0);
        EXPECT_LT(invtest::triangle_difference(got, kernel_result(r, t, true), true), 5.0);
      } else {
        EXPECT_EQ(status, 2);
      }
      EXPECT_EQ(host().live_thread_objects(), 0);
    }
  }
}

TEST_F(InvThreaded, EmptyMatrixTouchesNothing) {
  double guard[2] = {invtest::guard_value(), invtest::guard_value()};
  for (const Routine& r : kRoutines) {
    EXPECT_EQ(r.threaded(0, 0, 0, 1, guard, ctx_), 0);
    EXPECT_EQ(r.threaded(0, 0, 5, 1, guard, ctx_), 0);
    EXPECT_EQ(r.threaded(0, 1, 5, 1, guard, ctx_), 0);
  }
  EXPECT_TRUE(invtest::is_guard(guard[0]));
  EXPECT_TRUE(invtest::is_guard(guard[1]));
}

}  // namespace
