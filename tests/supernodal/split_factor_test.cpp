// The split supernodal factor: creation with its companion record,
// assembly into the tiled layout, entry statistics and log-determinant.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <climits>
#include <cmath>
#include <cstring>
#include <limits>
#include <numeric>
#include <random>
#include <vector>

#include "common/constants.h"
#include "common/status.h"
#include "split_test_support.h"
#include "supernodal/split_factor_assemble.h"
#include "supernodal/split_factor_create.h"
#include "supernodal/split_factor_logdet.h"
#include "supernodal/split_factor_statistics.h"
#include "supernodal/supernodal_destroy.h"
#include "supernodal/supernodal_tuning.h"

namespace {

using rshost::Service;
using splittest::SplitLayout;
using splittest::walk_lower_tiles;
using splittest::walk_upper_tiles;

// --- creation ------------------------------------------------------------------

class SplitCreate : public splittest::SplitTest {
 protected:
  // Releases what a creation left: the factor record back to the pool, the
  // companion (and its work block) through teardown with no factor.
  void release(rs::SupernodalSplitFactor** factor, rs::SupernodalWorkRecord** work) {
    rs::pool_free(pool_, *factor);
    *factor = nullptr;
    rs::SupernodalFactor* none = nullptr;
    EXPECT_EQ(rs::supernodal_factor_destroy(context_, &none, work), 0);
    EXPECT_EQ(*work, nullptr);
  }
};

TEST_F(SplitCreate, CarvesTheArraysAtTheirOffsets) {
  for (int32_t n : {0, 1, 5, 40}) {
    for (int32_t b : {0, 3, 100}) {
      SCOPED_TRACE(testing::Message() << "n " << n << " b " << b);
      rs::SupernodalSplitFactor* f = nullptr;
      rs::SupernodalWorkRecord* w = nullptr;
      const int64_t bytes_before = host().live_bytes();
      ASSERT_EQ(rs::split_factor_create(context_, n, b, &f, &w), rs::kStatusOk);
      ASSERT_NE(f, nullptr);
      ASSERT_NE(w, nullptr);
      const int64_t region_one = (104 * static_cast<int64_t>(n) + 455) / 32 * 32;
      const int64_t region_two = 16 * static_cast<int64_t>(b) + 512;
      EXPECT_EQ(w->first_region_bytes, region_one);
      EXPECT_EQ(w->second_region_bytes, region_two);
      EXPECT_EQ(host().live_bytes() - bytes_before,
                static_cast<int64_t>(sizeof(rs::SupernodalWorkRecord) +
                                     sizeof(rs::SupernodalSplitFactor)) +
                    region_one + region_two);
      EXPECT_EQ(blocks_made(), 3);
      auto* block = static_cast<uint8_t*>(w->work_block);
      EXPECT_EQ(w->work_start, w->work_block);
      EXPECT_EQ(static_cast<uint8_t*>(w->second_region), block + region_one);
      EXPECT_EQ(static_cast<uint8_t*>(w->first_region_pointer),
                block + (24 * static_cast<int64_t>(n) + 47) / 32 * 32);
      auto at = [block](const int32_t* p) { return reinterpret_cast<const uint8_t*>(p) - block; };
      EXPECT_EQ(at(f->column_supernode), 4 * n + 12);
      EXPECT_EQ(at(f->row_permutation), 8 * n + 16);
      EXPECT_EQ(at(f->inverse_pivot_order), 12 * n + 16);
      EXPECT_EQ(at(f->column_permutation), 16 * n + 16);
      EXPECT_EQ(at(f->column_work), 20 * n + 16);
      EXPECT_EQ(at(f->pivot_indices), 24 * n + 16);
      EXPECT_EQ(f->order, n);
      EXPECT_EQ(f->supernode_count, 0);
      EXPECT_EQ(f->panel_layout, 0);
      EXPECT_EQ(f->state_flag, 1);
      EXPECT_EQ(f->state_word, 0);
      EXPECT_EQ(f->first_column, nullptr);
      EXPECT_EQ(f->lower_row_pointers, nullptr);
      EXPECT_EQ(f->upper_row_pointers, nullptr);
      EXPECT_EQ(f->lower_row_indices, nullptr);
      EXPECT_EQ(f->upper_row_indices, nullptr);
      EXPECT_EQ(f->lower_value_offsets, nullptr);
      EXPECT_EQ(f->upper_value_offsets, nullptr);
      EXPECT_EQ(f->lower_values, nullptr);
      EXPECT_EQ(f->upper_values, nullptr);
      // Every carved array is usable over its n entries (checked by ASan).
      for (int32_t* a : {f->column_supernode, f->row_permutation, f->inverse_pivot_order,
                         f->column_permutation, f->column_work, f->pivot_indices}) {
        for (int32_t i = 0; i < n; ++i) a[i] = i;
      }
      release(&f, &w);
      EXPECT_EQ(blocks_made(), 0);
    }
  }
}

TEST_F(SplitCreate, NegativeOrderIsRefusedBeforeAnythingIsAllocated) {
  for (int32_t n : {-1, -2, -3, -4, -5, INT_MIN}) {
    SCOPED_TRACE(n);
    const int64_t calls = host().calls(Service::kAllocate);
    int dummy = 0;
    auto* f = reinterpret_cast<rs::SupernodalSplitFactor*>(&dummy);
    auto* w = reinterpret_cast<rs::SupernodalWorkRecord*>(&dummy);
    EXPECT_EQ(rs::split_factor_create(context_, n, 8, &f, &w), rs::kStatusNoResources);
    EXPECT_EQ(f, nullptr);
    EXPECT_EQ(w, nullptr);
    EXPECT_EQ(host().calls(Service::kAllocate), calls);
    EXPECT_EQ(blocks_made(), 0);
  }
}

// Failures after the records exist: the records stay in the outputs with
// the companion's pointers null, so teardown releases them cleanly.
TEST_F(SplitCreate, FailuresLeaveACompanionThatTeardownReleases) {
  struct Case {
    const char* name;
    int32_t b;
    int64_t failing_allocation;  // 0: none
    bool companion, factor;      // records left in the outputs
  };
  const Case cases[] = {
      {"negative_b", -33, 0, true, true},           {"b_minus_one", -1, 0, true, true},
      {"companion_allocation", 4, 1, false, false}, {"factor_allocation", 4, 2, true, false},
      {"block_allocation", 4, 3, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    rs::SupernodalSplitFactor* f = nullptr;
    rs::SupernodalWorkRecord* w = nullptr;
    host().fail_call(Service::kAllocate, c.failing_allocation);
    const int32_t status = rs::split_factor_create(context_, 6, c.b, &f, &w);
    host().fail_call(Service::kAllocate, 0);
    EXPECT_EQ(status, rs::kStatusNoResources);
    EXPECT_EQ(w != nullptr, c.companion);
    EXPECT_EQ(f != nullptr, c.factor);
    if (w != nullptr) {
      EXPECT_EQ(w->work_block, nullptr);
      EXPECT_EQ(w->work_start, nullptr);
      EXPECT_EQ(w->second_region, nullptr);
      EXPECT_EQ(w->first_region_pointer, nullptr);
    }
    if (f != nullptr) {
      EXPECT_EQ(f->order, 6);
      EXPECT_EQ(f->row_permutation, nullptr);
      EXPECT_EQ(f->pivot_indices, nullptr);
    }
    EXPECT_EQ(blocks_made(), (c.companion ? 1 : 0) + (c.factor ? 1 : 0));
    release(&f, &w);
    EXPECT_EQ(blocks_made(), 0);
  }
}

// --- assembly ------------------------------------------------------------------

// Local columns 0 .. 7 in supernodes {0,1,2} {3,4} {5,6} {7}; the last one
// has an empty upper list in both structures.
const std::vector<int32_t> kFirst{0, 3, 5, 7, 8};
const std::vector<std::vector<int32_t>> kLower{{0, 1, 2, 4, 6, 7}, {3, 4, 5, 7}, {5, 6}, {7}};
const std::vector<std::vector<int32_t>> kUpper{{3, 4, 6}, {5, 6, 7}, {7}, {}};

struct Entry {
  int32_t row, column;
  double value;
};

// Every (row, column) the structure admits, each kept with probability
// 3/4: rows of the lower row list of the column's supernode, and rows r
// above the supernode whose owner lists the column among its upper
// positions.
std::vector<Entry> admitted_entries(const SplitLayout& l, uint32_t seed) {
  std::mt19937 gen(seed);
  std::vector<Entry> entries;
  const int32_t ns = l.f.supernodal_columns;
  for (int32_t c = 0; c < ns; ++c) {
    const int32_t s = l.column_supernode[c];
    for (int64_t k = l.lower_row_pointers[s]; k < l.lower_row_pointers[s + 1]; ++k) {
      if (gen() % 4 != 0)
        entries.push_back({l.lower_row_indices[k], c, 1000.0 * c + l.lower_row_indices[k] + 0.5});
    }
    for (int32_t r = 0; r < l.first_column[s]; ++r) {
      const int32_t q = l.column_supernode[r];
      for (int32_t p = 0; p < l.u(q); ++p) {
        if (l.upper_column(q, p) == c && gen() % 4 != 0)
          entries.push_back({r, c, -(1000.0 * c + r + 0.25)});
      }
    }
  }
  return entries;
}

// The second matrix of a record: the entries by column, rows shuffled.
struct Second {
  std::vector<int32_t> colptr, rowind;
  std::vector<double> values;
  rs::CscMatrixRecord record;
  Second(int32_t ns, std::vector<Entry> entries, uint32_t seed) {
    std::mt19937 gen(seed);
    std::shuffle(entries.begin(), entries.end(), gen);
    std::stable_sort(entries.begin(), entries.end(),
                     [](const Entry& a, const Entry& b) { return a.column < b.column; });
    colptr.assign(ns + 1, 0);
    for (const Entry& e : entries) {
      ++colptr[e.column + 1];
      rowind.push_back(e.row);
      values.push_back(e.value);
    }
    for (int32_t c = 0; c < ns; ++c) colptr[c + 1] += colptr[c];
    std::memset(static_cast<void*>(&record), 0, sizeof(record));
    record.colptr = colptr.data();
    record.rowind = rowind.data();
    record.values = values.data();
  }
};

constexpr double kUntouched = -12345.0;  // upper values the assembly must not write

// Expected tiled values: lower all 0 but the entries, upper kUntouched but
// the entries; addresses from the tile walk.
void expected_tiled(const SplitLayout& l, const std::vector<Entry>& entries,
                    std::vector<double>* lower, std::vector<double>* upper) {
  lower->assign(l.lower_values.size(), 0.0);
  upper->assign(l.upper_values.size(), kUntouched);
  const int32_t w = l.f.panel_width;
  for (const Entry& e : entries) {
    const int32_t s = l.column_supernode[e.column];
    const int32_t j = e.column - l.first_column[s];
    if (e.row >= l.first_column[s]) {
      int32_t local = -1;
      for (int32_t r = 0; r < l.h(s); ++r) {
        if (l.lower_row_indices[l.lower_row_pointers[s] + r] == e.row) local = r;
      }
      ASSERT_GE(local, 0);
      const std::vector<int64_t> a = walk_lower_tiles(l.h(s), l.d(s), w);
      (*lower)[l.lower_value_offsets[s] + a[local + static_cast<size_t>(j) * l.h(s)]] = e.value;
    } else {
      const int32_t q = l.column_supernode[e.row];
      int32_t position = -1;
      for (int32_t p = 0; p < l.u(q); ++p) {
        if (l.upper_column(q, p) == e.column) position = p;
      }
      ASSERT_GE(position, 0);
      const std::vector<int64_t> a = walk_upper_tiles(l.d(q), l.u(q), w);
      const int32_t r = e.row - l.first_column[q];
      (*upper)[l.upper_value_offsets[q] + a[r + static_cast<size_t>(position) * l.d(q)]] = e.value;
    }
  }
}

using Assemble = int32_t (*)(rs::SplitAssemblyTask*);

TEST(SplitAssemble, TiledValuesAgainstTheTileWalk) {
  struct Variant {
    const char* name;
    bool symmetric;  // upper lists are the external rows
    Assemble routine;
  };
  const Variant variants[] = {{"separate_upper_lists", false, &rs::split_factor_assemble_range},
                              {"full_rows", true, &rs::split_factor_assemble_range_full_rows}};
  // Job splits of the four supernodes.
  const std::vector<std::vector<int32_t>> splits{
      {0, 4}, {0, 1, 3, 4}, {0, 2, 2, 4}, {0, 1, 2, 3, 4}};
  for (const Variant& v : variants) {
    for (int32_t w : {1, 2, 3, 4, 8}) {
      for (uint32_t seed : {1u, 2u, 3u}) {
        SplitLayout l(10, 8, kFirst, kLower, kUpper, v.symmetric, w, 1);
        // The full-rows variant ignores symmetric_structure.
        if (v.symmetric) l.f.symmetric_structure = 0.0;
        const std::vector<Entry> entries = admitted_entries(l, seed);
        if (v.symmetric) l.f.symmetric_structure = 1.0;
        Second second(8, entries, seed);
        std::vector<double> want_lower, want_upper;
        expected_tiled(l, entries, &want_lower, &want_upper);
        if (v.symmetric) l.f.symmetric_structure = 0.0;
        for (const std::vector<int32_t>& split : splits) {
          SCOPED_TRACE(testing::Message()
                       << v.name << " W " << w << " seed " << seed << " jobs " << split.size() - 1);
          std::fill(l.lower_values.begin(), l.lower_values.end(),
                    99.0);  // stale values are cleared
          std::fill(l.upper_values.begin(), l.upper_values.end(), kUntouched);
          for (size_t i = 0; i + 1 < split.size(); ++i) {
            std::vector<int32_t> map(8 + 4, 0x5a5a5a5a);  // ns + S entries, garbage
            rs::SplitAssemblyTask job{split[i], split[i + 1], &l.f, &second.record, map.data()};
            EXPECT_EQ(v.routine(&job), 0);
          }
          EXPECT_EQ(l.lower_values, want_lower);
          EXPECT_EQ(l.upper_values, want_upper);
        }
      }
    }
  }
}

// A hand-checked case: W = 2, supernode {0, 1, 2} with rows 0 1 2 4 (h = 4)
// and upper positions 3 4 (u = 2); supernode {3, 4}.
TEST(SplitAssemble, HandCheckedTileAddresses) {
  SplitLayout l(5, 5, {0, 3, 5}, {{0, 1, 2, 4}, {3, 4}}, {{3, 4}, {}}, false, 2, 1);
  // Entries of column 1 (rows 2 and 4), column 2 (row 4), and of columns 3
  // and 4 on rows 0 and 2 (the upper part of supernode 0).
  const std::vector<Entry> entries{{2, 1, 21.0}, {4, 1, 41.0}, {4, 2, 42.0}, {0, 3, 3.0},
                                   {2, 3, 23.0}, {2, 4, 24.0}, {3, 3, 33.0}};
  Second second(5, entries, 1);
  std::vector<int32_t> map(5 + 2);
  rs::SplitAssemblyTask job{0, 2, &l.f, &second.record, map.data()};
  std::fill(l.upper_values.begin(), l.upper_values.end(), kUntouched);
  rs::split_factor_assemble_range(&job);
  // Lower part of supernode 0 (local rows 0 1 2 3 = rows 0 1 2 4): panel 0
  // (columns 0, 1) has the 2 x 2 tiles of local rows {0, 1} at 0 and
  // {2, 3} at 2 * 2 = 4; panel 1 (column 2) starts at 1 * 2 * 4 = 8 with
  // one-column tiles at 8 and 8 + 2 * 1 = 10.  So (local row 2, column 1)
  // is at 4 + 1 * 2 + 0 = 6, (3, 1) at 7 and (3, 2) at 10 + 1 = 11;
  // supernode 1 starts at 12.
  std::vector<double> lower(12 + 4, 0.0);
  lower[6] = 21.0;
  lower[7] = 41.0;
  lower[11] = 42.0;
  lower[12] = 33.0;  // supernode 1 at 12: (row 0, column 0)
  EXPECT_EQ(l.lower_values, lower);
  // Upper part of supernode 0 (3 rows, 2 positions): one block of width 2;
  // row tile {0, 1} at 0 (leading dimension 2), row tile {2} at 2 * 2 = 4
  // (leading dimension 1).  (row 0, position 0) at 0; (row 2, position 0)
  // at 4; (row 2, position 1) at 5.
  std::vector<double> upper(6, kUntouched);
  upper[0] = 3.0;
  upper[4] = 23.0;
  upper[5] = 24.0;
  EXPECT_EQ(l.upper_values, upper);
}

// --- statistics ----------------------------------------------------------------

TEST(SplitStatistics, CountsOfHandBuiltFactors) {
  // n = 10, ns = 8, k0 = 1; F[1] = 3, P[8] = 30, a = 50:
  // c = 3 + 10 - 1 - 8 = 4, d = (50 - 30) - 4 = 16.
  // sigma over (d, h) = (3, 6), (2, 4), (2, 2), (1, 1):
  // 3*3 + 3 + 2*2 + 1 + 0 + 1 + 0 + 0 = 18.
  SplitLayout l(10, 8, kFirst, kLower, kUpper, true, 2, 0);
  l.f.leading_columns = 1;
  std::vector<int32_t> first_colptr{0, 3, 5};
  std::vector<int32_t> colptr(9, 0);
  colptr[8] = 30;
  rs::CscMatrixRecord record;
  std::memset(static_cast<void*>(&record), 0, sizeof(record));
  record.first_colptr = first_colptr.data();
  record.colptr = colptr.data();
  struct Case {
    const char* name;
    double symmetric;
    double want_1, want_2;
  };
  const Case cases[] = {
      {"symmetric", 1.0, 16.0 + 18.0, 4.0 + 8.0 + 18.0},
      // Cached counts 100.5 and 7: 100.5 + 16 and 8 + 7 + 4.
      {"cached", 0.0, 116.5, 19.0},
      {"cached_near_one", 0.9999999999999999, 116.5, 19.0},
  };
  l.f.cached_lower_count = 100.5;
  l.f.cached_upper_count = 7.0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    l.f.symmetric_structure = c.symmetric;
    double count_1 = -1.0, count_2 = -1.0;
    rs::split_factor_statistics(&l.f, &record, 50, &count_1, &count_2);
    EXPECT_EQ(count_1, c.want_1);
    EXPECT_EQ(count_2, c.want_2);
  }
}

TEST(SplitStatistics, LargeSupernodeSumsIn64Bits) {
  // One supernode of d = 70000 columns and h = 100000 rows:
  // d (h - d) + d (d - 1) / 2 = 2100000000 + 2449965000 = 4549965000, past
  // 2^31 in both terms' sum and in the first term alone for larger h.
  const int32_t d = 70000;
  std::vector<int32_t> first{0, d};
  std::vector<int64_t> pointers{0, 100000};
  rs::SupernodalSplitFactor f;
  std::memset(static_cast<void*>(&f), 0, sizeof(f));
  f.order = d;
  f.supernodal_columns = d;
  f.supernode_count = 1;
  f.symmetric_structure = 1.0;
  f.first_column = first.data();
  f.lower_row_pointers = pointers.data();
  std::vector<int32_t> first_colptr{0};
  std::vector<int32_t> colptr(d + 1, 0);
  rs::CscMatrixRecord record;
  std::memset(static_cast<void*>(&record), 0, sizeof(record));
  record.first_colptr = first_colptr.data();
  record.colptr = colptr.data();
  double count_1 = 0.0, count_2 = 0.0;
  rs::split_factor_statistics(&f, &record, 0, &count_1, &count_2);
  // c = 0 + d - 0 - d = 0, d = 0.
  EXPECT_EQ(count_1, 4549965000.0);
  EXPECT_EQ(count_2, 4549965000.0 + d);
}

// --- log-determinant -----------------------------------------------------------

constexpr uint8_t kMaskUnwritten = 0xEE;

// Leading part of three columns: column 0 with diagonal 2 (and an entry on
// row 2 first), column 1 with a zero diagonal, column 2 without its
// diagonal entry; supernodal part the structure above (n = 11, ns = 8).
struct LogdetProblem {
  std::vector<int32_t> first_colptr{0, 2, 3, 4};
  std::vector<int32_t> first_rowind{2, 0, 1, 0};
  std::vector<double> first_values{5.0, -2.0, 0.0, 3.0};
  rs::CscMatrixRecord record;
  std::vector<double> pivots;  // of the 8 supernodal columns
  LogdetProblem() {
    std::memset(static_cast<void*>(&record), 0, sizeof(record));
    record.first_colptr = first_colptr.data();
    record.first_rowind = first_rowind.data();
    record.first_values = first_values.data();
  }
  // Writes the pivots into the lower part of l, tiled or plain, with other
  // values around them.
  void fill(SplitLayout* l) const {
    const int32_t w = l->f.panel_width;
    std::fill(l->lower_values.begin(), l->lower_values.end(), 7.0);
    for (int32_t s = 0; s < l->f.supernode_count; ++s) {
      const std::vector<int64_t> a = walk_lower_tiles(l->h(s), l->d(s), w);
      for (int32_t j = 0; j < l->d(s); ++j) {
        const int64_t plain = static_cast<int64_t>(j) * l->h(s) + j;
        const int64_t at = l->f.panel_layout != 0 ? a[plain] : plain;
        l->lower_values[l->lower_value_offsets[s] + at] = pivots[l->first_column[s] + j];
      }
    }
  }
};

TEST(SplitLogDeterminant, LeadingAndSupernodalPivotsInBothLayouts) {
  const double marker = 1e300;
  LogdetProblem p;
  p.pivots = {2.0, -0.5, marker, 3.0, -marker, 0.25, 10.0, std::exp(1.0)};
  // Regular: the leading 2; supernodal 2, 0.5, 3, 0.25, 10, e.
  double want = std::log(2.0);
  for (double v : {2.0, 0.5, 3.0, 0.25, 10.0, std::exp(1.0)}) want += std::log(v);
  const std::vector<uint8_t> want_mask{1, 0, kMaskUnwritten, 1, 1, 0, 1, 0, 1, 1, 1};
  for (int32_t layout : {1, 0}) {
    for (int32_t w : {1, 2, 3, 8}) {
      SCOPED_TRACE(testing::Message() << "layout " << layout << " W " << w);
      SplitLayout l(11, 8, kFirst, kLower, kUpper, true, w, layout);
      l.f.singular_marker = marker;
      p.fill(&l);
      std::vector<uint8_t> mask(11, kMaskUnwritten);
      int32_t rank = -1;
      double logdet = -1.0;
      EXPECT_EQ(rs::split_factor_log_determinant(&l.f, &p.record, &rank, mask.data(), &logdet),
                rs::kStatusOk);
      EXPECT_EQ(rank, 7);
      EXPECT_NEAR(logdet, want, 1e-15 * 8);
      EXPECT_EQ(mask, want_mask);
      // Without a mask the same sums.
      int32_t rank2 = -1;
      double logdet2 = -1.0;
      EXPECT_EQ(rs::split_factor_log_determinant(&l.f, &p.record, &rank2, nullptr, &logdet2),
                rs::kStatusOk);
      EXPECT_EQ(rank2, rank);
      EXPECT_EQ(logdet2, logdet);
    }
  }
}

TEST(SplitLogDeterminant, OverflowStopsAfterThePanelOrTheSupernode) {
  struct Case {
    const char* name;
    int32_t layout, w;
    int32_t infinite_column;  // local supernodal column of a +inf pivot
    int32_t mask_written;     // supernodal mask bytes written before the stop
  };
  const Case cases[] = {
      // Tiled, W = 2: the first panel of supernode 0 holds columns 0, 1.
      {"tiled_first_panel", 1, 2, 0, 2},
      // Its second panel holds column 2 alone.
      {"tiled_second_panel", 1, 2, 2, 3},
      {"tiled_narrow_panels", 1, 1, 1, 2},
      // Plain: the test follows the whole supernode.
      {"plain_first_supernode", 0, 2, 0, 3},
      {"plain_second_supernode", 0, 2, 3, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LogdetProblem p;
    p.pivots.assign(8, 1.5);
    p.pivots[c.infinite_column] = std::numeric_limits<double>::infinity();
    SplitLayout l(11, 8, kFirst, kLower, kUpper, true, c.w, c.layout);
    l.f.singular_marker = rs::kSingularMarker;
    p.fill(&l);
    std::vector<uint8_t> mask(11, kMaskUnwritten);
    int32_t rank = -1;
    double logdet = -1.0;
    EXPECT_EQ(rs::split_factor_log_determinant(&l.f, &p.record, &rank, mask.data(), &logdet),
              rs::kStatusPivotOverflow);
    EXPECT_EQ(rank, -1);
    EXPECT_EQ(logdet, -1.0);
    for (int32_t i = 0; i < 8; ++i) {
      EXPECT_EQ(mask[3 + i], i < c.mask_written ? 1 : kMaskUnwritten) << "column " << i;
    }
  }
  EXPECT_EQ(rs::kSplitLogdetOverflow, std::bit_cast<double>(0x5FEFFFFFFFFFFFFFull));
}

TEST(SplitLogDeterminant, NotDoubledAndNanCountsAsRegular) {
  // Leading part only: column 0 has diagonal e^2, column 1 a NaN diagonal.
  std::vector<int32_t> first_colptr{0, 1, 2};
  std::vector<int32_t> first_rowind{0, 1};
  std::vector<double> first_values{std::exp(2.0), std::numeric_limits<double>::quiet_NaN()};
  rs::CscMatrixRecord record;
  std::memset(static_cast<void*>(&record), 0, sizeof(record));
  record.first_colptr = first_colptr.data();
  record.first_rowind = first_rowind.data();
  record.first_values = first_values.data();
  rs::SupernodalSplitFactor f;
  std::memset(static_cast<void*>(&f), 0, sizeof(f));
  f.order = 2;
  std::vector<uint8_t> mask(2, kMaskUnwritten);
  int32_t rank = -1;
  double logdet = 0.0;
  EXPECT_EQ(rs::split_factor_log_determinant(&f, &record, &rank, mask.data(), &logdet),
            rs::kStatusOk);
  EXPECT_EQ(rank, 2);
  EXPECT_TRUE(std::isnan(logdet));
  EXPECT_EQ(mask, (std::vector<uint8_t>{1, 1}));
  first_values[1] = 1.0;
  EXPECT_EQ(rs::split_factor_log_determinant(&f, &record, &rank, mask.data(), &logdet),
            rs::kStatusOk);
  EXPECT_NEAR(logdet, 2.0, 4e-16);  // not 2 * 2
}

}  // namespace
