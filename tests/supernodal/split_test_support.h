// Fixture of the split-factor and helper tests: a bound reference host, a
// pool and a solver context, and small dense helpers.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "runtime/context.h"
#include "runtime/host_services.h"
#include "support/test_host.h"

namespace splittest {

class SplitTest : public ::testing::Test {
 protected:
  void SetUp() override {
    pool_ = rs::make_pool(nullptr, "split test");
    ASSERT_NE(pool_, nullptr);
    int32_t status = 0;
    context_ = rs::context_create(pool_, 0, &status);
    ASSERT_NE(context_, nullptr);
    baseline_blocks_ = host().live_blocks();
  }
  void TearDown() override {
    rs::context_release(&context_);
    rs::pool_destroy(pool_);
  }
  rshost::ReferenceHost& host() { return bound_.host(); }
  // Blocks made since SetUp and not yet freed.
  int64_t blocks_made() { return host().live_blocks() - baseline_blocks_; }

  rstest::BoundHost bound_;
  HostPool* pool_ = nullptr;
  rs::SolverContext* context_ = nullptr;
  int64_t baseline_blocks_ = 0;
};

// A compressed-column (or, read by rows, compressed-row) matrix in vectors.
struct Csc {
  int32_t n = 0;
  std::vector<int32_t> colptr;
  std::vector<int32_t> rowind;
  std::vector<double> values;
};

// Column-major dense n x n from a compressed-column matrix (later
// duplicates overwrite earlier ones).
inline std::vector<double> dense_of(const Csc& a, int32_t rows) {
  std::vector<double> d(static_cast<size_t>(rows) * a.n, 0.0);
  for (int32_t j = 0; j < a.n; ++j) {
    for (int32_t k = a.colptr[j]; k < a.colptr[j + 1]; ++k) {
      d[static_cast<size_t>(a.rowind[k]) + static_cast<size_t>(j) * rows] = a.values[k];
    }
  }
  return d;
}

// Compressed columns of the non-zero entries of a dense n x n matrix
// selected by keep(i, j), rows of each column in the order given by
// row_order (a permutation of 0 .. n-1).
template <typename Keep>
Csc csc_of(const std::vector<double>& d, int32_t n, const std::vector<int32_t>& row_order, Keep keep) {
  Csc a;
  a.n = n;
  a.colptr.push_back(0);
  for (int32_t j = 0; j < n; ++j) {
    for (int32_t i : row_order) {
      const double v = d[static_cast<size_t>(i) + static_cast<size_t>(j) * n];
      if (v != 0.0 && keep(i, j)) {
        a.rowind.push_back(i);
        a.values.push_back(v);
      }
    }
    a.colptr.push_back(static_cast<int32_t>(a.rowind.size()));
  }
  return a;
}

}  // namespace splittest
