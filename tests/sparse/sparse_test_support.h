// Shared helpers of the sparse toolkit tests: random compressed-column
// matrices (unsorted rows, optional repeats, an optional offset window of
// the column pointers), naive dense forms, and a fixture with a pool of
// the reference host.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include "reference_host.h"
#include "runtime/host_services.h"
#include "support/matrices.h"
#include "support/test_host.h"

namespace sptest {

using rstest::Mat;

inline constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// A compressed-column matrix held in vectors.  With an offset window the
// arrays start with `offset` entries that belong to no column (row 0, value
// NaN: a read of them shows up in any result) and colptr[0] = offset.
struct Csc {
  int32_t m = 0, n = 0;
  std::vector<int32_t> colptr{0};
  std::vector<int32_t> rowind;
  std::vector<double> values;
  int64_t nnz() const { return colptr[n] - colptr[0]; }
  const int32_t* cp() const { return colptr.data(); }
  const int32_t* ri() const { return rowind.data(); }
  const double* va() const { return values.data(); }
};

struct RandomShape {
  int32_t m, n;
  int32_t max_len;  // each column holds 0..max_len entries
  bool repeats;     // rows may repeat within a column
  int32_t offset;   // leading entries outside the window
};

// Random entries in [-1, 1), rows in random order.
inline Csc random_csc(const RandomShape& s, uint64_t seed) {
  std::mt19937_64 gen(seed);
  std::uniform_real_distribution<double> val(-1.0, 1.0);
  Csc a;
  a.m = s.m;
  a.n = s.n;
  a.colptr.assign(1, s.offset);
  a.rowind.assign(static_cast<size_t>(s.offset), 0);
  a.values.assign(static_cast<size_t>(s.offset), kNaN);
  std::vector<int32_t> rows(static_cast<size_t>(std::max(s.m, 0)));
  for (int32_t j = 0; j < s.n; ++j) {
    int32_t len =
        s.m > 0 ? static_cast<int32_t>(gen() % (static_cast<uint64_t>(s.max_len) + 1)) : 0;
    if (!s.repeats) len = std::min(len, s.m);
    for (int32_t i = 0; i < s.m; ++i) rows[static_cast<size_t>(i)] = i;
    std::shuffle(rows.begin(), rows.end(), gen);
    for (int32_t t = 0; t < len; ++t) {
      const int32_t r = s.repeats ? static_cast<int32_t>(gen() % static_cast<uint64_t>(s.m))
                                  : rows[static_cast<size_t>(t)];
      a.rowind.push_back(r);
      a.values.push_back(val(gen));
    }
    a.colptr.push_back(static_cast<int32_t>(a.rowind.size()));
  }
  return a;
}

// Dense form in which repeated rows add up (what the products see).
inline Mat dense_sum(const Csc& a) {
  Mat d(a.m, a.n);
  for (int32_t j = 0; j < a.n; ++j)
    for (int32_t k = a.colptr[j]; k < a.colptr[j + 1]; ++k) d(a.rowind[k], j) += a.values[k];
  return d;
}

// Dense form in which the later of two repeated rows stands.
inline Mat dense_last(const Csc& a) {
  Mat d(a.m, a.n);
  for (int32_t j = 0; j < a.n; ++j)
    for (int32_t k = a.colptr[j]; k < a.colptr[j + 1]; ++k) d(a.rowind[k], j) = a.values[k];
  return d;
}

// A matrix given by raw parts (a result of the toolkit), densified with
// repeats summed; entries must lie in rows [0, m).
inline Mat dense_of(int32_t m, int32_t n, const int32_t* colptr, const int32_t* rowind,
                    const double* values) {
  Mat d(m, n);
  for (int32_t j = 0; j < n; ++j)
    for (int32_t k = colptr[j]; k < colptr[j + 1]; ++k) {
      EXPECT_GE(rowind[k], 0);
      EXPECT_LT(rowind[k], m);
      if (rowind[k] >= 0 && rowind[k] < m) d(rowind[k], j) += values[k];
    }
  return d;
}

// Copy of a matrix with the rows of each column unrepeated (the later
// entry of a repeated row dropped into the earlier one by summing), for
// the routines that forbid repeats.
inline Csc without_repeats(const Csc& a) {
  Csc b;
  b.m = a.m;
  b.n = a.n;
  b.colptr.assign(1, 0);
  for (int32_t j = 0; j < a.n; ++j) {
    const size_t start = b.rowind.size();
    for (int32_t k = a.colptr[j]; k < a.colptr[j + 1]; ++k) {
      size_t t = start;
      while (t < b.rowind.size() && b.rowind[t] != a.rowind[k]) ++t;
      if (t < b.rowind.size()) {
        b.values[t] += a.values[k];
      } else {
        b.rowind.push_back(a.rowind[k]);
        b.values.push_back(a.values[k]);
      }
    }
    b.colptr.push_back(static_cast<int32_t>(b.rowind.size()));
  }
  return b;
}

// Largest |a - b| entrywise; NaN when either holds a NaN where the other
// does not (same-position NaNs match).
inline double max_diff(const Mat& a, const Mat& b) {
  EXPECT_EQ(a.m, b.m);
  EXPECT_EQ(a.n, b.n);
  double d = 0.0;
  for (int32_t j = 0; j < a.n; ++j)
    for (int32_t i = 0; i < a.m; ++i) {
      const double x = a(i, j), y = b(i, j);
      if (std::isnan(x) && std::isnan(y)) continue;
      const double e = std::fabs(x - y);
      if (std::isnan(e)) return e;
      if (e > d) d = e;
    }
  return d;
}

inline double max_diff(const std::vector<double>& a, const std::vector<double>& b) {
  EXPECT_EQ(a.size(), b.size());
  double d = 0.0;
  for (size_t i = 0; i < a.size() && i < b.size(); ++i) {
    const double e = std::fabs(a[i] - b[i]);
    if (std::isnan(e)) return e;
    if (e > d) d = e;
  }
  return d;
}

// y = A*x with A dense.
inline std::vector<double> dense_times(const Mat& a, const std::vector<double>& x, bool trans) {
  std::vector<double> y(static_cast<size_t>(trans ? a.n : a.m), 0.0);
  for (int32_t j = 0; j < a.n; ++j)
    for (int32_t i = 0; i < a.m; ++i) {
      if (trans)
        y[static_cast<size_t>(j)] += a(i, j) * x[static_cast<size_t>(i)];
      else
        y[static_cast<size_t>(i)] += a(i, j) * x[static_cast<size_t>(j)];
    }
  return y;
}

inline std::vector<double> random_vector(int32_t n, uint64_t seed) {
  std::mt19937_64 gen(seed);
  std::uniform_real_distribution<double> val(-1.0, 1.0);
  std::vector<double> x(static_cast<size_t>(std::max(n, 0)));
  for (double& v : x) v = val(gen);
  return x;
}

// Tolerance of a sum of `terms` products of magnitudes at most 1.
inline double tol(int64_t terms) { return 4.0 * rstest::kEps * static_cast<double>(terms + 1); }

// A reference host bound for the test with one pool from it.
class PoolTest : public ::testing::Test {
 protected:
  void SetUp() override {
    pool_ = rs::make_pool(nullptr, "sparse test");
    ASSERT_NE(pool_, nullptr);
  }
  void TearDown() override {
    EXPECT_EQ(host().live_blocks(), 0);
    rs::pool_destroy(pool_);
  }
  rshost::ReferenceHost& host() { return bound_.host(); }
  int64_t allocations() const {
    return const_cast<PoolTest*>(this)->host().calls(rshost::Service::kAllocate);
  }
  void release(void* block) { rs::pool_free(pool_, block); }

  rstest::BoundHost bound_;
  HostPool* pool_ = nullptr;
};

}  // namespace sptest
