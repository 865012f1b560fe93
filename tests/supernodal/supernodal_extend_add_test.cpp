// The extend-add kernel on hand-made panels: the triangular piece and the
// rows, through a contiguous column group and through a column map.
#include "supernodal/supernodal_extend_add.h"

#include <gtest/gtest.h>

#include <vector>

#include "runtime/host_services.h"
#include "supernodal/supernodal_scatter_walk.h"
#include "support/test_host.h"

namespace {

// Reference: T(rho, c) -= update for the same arguments.
std::vector<double> reference(bool contiguous, bool triangular, int ncols, int nrows, int offset,
                              int row_length, int column_offset, int ldb,
                              const std::vector<int>& cmap, const std::vector<int>& rmap,
                              std::vector<double> panel, const std::vector<double>& buffer) {
  auto tc = [&](int c) { return contiguous ? column_offset + c : cmap[c]; };
  if (triangular) {
    for (int a = 0; a < ncols; ++a) {
      for (int b = 0; b <= a; ++b)
        panel[tc(a) * row_length + tc(b)] -= buffer[offset + a * ldb + b];
    }
    offset += ncols * ldb;
  }
  for (int r = 0; r < nrows; ++r) {
    for (int c = 0; c < ncols; ++c)
      panel[rmap[r] * row_length + tc(c)] -= buffer[offset + r * ldb + c];
  }
  return panel;
}

TEST(SupernodalExtendAdd, TriangleAndRowsThroughBothColumnForms) {
  rstest::BoundHost bound;
  const int row_length = 11, ldb = 13;
  std::vector<double> buffer(ldb * 24);
  for (size_t k = 0; k < buffer.size(); ++k) buffer[k] = 0.25 * static_cast<double>(k % 17) - 1.0;
  for (bool contiguous : {true, false}) {
    for (bool triangular : {false, true}) {
      for (int ncols : {1, 3, 9, 11}) {
        const int nrows = 5;
        const int column_offset = contiguous ? 11 - ncols : 0;
        std::vector<int> cmap, rmap{12, 14, 15, 19, 23};
        for (int c = 0; c < ncols; ++c)
          cmap.push_back(contiguous ? column_offset + c : (c * 7) % 11);
        if (!contiguous) {
          // A map of distinct columns in increasing order.
          cmap.clear();
          for (int c = 0; c < 11 && static_cast<int>(cmap.size()) < ncols;
               c += (ncols < 6 ? 2 : 1)) {
            cmap.push_back(c);
          }
        }
        std::vector<double> panel(24 * row_length);
        for (size_t k = 0; k < panel.size(); ++k) panel[k] = static_cast<double>(k);
        const int offset = 2;
        const std::vector<double> want =
            reference(contiguous, triangular, ncols, nrows, offset, row_length, column_offset, ldb,
                      cmap, rmap, panel, buffer);
        HostLock* lock = rs::make_lock();
        ASSERT_NE(lock, nullptr);
        std::vector<double> got = panel;
        rs::supernodal_extend_add_locked(contiguous, triangular, ncols, nrows, offset, row_length,
                                         column_offset, ldb, cmap.data(), rmap.data(), got.data(),
                                         buffer.data(), &lock);
        EXPECT_EQ(got, want) << contiguous << triangular << ncols;
        std::vector<double> unlocked = panel;
        rs::supernodal_extend_add(contiguous, triangular, ncols, nrows, offset, row_length,
                                  column_offset, ldb, cmap.data(), rmap.data(), unlocked.data(),
                                  buffer.data());
        EXPECT_EQ(unlocked, want);
        rs::lock_close(lock);
      }
    }
  }
}

// The row search of the scatter walk finds the first position not smaller
// than the row, as a step-by-step scan does, from every start to every end
// of an ascending list with gaps, short runs and a long run.
TEST(SupernodalRowSearch, FindsWhatAScanFinds) {
  std::vector<int32_t> rows{1, 3, 4, 7, 8, 9, 15, 20, 21, 40};
  for (int32_t r = 41; r < 141; r += 3) rows.push_back(r);
  const int64_t size = static_cast<int64_t>(rows.size());
  for (int64_t pos = 0; pos <= size; ++pos) {
    for (int64_t end = pos; end <= size; ++end) {
      for (int32_t row = 0; row <= 142; ++row) {
        int64_t scan = pos;
        while (scan < end && rows[scan] < row) ++scan;
        ASSERT_EQ(rs::sn_search_rows(rows.data(), pos, end, row), scan)
            << "pos " << pos << " end " << end << " row " << row;
      }
    }
  }
}

}  // namespace
