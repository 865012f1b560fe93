// The threaded triangular inverse and triangle product over thread counts,
// triangles and block sizes: bit for bit the run of one thread (every block
// sees the same operations in the same order whatever T), and the plain
// kernels to rounding; and the SPD inverse sweep on several threads, with
// its block size chosen by the thread count, against the sweep on one.
#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "cholesky/chol_block_size.h"
#include "cholesky/spd_inverse.h"
#include "tri_threads_support.h"

namespace {

using rstest::Mat;
using tritest::Routine;
using tritest::Storage;

// Not a multiple of any block size: every grid has a short last block.
constexpr int32_t kOrder = 509;

// The plain kernels on the BLAS of this program against LAPACK's: the
// reference of the sweep below stands on them.
TEST(TriThreadedKernels, PlainKernelsMatchLapack) {
  const int32_t n = 203;
  for (const bool lower : {true, false}) {
    const Mat t = tritest::factor_triangle(n, lower, 31);
    Mat inv = t;
    rs::tri_inverse(lower ? 'L' : 'U', n, inv.data(), inv.ld);
    Mat lapack_inv = t;
    ASSERT_EQ(invoracle::dtrtri(lower ? 'L' : 'U', n, lapack_inv.data(), lapack_inv.ld), 0);
    EXPECT_LT(invtest::triangle_difference(inv, lapack_inv, lower), 5.0) << lower;
    Mat prod = t;
    rs::triangle_product(lower ? 'L' : 'U', n, prod.data(), prod.ld);
    Mat lapack_prod = t;
    ASSERT_EQ(invoracle::dlauum(lower ? 'L' : 'U', n, lapack_prod.data(), lapack_prod.ld), 0);
    EXPECT_LT(invtest::triangle_difference(prod, lapack_prod, lower), 5.0) << lower;
  }
}

using SweepParam = std::tuple<int32_t, bool, int32_t, int32_t>;  // routine, lower, nb, T

class TriThreadedSweep : public tritest::TriThreadsFixture,
                         public ::testing::WithParamInterface<SweepParam> {};

TEST_P(TriThreadedSweep, MatchesOneThreadAndKernel) {
  const auto [which, lower, nb, threads] = GetParam();
  const Routine& r = tritest::kRoutines[which];
  const int32_t n = kOrder;
  const Mat t = tritest::factor_triangle(n, lower, 100 + 7 * nb + which);
  const Mat kernel = tritest::kernel_result(r, t, lower);
  const Mat single = one_thread(r, t, nb, lower);
  EXPECT_LT(invtest::triangle_difference(single, kernel, lower), 5.0);

  const rstest::LiveCounts before = live();
  const int64_t starts0 = host().calls(rshost::Service::kStartThread);
  Storage s(t, nb, lower);
  ASSERT_EQ(run_watched(r, s, threads), rs::kStatusOk);
  EXPECT_EQ(host().calls(rshost::Service::kStartThread) - starts0,
            std::min(threads, rs::chol_block_count(n, nb)) - 1);
  EXPECT_EQ(live(), before);
  EXPECT_EQ(s.guard_damage(), 0);
  EXPECT_EQ(rstest::differing_bits(s.triangle(), single), 0);
}

INSTANTIATE_TEST_SUITE_P(Grid, TriThreadedSweep,
                         ::testing::Combine(::testing::Values(0, 1), ::testing::Bool(),
                                            ::testing::Values(8, 16, 64),
                                            ::testing::Values(2, 3, 4, 8, 16)),
                         [](const auto& info) {
                           return std::string(tritest::kRoutines[std::get<0>(info.param)].name) +
                                  (std::get<1>(info.param) ? "_lower" : "_upper") + "_nb" +
                                  std::to_string(std::get<2>(info.param)) + "_T" +
                                  std::to_string(std::get<3>(info.param));
                         });

// ---- the SPD inverse sweep on several threads --------------------------------------

using SpdParam = std::tuple<int32_t, int32_t, bool>;  // schedule, T, k = N

class SpdInverseThreaded : public rstest::ThreadsFixture,
                           public ::testing::WithParamInterface<SpdParam> {
 protected:
  // spd_inverse of the leading k variables of a (lower triangle, lda n + 3),
  // the strict flag set as the operations set it.  *nb receives the block
  // size the sweep chose.
  int32_t sweep(const Mat& a, int32_t k, int32_t threads, int32_t schedule, Mat* out, int32_t* nb,
                std::vector<uint8_t>* mask) {
    int32_t st = 0;
    rs::SolverContext* ctx = rs::context_create(alloc_, 0, &st);
    if (ctx == nullptr) return -100;
    rs::context_set_option(ctx, rs::kOptionStrict, 1);
    rs::context_set_option(ctx, rs::kOptionThreadCount, threads);
    rs::context_set_option(ctx, rs::kOptionSchedule, schedule);
    *nb = rs::chol_table_block_size(k, 0, ctx);
    *out = invtest::guarded_triangle(a, true);
    mask->assign(static_cast<size_t>(k), 0);
    const int32_t status =
        rs::spd_inverse(a.n, k, out->ld, out->data(), nullptr, mask->data(), ctx);
    rs::context_release(&ctx);
    return status;
  }
};

// The full inverse (k = N, also against LAPACK's) or a partial sweep
// (k < N: the regression block and the Schur complement too), against the
// sweep on one thread, which takes a single block.
TEST_P(SpdInverseThreaded, MatchesOneThread) {
  const auto [schedule, threads, full] = GetParam();
  const int32_t n = 420;
  const int32_t k = full ? n : n - 97;
  const Mat a = rstest::dominant_spd(n, 41 + threads);
  Mat single, got;
  int32_t nb1 = 0, nb = 0;
  std::vector<uint8_t> mask1, mask;
  ASSERT_EQ(sweep(a, k, 1, schedule, &single, &nb1, &mask1), rs::kStatusOk);
  ASSERT_EQ(nb1, k);

  const rstest::LiveCounts before = live();
  const int32_t status = rstest::within_limit(
      "spd_inverse", [&] { return sweep(a, k, threads, schedule, &got, &nb, &mask); });
  ASSERT_EQ(status, rs::kStatusOk);
  EXPECT_EQ(live(), before);
  // The thread count selects a block size that makes several blocks.
  EXPECT_LT(nb, k);
  EXPECT_EQ(invtest::guard_damage(got, true), 0);
  EXPECT_EQ(mask, mask1);
  EXPECT_EQ(mask, std::vector<uint8_t>(static_cast<size_t>(k), '1'));
  const Mat x = invtest::triangle_of(got, true, false);
  EXPECT_LT(invtest::triangle_difference(x, invtest::triangle_of(single, true, false), true), 20.0);
  if (full) {
    Mat lapack = a;
    ASSERT_EQ(invoracle::dpotrf('L', n, lapack.data(), lapack.ld), 0);
    ASSERT_EQ(invoracle::dpotri('L', n, lapack.data(), lapack.ld), 0);
    EXPECT_LT(invtest::triangle_difference(x, lapack, true), 20.0);
  }
}

INSTANTIATE_TEST_SUITE_P(Threads, SpdInverseThreaded,
                         ::testing::Combine(::testing::Values(rs::kScheduleStatic,
                                                              rs::kScheduleDynamic),
                                            ::testing::Values(2, 3, 4, 8, 16), ::testing::Bool()),
                         [](const auto& info) {
                           return std::string(rstest::schedule_name(std::get<0>(info.param))) +
                                  "_T" + std::to_string(std::get<1>(info.param)) +
                                  (std::get<2>(info.param) ? "_full" : "_partial");
                         });

}  // namespace
