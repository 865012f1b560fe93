// SPD inverse sweep: the swept blocks against their closed forms for
// k = 0, 1, N/2, N-1, N, the pivot mask, the block-size table, the
// argument check, and the statuses of its stages.
#include "cholesky/spd_inverse.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "cholesky/chol_block_size.h"
#include "common/constants.h"
#include "common/status.h"
#include "inverse_test_util.h"
#include "runtime/context.h"
#include "runtime/host_services.h"
#include "support/test_host.h"

namespace {

using invtest::Mat;
using rshost::Service;

// Gives each test its own host, pool and context with strict mode on. A test that needs the other
// mode switches the option itself, and the change ends with that test's context. The pool comes
// first because the context is created from it, and teardown runs in the reverse order.
class InvSweep : public ::testing::Test {
 protected:
  void SetUp() override {
    host().set_setting(u"host.cpucorecount", 16);
    alloc_ = rs::make_pool(nullptr, "sweep test");
    ASSERT_NE(alloc_, nullptr);
    int32_t st = 0;
    ctx_ = rs::context_create(alloc_, 0, &st);
    ASSERT_NE(ctx_, nullptr);
    ASSERT_EQ(rs::context_set_option(ctx_, rs::kOptionStrict, 1), 0);
  }
  void TearDown() override {
    rs::context_release(&ctx_);
    rs::pool_destroy(alloc_);
  }
  rshost::ReferenceHost& host() { return bound_.host(); }
  // ASSERT leaves only this helper: a refused option marks the test as failed, but the test body
  // runs on with the old thread count.
  void set_threads(int32_t t) {
    ASSERT_EQ(rs::context_set_option(ctx_, rs::kOptionThreadCount, t), 0);
  }

  // Declared first, so it is constructed before SetUp needs the host and outlives the pool and
  // context, which TearDown gives back.
  rstest::BoundHost bound_;
  HostPool* alloc_ = nullptr;
  rs::SolverContext* ctx_ = nullptr;
};

// Copies the m by n block whose top left corner is (r0, c0). A zero m or n gives an empty matrix,
// which the sweep test relies on for k = 0 and k = n.
Mat sub(const Mat& a, int32_t r0, int32_t c0, int32_t m, int32_t n) {
  Mat s(m, n);
  for (int32_t j = 0; j < n; ++j)
    for (int32_t i = 0; i < m; ++i) s(i, j) = a(r0 + i, c0 + j);
  return s;
}

// Largest elementwise error in units of one_norm(want) * eps * columns. The norm is taken over the
// whole of want even when only its lower triangle is compared.
double max_rel(const Mat& got, const Mat& want, bool lower_only) {
  double worst = 0.0, scale = invtest::one_norm(want);
  for (int32_t j = 0; j < want.n; ++j)
    for (int32_t i = lower_only ? j : 0; i < want.m; ++i)
      worst = std::max(worst, std::fabs(got(i, j) - want(i, j)));
  // A zero or empty want has no scale to divide by, so the absolute error is returned; two empty
  // blocks give 0.
  return scale == 0.0 ? worst : worst / (scale * rstest::kEps * std::max(1, want.n));
}

// With thread count 16 the sweep's block size for k <= 2000 is 80, so
// orders above 80 run the blocked stages (two blocks for 150).
TEST_F(InvSweep, SweptBlocksMatchTheirClosedForms) {
  struct Case {
    int32_t n, threads;
  };
  // Order 9 stays in one block, while 150 at block size 80 splits into 80 + 70. For n = 150, k =
  // 75 fits one block and k = 149 needs two.
  for (const Case c : {Case{9, 1}, Case{150, 16}}) {
    set_threads(c.threads);
    const int32_t n = c.n;
    const Mat a = rstest::random_spd(n, 400 + n);
    for (const int32_t k : {0, 1, n / 2, n - 1, n}) {
      SCOPED_TRACE(::testing::Message() << "n=" << n << " k=" << k);
      // The upper triangle and the padding are NaN, so a sweep that read them would spoil its
      // result as well as fail the damage count.
      Mat g = invtest::guarded_triangle(a, true);
      // Compared after the call: the sweep must give back every block it takes from the host.
      const int64_t blocks_before = host().live_blocks();
      ASSERT_EQ(rs::spd_inverse(n, k, g.ld, g.data(), nullptr, nullptr, ctx_), 0);
      EXPECT_EQ(host().live_blocks(), blocks_before);
      EXPECT_EQ(invtest::guard_damage(g, true), 0);
      const Mat full = invtest::triangle_of(g, true, true);
      const int32_t m = n - k;
      // inv(A11) by the oracle.
      Mat a11inv = sub(a, 0, 0, k, k);
      if (k > 0) {
        ASSERT_EQ(invoracle::dpotrf('L', k, a11inv.data(), a11inv.ld), 0);
        ASSERT_EQ(invoracle::dpotri('L', k, a11inv.data(), a11inv.ld), 0);
      }
      // dpotri fills only the lower triangle and leaves A's entries above it. They are replaced by
      // the mirror image because the product below reads the full square.
      a11inv = invtest::triangle_of(a11inv, true, true);
      EXPECT_LT(max_rel(sub(full, 0, 0, k, k), a11inv, true), 20.0);
      // -A21 inv(A11) and A22 - A21 inv(A11) A21'.
      const Mat a21 = sub(a, k, 0, m, k);
      // Becomes -A21 inv(A11), m by k, once the signs are flipped.
      Mat reg = invtest::product(a21, a11inv);
      for (double& x : reg.a) x = -x;
      Mat schur = sub(a, k, k, m, m);
      for (int32_t j = 0; j < m; ++j)
        for (int32_t i = 0; i < m; ++i) {
          double s = 0.0;
          for (int32_t l = 0; l < k; ++l) s += reg(i, l) * a21(j, l);
          // Added, not subtracted, because reg already carries the minus sign.
          schur(i, j) += s;
        }
      if (m > 0 && k > 0) {
        EXPECT_LT(max_rel(sub(full, k, 0, m, k), reg, false), 20.0);
      }
      if (m > 0) {
        EXPECT_LT(max_rel(sub(full, k, k, m, m), schur, true), 20.0);
      }
      if (k == 0) {
        // Nothing factored: A21 and A22 as they were, bit for bit.
        EXPECT_EQ(std::memcmp(full.data(), invtest::triangle_of(a, true, true).data(),
                              full.a.size() * sizeof(double)),
                  0);
      }
    }
  }
}

// Outside strict mode a duplicated variable gets the singular-pivot marker,
// which the mask reports as '0'; in strict mode the factorisation fails with
// 5 before the mask is written.
TEST_F(InvSweep, MaskReportsDuplicatedVariables) {
  const int32_t n = 8;
  Mat a = rstest::random_spd(n, 33);
  // Variable 5 copies variable 2 and variable 7 copies variable 0.
  for (const auto& pair : {std::pair<int32_t, int32_t>{5, 2}, {7, 0}}) {
    // Row and column of the copy are written together, so the matrix stays symmetric. After
    // elimination of the original variable, the pivot of its copy cancels to rounding level.
    // Variable 5 still matches variable 2 after the second pair, as both get their entry for
    // variable 7 from column 0.
    for (int32_t i = 0; i < n; ++i) a(i, pair.first) = a(pair.first, i) = a(i, pair.second);
    a(pair.first, pair.first) = a(pair.second, pair.second);
  }
  // With k = n both copies are pivoted and positions 5 and 7 read '0'. With k = 6 variable 7 is
  // never a pivot, so only position 5 does.
  for (const int32_t k : {n, 6}) {
    ASSERT_EQ(rs::context_set_option(ctx_, rs::kOptionStrict, 0), 0);
    Mat g = a;
    // One element more than n, so that mask[k] exists as a sentinel for k = n too.
    std::vector<uint8_t> mask(n + 1, 'x');
    EXPECT_EQ(rs::spd_inverse(n, k, n, g.data(), nullptr, mask.data(), ctx_), 0);
    const std::string want = k == n ? "11111010" : "111110";
    EXPECT_EQ(std::string(mask.begin(), mask.begin() + k), want);
    EXPECT_EQ(mask[k], 'x');

    ASSERT_EQ(rs::context_set_option(ctx_, rs::kOptionStrict, 1), 0);
    Mat s = a;
    std::vector<uint8_t> smask(n, 'x');
    EXPECT_EQ(rs::spd_inverse(n, k, n, s.data(), nullptr, smask.data(), ctx_), 5);
    EXPECT_EQ(std::string(smask.begin(), smask.end()), std::string(n, 'x'));
  }
  // A tolerance vector entry marks its variable; the mask says which.
  ASSERT_EQ(rs::context_set_option(ctx_, rs::kOptionStrict, 0), 0);
  const Mat b = rstest::random_spd(n, 34);
  std::vector<double> tv(n, rs::kPivotTolerance);
  // Far above the pivots of this matrix, so variable 3 counts as singular although the matrix is
  // positive definite.
  tv[3] = 1e300;
  Mat g = b;
  std::vector<uint8_t> mask(n, 'x');
  EXPECT_EQ(rs::spd_inverse(n, n, n, g.data(), tv.data(), mask.data(), ctx_), 0);
  EXPECT_EQ(std::string(mask.begin(), mask.end()), "11101111");
}

TEST_F(InvSweep, OutOfRangeKIsRejectedUntouched) {
  const Mat a = rstest::random_spd(6, 2);
  for (const int32_t k : {-1, 7, INT32_MIN}) {
    Mat g = invtest::guarded_triangle(a, true);
    const Mat before = g;
    EXPECT_EQ(rs::spd_inverse(6, k, g.ld, g.data(), nullptr, nullptr, ctx_), 9) << k;
    // Compared as bytes because the guards are NaN, which is unequal to itself under ==.
    EXPECT_EQ(std::memcmp(g.data(), before.data(), g.a.size() * sizeof(double)), 0);
  }
  double x = 1.0;
  // A negative order is refused even with k = 0, whereas order 0 with k = 0 is a valid empty sweep
  // that returns 0.
  EXPECT_EQ(rs::spd_inverse(-1, 0, 1, &x, nullptr, nullptr, ctx_), 9);
  EXPECT_EQ(rs::spd_inverse(0, 0, 1, &x, nullptr, nullptr, ctx_), 0);
  EXPECT_EQ(x, 1.0);
}

// The limits on k are inclusive: with 2 threads and schedule 1, 1500 gives 232 and 1501 gives 464.
// A k below the table's entry is itself the block size, as in 500 for one thread.
TEST_F(InvSweep, BlockSizeTable) {
  struct Case {
    int32_t threads, schedule, k, want;
  };
  const Case cases[] = {
      {1, 1, 5000, 1936}, {1, 0, 5000, 1936}, {1, 1, 500, 500},    {2, 1, 1500, 232},
      {2, 1, 1501, 464},  {2, 1, 4201, 968},  {2, 1, 10501, 1936}, {2, 0, 4000, 320},
      {2, 0, 4001, 464},  {4, 1, 2500, 168},  {3, 0, 8001, 464},   {8, 1, 1800, 104},
      {5, 1, 19501, 968}, {8, 0, 7000, 168},  {16, 1, 2000, 80},   {9, 0, 12001, 464},
      {16, 0, 4000, 136}, {16, 1, 8201, 464}, {8, 0, 100, 100},
  };
  host().set_setting(u"host.cpucorecount", 64);
  for (const Case& c : cases) {
    set_threads(c.threads);
    ASSERT_EQ(rs::context_set_option(ctx_, rs::kOptionSchedule, c.schedule), 0);
    EXPECT_EQ(rs::chol_table_block_size(c.k, 0, ctx_), c.want)
        << c.threads << " " << c.schedule << " " << c.k;
  }
  // More than 16 threads, and a count of 0 or less (the 3-4 row).
  set_threads(17);
  ASSERT_EQ(rs::context_set_option(ctx_, rs::kOptionSchedule, 1), 0);
  EXPECT_EQ(rs::chol_table_block_size(9000, 0, ctx_), 320);
  ASSERT_EQ(rs::context_set_option(ctx_, rs::kOptionSchedule, 0), 0);
  EXPECT_EQ(rs::chol_table_block_size(4500, 0, ctx_), 168);
  // Written straight to the field, not through context_set_option as set_threads does.
  ctx_->thread_count = 0;
  EXPECT_EQ(rs::chol_table_block_size(5000, 0, ctx_), 320);
  ASSERT_EQ(rs::context_set_option(ctx_, rs::kOptionSchedule, 1), 0);
  EXPECT_EQ(rs::chol_table_block_size(3000, 0, ctx_), 232);
}

// Statuses of the stages, returned at once: 5 from the factorisation (no
// inverse step, no mask), 1 for every failing allocation, 13 for a pending
// interrupt; nothing left allocated.
TEST_F(InvSweep, StageStatusesAndAllocationFailures) {
  set_threads(16);
  const int32_t n = 150;
  const Mat a = rstest::random_spd(n, 8);
  // Run k makes the k-th allocation fail. Once k exceeds the number of allocations the sweep
  // makes, the failure is not reached, the status is 0 and the loop ends.
  for (int64_t k = 1;; ++k) {
    SCOPED_TRACE(k);
    // A fresh copy each time, since a run that fails midway may leave g partly factored.
    Mat g = a;
    const int64_t blocks_before = host().live_blocks();
    host().fail_call(Service::kAllocate, k);
    const int32_t status = rs::spd_inverse(n, n, n, g.data(), nullptr, nullptr, ctx_);
    host().fail_call(Service::kAllocate, 0);
    EXPECT_EQ(host().live_blocks(), blocks_before);
    EXPECT_EQ(host().live_locks(), 0);
    if (status == 0) break;
    EXPECT_EQ(status, 1);
    // Keeps the loop finite should no run ever succeed.
    ASSERT_LT(k, 40);
  }

  Mat g = a;
  host().interrupt_current(0);
  EXPECT_EQ(rs::spd_inverse(n, n, n, g.data(), nullptr, nullptr, ctx_), 13);
  host().interrupt_current(1);

  Mat bad = a;
  // Elimination only subtracts squares from a diagonal entry, so this pivot ends at -1 or below.
  // It lies in the second block (columns 80 to 149), so the failure comes after the first block
  // has been factored.
  bad(100, 100) = -1.0;
  std::vector<uint8_t> mask(n, 'x');
  EXPECT_EQ(rs::spd_inverse(n, n, n, bad.data(), nullptr, mask.data(), ctx_), 5);
  // Pivots before 100 were good, yet even their mask entries are not written when the
  // factorisation fails.
  EXPECT_EQ(mask[0], 'x');
}

}  // namespace
