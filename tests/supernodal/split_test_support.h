// Fixture of the split-factor and helper tests: a bound reference host, a
// pool and a solver context, and small dense helpers.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "runtime/context.h"
#include "runtime/host_services.h"
#include "supernodal/split_factor.h"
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
Csc csc_of(const std::vector<double>& d, int32_t n, const std::vector<int32_t>& row_order,
           Keep keep) {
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

// A split factor held in vectors.  The lower row lists name local rows
// (own columns first); the upper lists name local columns.  Values are
// packed supernode after supernode (h_s d_s lower, d_s u_s upper values).
struct SplitLayout {
  std::vector<int32_t> first_column, column_supernode;
  std::vector<int64_t> lower_row_pointers, upper_row_pointers;
  std::vector<int32_t> lower_row_indices, upper_row_indices;
  std::vector<int64_t> lower_value_offsets, upper_value_offsets;
  std::vector<double> lower_values, upper_values;
  std::vector<int32_t> row_permutation, inverse_pivot_order, column_permutation, pivot_indices;
  rs::SupernodalSplitFactor f;

  // n columns, the last ns supernodal; lower[s] and upper[s] the lists of
  // supernode s (upper ignored, the external rows used, when symmetric).
  SplitLayout(int32_t n, int32_t ns, const std::vector<int32_t>& first,
              const std::vector<std::vector<int32_t>>& lower,
              const std::vector<std::vector<int32_t>>& upper, bool symmetric, int32_t w,
              int32_t panel_layout)
      : first_column(first) {
    const int32_t supernodes = static_cast<int32_t>(first.size()) - 1;
    column_supernode.assign(ns, -1);
    lower_row_pointers.push_back(0);
    upper_row_pointers.push_back(0);
    int64_t lower_total = 0, upper_total = 0;
    for (int32_t s = 0; s < supernodes; ++s) {
      const int32_t d = first[s + 1] - first[s];
      for (int32_t j = first[s]; j < first[s + 1]; ++j) column_supernode[j] = s;
      lower_row_indices.insert(lower_row_indices.end(), lower[s].begin(), lower[s].end());
      lower_row_pointers.push_back(static_cast<int64_t>(lower_row_indices.size()));
      if (!symmetric)
        upper_row_indices.insert(upper_row_indices.end(), upper[s].begin(), upper[s].end());
      upper_row_pointers.push_back(static_cast<int64_t>(upper_row_indices.size()));
      const int64_t u = symmetric ? static_cast<int64_t>(lower[s].size()) - d
                                  : static_cast<int64_t>(upper[s].size());
      lower_value_offsets.push_back(lower_total);
      upper_value_offsets.push_back(upper_total);
      lower_total += static_cast<int64_t>(lower[s].size()) * d;
      upper_total += u * d;
    }
    lower_values.assign(lower_total, 0.0);
    upper_values.assign(upper_total, 0.0);
    row_permutation.assign(n, 0);
    inverse_pivot_order.assign(ns, -1);
    column_permutation.assign(n, 0);
    pivot_indices.assign(ns, 0);
    std::memset(static_cast<void*>(&f), 0, sizeof(f));
    f.order = n;
    f.supernodal_columns = ns;
    f.supernode_count = supernodes;
    f.panel_layout = panel_layout;
    f.panel_width = w;
    f.symmetric_structure = symmetric ? 1.0 : 0.0;
    bind();
  }
  SplitLayout(const SplitLayout&) = delete;
  SplitLayout& operator=(const SplitLayout&) = delete;

  void bind() {
    f.row_permutation = row_permutation.data();
    f.inverse_pivot_order = inverse_pivot_order.data();
    f.column_permutation = column_permutation.data();
    f.pivot_indices = pivot_indices.data();
    f.first_column = first_column.data();
    f.column_supernode = column_supernode.data();
    f.lower_row_pointers = lower_row_pointers.data();
    f.upper_row_pointers = upper_row_pointers.data();
    f.lower_row_indices = lower_row_indices.data();
    f.upper_row_indices = upper_row_indices.data();
    f.lower_value_offsets = lower_value_offsets.data();
    f.upper_value_offsets = upper_value_offsets.data();
    f.lower_values = lower_values.data();
    f.upper_values = upper_values.data();
  }
  int32_t d(int32_t s) const { return first_column[s + 1] - first_column[s]; }
  int32_t h(int32_t s) const {
    return static_cast<int32_t>(lower_row_pointers[s + 1] - lower_row_pointers[s]);
  }
  // Upper positions of s.
  int32_t u(int32_t s) const {
    return f.symmetric_structure == 1.0
               ? h(s) - d(s)
               : static_cast<int32_t>(upper_row_pointers[s + 1] - upper_row_pointers[s]);
  }
  // Local column named by upper position p of s.
  int32_t upper_column(int32_t s, int32_t p) const {
    return f.symmetric_structure == 1.0 ? lower_row_indices[lower_row_pointers[s] + d(s) + p]
                                        : upper_row_indices[upper_row_pointers[s] + p];
  }
  // Index into lower_values / upper_values of (row, column) of s in the
  // plain form.
  int64_t plain_lower(int32_t s, int32_t r, int32_t j) const {
    return lower_value_offsets[s] + static_cast<int64_t>(j) * h(s) + r;
  }
  int64_t plain_upper(int32_t s, int32_t r, int32_t p) const {
    return upper_value_offsets[s] + static_cast<int64_t>(p) * d(s) + r;
  }
};

// Tiled storage order, found by walking the tiles: for the lower part of a
// supernode with h rows, d columns and panel width w, address[r + j h] is
// the offset of (local row r, column j); for the upper part with d rows and
// u positions, address[r + p d] that of (row r, position p).
inline std::vector<int64_t> walk_lower_tiles(int32_t h, int32_t d, int32_t w) {
  std::vector<int64_t> address(static_cast<size_t>(h) * d, -1);
  int64_t next = 0;
  for (int32_t t0 = 0; t0 < d; t0 += w) {
    const int32_t c = std::min(w, d - t0);
    for (int32_t v = 0; v < h; v += w) {
      const int32_t b = std::min(w, h - v);
      for (int32_t jj = 0; jj < c; ++jj) {
        for (int32_t rr = 0; rr < b; ++rr)
          address[static_cast<size_t>(v + rr) + static_cast<size_t>(t0 + jj) * h] = next++;
      }
    }
  }
  return address;
}
inline std::vector<int64_t> walk_upper_tiles(int32_t d, int32_t u, int32_t w) {
  std::vector<int64_t> address(static_cast<size_t>(d) * u, -1);
  int64_t next = 0;
  for (int32_t e0 = 0; e0 < u; e0 += w) {
    const int32_t e = std::min(w, u - e0);
    for (int32_t r0 = 0; r0 < d; r0 += w) {
      const int32_t b = std::min(w, d - r0);
      for (int32_t pp = 0; pp < e; ++pp) {
        for (int32_t rr = 0; rr < b; ++rr)
          address[static_cast<size_t>(r0 + rr) + static_cast<size_t>(e0 + pp) * d] = next++;
      }
    }
  }
  return address;
}

}  // namespace splittest
