// The Cholesky root operation through the solver's slot.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "common/blas.h"
#include "common/constants.h"
#include "reference_host.h"
#include "rynsolve.h"
#include "support/matrices.h"
#include "support/test_host.h"

namespace {

using rshost::Service;

class OpCholesky : public ::testing::Test {
 protected:
  // The extension and solver hold blocks of their own.
  void SetUp() override { blocks0_ = host().live_blocks(); }
  int64_t blocks_made() { return host().live_blocks() - blocks0_; }
  int32_t call(std::vector<double>& a, int32_t n) {
    return fixture_.solver()->op_cholesky(fixture_.solver(), a.data(), n);
  }
  rshost::ReferenceHost& host() { return fixture_.host(); }
  rstest::SolverFixture fixture_;
  int64_t blocks0_ = 0;
};

TEST_F(OpCholesky, SmallExamples) {
  std::vector<double> one{4.0};
  EXPECT_EQ(call(one, 1), 0);
  EXPECT_EQ(one, (std::vector<double>{2.0}));

  std::vector<double> two{4.0, 2.0, 2.0, 5.0};
  EXPECT_EQ(call(two, 2), 0);
  EXPECT_EQ(two, (std::vector<double>{2.0, 1.0, 0.0, 2.0}));

  // The strictly lower part is never read, only zeroed.
  std::vector<double> garbage{4.0, 2.0, std::nan(""), 5.0};
  EXPECT_EQ(call(garbage, 2), 0);
  EXPECT_EQ(garbage, (std::vector<double>{2.0, 1.0, 0.0, 2.0}));

  std::vector<double> indefinite{1.0, 2.0, 2.0, 1.0};
  EXPECT_EQ(call(indefinite, 2), 5);
  EXPECT_EQ(indefinite[2], 0.0);
  EXPECT_EQ(indefinite[0], 1.0);  // the first pivot is final

  std::vector<double> huge{1e38, 0.0, 0.0, 1.0};
  EXPECT_EQ(call(huge, 2), 8);
}

TEST_F(OpCholesky, EmptyAndNegativeSizes) {
  std::vector<double> a{7.0, 7.0};
  EXPECT_EQ(call(a, 0), 0);
  EXPECT_EQ(a, (std::vector<double>{7.0, 7.0}));
  const int64_t allocs = host().calls(Service::kAllocate);
  EXPECT_EQ(call(a, -3), -1);
  EXPECT_EQ(host().calls(Service::kAllocate), allocs);  // rejected before anything is made
  EXPECT_EQ(a, (std::vector<double>{7.0, 7.0}));
  EXPECT_EQ(blocks_made(), 0);
}

TEST_F(OpCholesky, ContextFailureLeavesTheArray) {
  std::vector<double> a{4.0, 2.0, 3.0, 5.0};
  const std::vector<double> before = a;
  host().fail_call(Service::kAllocate, 1);
  EXPECT_EQ(call(a, 2), -1);
  host().fail_call(Service::kAllocate, 0);
  EXPECT_EQ(a, before);
  EXPECT_EQ(blocks_made(), 0);
}

// Two blocks (1936 + 1): the dynamic schedule on the calling thread, with
// the upper triangle of the host's array read and U returned over it.
TEST_F(OpCholesky, TwoBlocksThroughTheSlot) {
  const int32_t n = 1937;
  std::mt19937_64 gen(99);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  std::vector<double> a(static_cast<size_t>(n) * n);
  for (int32_t i = 0; i < n; ++i) {
    for (int32_t j = i; j < n; ++j) a[static_cast<size_t>(i) * n + j] = u(gen);
    a[static_cast<size_t>(i) * n + i] += n;
    for (int32_t j = 0; j < i; ++j) a[static_cast<size_t>(i) * n + j] = 1e300;  // never read
  }
  const std::vector<double> input = a;
  ASSERT_EQ(call(a, n), 0);
  // Row-major U read as column-major is L = U'; A - U'U on the upper part.
  for (int32_t i = 1; i < n; ++i)
    for (int32_t j = 0; j < i; ++j) ASSERT_EQ(a[static_cast<size_t>(i) * n + j], 0.0);
  std::vector<double> r(static_cast<size_t>(n) * n, 0.0);
  for (int32_t i = 0; i < n; ++i)
    for (int32_t j = i; j < n; ++j)
      r[static_cast<size_t>(i) * n + j] = input[static_cast<size_t>(i) * n + j];
  // Column-major view: R(lower) := A(lower) - L L'
  rs::blas::dsyrk('L', 'N', n, n, -1.0, a.data(), n, 1.0, r.data(), n);
  double d = 0, s = 0;
  for (int32_t i = 0; i < n; ++i)
    for (int32_t j = i; j < n; ++j) {
      d += r[static_cast<size_t>(i) * n + j] * r[static_cast<size_t>(i) * n + j];
      s += input[static_cast<size_t>(i) * n + j] * input[static_cast<size_t>(i) * n + j];
    }
  EXPECT_LT(std::sqrt(d) / (std::sqrt(s) * n * rstest::kEps), 2.0);
  EXPECT_EQ(blocks_made(), 0);
  EXPECT_EQ(host().live_locks(), 0);
}

// A record of the blocked run that cannot be made gives 1, and the lower
// part is still zeroed.
TEST_F(OpCholesky, BlockedRunResourceFailureGives1) {
  const int32_t n = 1937;
  std::vector<double> a(static_cast<size_t>(n) * n, 0.0);
  for (int32_t i = 0; i < n; ++i) {
    a[static_cast<size_t>(i) * n + i] = 4.0;
    if (i > 0) a[static_cast<size_t>(i) * n + i - 1] = 3.0;
  }
  host().fail_call(Service::kAllocate, 2);  // the context is the first allocation
  EXPECT_EQ(call(a, n), 1);
  host().fail_call(Service::kAllocate, 0);
  for (int32_t i = 1; i < n; ++i) ASSERT_EQ(a[static_cast<size_t>(i) * n + i - 1], 0.0);
  EXPECT_EQ(a[0], 2.0);  // block (0, 0) was factored
  EXPECT_EQ(blocks_made(), 0);
}

}  // namespace
