// Fixture of the supernodal tests: a bound reference host, a pool and a
// solver context, and helpers that lay out, factor and check a factor.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "runtime/context.h"
#include "runtime/host_services.h"
#include "supernodal/supernodal_destroy.h"
#include "supernodal/supernodal_factor_threaded.h"
#include "supernodal/supernodal_logdet.h"
#include "support/lapack_cholesky_oracle.h"
#include "support/matrices.h"
#include "support/supernodal_layout.h"
#include "support/test_host.h"

namespace sntest {

class SupernodalTest : public ::testing::Test {
 protected:
  void SetUp() override {
    pool_ = rs::make_pool(nullptr, "supernodal test");
    ASSERT_NE(pool_, nullptr);
    int32_t status = 0;
    context_ = rs::context_create(pool_, 0, &status);
    ASSERT_NE(context_, nullptr);
    baseline_blocks_ = host().live_blocks();
    baseline_locks_ = host().live_locks();
  }
  void TearDown() override {
    rs::context_release(&context_);
    rs::pool_destroy(pool_);
  }
  rshost::ReferenceHost& host() { return bound_.host(); }

  // Lays out c over the partition; fails the test when it cannot.
  BuiltFactor layout(const LowerCsc& c, const std::vector<int32_t>& first_column,
                     const Options& options) {
    BuiltFactor b;
    const Structure st = structure_from_partition(c, first_column);
    EXPECT_TRUE(build_factor(context_, c, st, options, &b));
    return b;
  }
  int32_t factor(BuiltFactor* b) {
    return rs::supernodal_factor_threaded(context_, b->factor, &b->record);
  }
  void destroy(BuiltFactor* b) {
    EXPECT_EQ(rs::supernodal_factor_destroy(context_, &b->factor, &b->work), 0);
    EXPECT_EQ(b->factor, nullptr);
    EXPECT_EQ(b->work, nullptr);
  }
  // Nothing the layout or the factorisation made is left.
  void expect_released() {
    EXPECT_EQ(host().live_blocks(), baseline_blocks_);
    EXPECT_EQ(host().live_locks(), baseline_locks_);
  }

  rstest::BoundHost bound_;
  HostPool* pool_ = nullptr;
  rs::SolverContext* context_ = nullptr;
  int64_t baseline_blocks_ = 0;
  int64_t baseline_locks_ = 0;
};

// Dense L of C by the LAPACK oracle (lower triangle, upper part zeroed).
inline std::vector<double> oracle_factor(const LowerCsc& c) {
  std::vector<double> a = dense_from_lower(c);
  const int32_t n = c.n;
  EXPECT_EQ(invoracle::dpotrf('L', n, a.data(), n), 0);
  for (int32_t j = 0; j < n; ++j) {
    for (int32_t i = 0; i < j; ++i) a[static_cast<size_t>(i) + static_cast<size_t>(j) * n] = 0.0;
  }
  return a;
}

inline double max_abs(const std::vector<double>& a) {
  double m = 0.0;
  for (double v : a) m = std::fmax(m, std::fabs(v));
  return m;
}

}  // namespace sntest
