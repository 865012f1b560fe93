// In-place dense layouts: every order up to 40 and every width 1..n+2, the
// array and the scratch exactly of their stated sizes, each layout checked
// element by element against index functions written independently here
// (running sums over the panels and tiles, no closed forms).
#include "sparse/dense_layouts.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "dense_toolkit_support.h"

namespace {

using dktest::Exact;

// Largest order in the sweeps. Widths run to n + 2, so both an exact fit (b = n) and b larger than
// the matrix, where a single panel holds everything, are covered.
constexpr int32_t kMaxOrder = 40;

// A value that names its position, never 0.0.
double tag(int64_t r, int64_t c) {
  // Rows stay below 1000 here, so two positions never share a value, and a transposed read shows
  // up: tag(3, 1) is 1004 while tag(1, 3) is 3002. The values are small integers, exact in a
  // double, which is why the tests can compare with ==.
  return 1.0 + static_cast<double>(r) + 1000.0 * static_cast<double>(c);
}

// Column-major with leading dimension m and no padding. One factor is widened before the
// multiplication so that the size is formed in 64 bits.
Exact full_matrix(int32_t m, int32_t n) {
  Exact a(static_cast<int64_t>(m) * n);
  for (int64_t c = 0; c < n; ++c)
    for (int64_t r = 0; r < m; ++r) a[c * m + r] = tag(r, c);
  return a;
}

// Columns in the panel starting at c, clipped at the matrix edge: n = 5, b = 2 gives 2 at c = 0
// and 1 at c = 4. It also clips tile heights, with a row start in place of c. The start must be
// below n for a positive result.
int64_t width(int64_t n, int64_t b, int64_t c) { return b < n - c ? b : n - c; }

// Start of the panel holding column c, by walking the panels before it.
int64_t panel_base(int64_t n, int64_t b, int64_t c, int64_t* first, int64_t* w) {
  int64_t base = 0, start = 0;
  // Stops at the panel with start <= c < start + b. Needs b >= 1, or start would never advance.
  // For n = 5, b = 2, c = 4 the walk adds 10 and 6 and returns base 16 with first = 4, w = 1.
  while (start + b <= c) {
    // A panel stores rows start to n - 1 at full width, so the positions above the diagonal inside
    // its top block take up space too.
    base += (n - start) * width(n, b, start);
    start += b;
  }
  *first = start;
  *w = width(n, b, start);
  return base;
}

// Panel layout: (r, c), r >= first column of c's panel.
int64_t panel_index(int64_t n, int64_t b, int64_t r, int64_t c) {
  int64_t first = 0, w = 0;
  const int64_t base = panel_base(n, b, c, &first, &w);
  // Within a panel the entries run row by row with stride w, unlike the column-major input. With n
  // = 5, b = 2, (3, 0) lands at 3 * 2 + 0 = 6.
  return base + (r - first) * w + (c - first);
}

// Lower tile layout: (r, c) with r in the diagonal tile or below it.
int64_t tile_index(int64_t n, int64_t b, int64_t r, int64_t c) {
  int64_t first = 0, w = 0;
  int64_t pos = panel_base(n, b, c, &first, &w);
  // The diagonal tile is w by w and column-major, and comes first in its panel.
  if (r < first + w) return pos + (c - first) * w + (r - first);
  pos += w * w;
  int64_t u = first + w;
  // Skips the whole tiles between the diagonal tile and row r. For n = 5, b = 2, (4, 1): 4 for the
  // diagonal tile, 4 for rows 2 and 3, then h = 1 gives 8 + 1 * 1 + 0 = 9.
  while (u + b <= r) {
    pos += width(n, b, u) * w;
    u += b;
  }
  // The last tile may be shorter, and its own height is its column stride, so h has to be clipped
  // before it is used.
  const int64_t h = width(n, b, u);
  return pos + (c - first) * h + (r - u);
}

// Elements held by either lower layout: n = 6, b = 4 gives 6 * 4 + 2 * 2 = 28. One panel (b >= n)
// gives n * n, and n = 0 gives 0.
int64_t layout_total(int64_t n, int64_t b) {
  int64_t t = 0;
  for (int64_t c = 0; c < n; c += b) t += (n - c) * width(n, b, c);
  return t;
}

// Full tile layout of an m by n matrix with tile size t.
int64_t full_tile_index(int64_t m, int64_t n, int64_t t, int64_t r, int64_t c) {
  const int64_t i = c / t;
  const int64_t w = width(n, t, i * t);
  // Panels here keep all m rows, and those before panel i have full width t, so the start is a
  // plain product. For m = 5, n = 3, t = 2, (3, 1) skips one tile of 4 and ends at 4 + 1 * 2 + 1 =
  // 7.
  int64_t pos = i * t * m;
  int64_t top = 0;
  while (top + t <= r) {
    pos += width(m, t, top) * w;
    top += t;
  }
  return pos + (c - i * t) * width(m, t, top) + (r - top);
}

int64_t packed_index(int64_t n, bool lower, int64_t r, int64_t c) {
  int64_t pos = 0;
  // Column j holds n - j entries in the lower triangle and j + 1 in the upper. For n = 4, lower
  // (2, 1) is at 4 + 1 = 5 and upper (1, 2) at 1 + 2 + 1 = 4.
  for (int64_t j = 0; j < c; ++j) pos += lower ? n - j : j + 1;
  return pos + (lower ? r - c : r);
}

// Room for one panel of full height, with the width capped at n: 10 doubles for n = 5, b = 2.
int64_t scratch_size(int32_t n, int32_t b) { return static_cast<int64_t>(n) * (b < n ? b : n); }

TEST(DenseLayouts, PanelsRoundTripEveryOrderAndWidth) {
  for (int32_t n = 0; n <= kMaxOrder; ++n) {
    for (int32_t b = 1; b <= n + 2; ++b) {
      Exact a = full_matrix(n, n);
      // Tags are at least 1 and the zeros are 0.0, so a -7.0 carried over from unwritten scratch
      // cannot match an expected value.
      Exact scratch(scratch_size(n, b), -7.0);
      int32_t total = -1;
      rs::dense_lower_to_panels(n, b, a.data(), &total, scratch.data());
      ASSERT_EQ(total, layout_total(n, b)) << "n=" << n << " b=" << b;
      for (int64_t c = 0; c < n; ++c) {
        int64_t first = 0, w = 0;
        panel_base(n, b, c, &first, &w);
        // Starts at the panel's first column, not at c, so the zeros stored above the diagonal are
        // checked as well.
        for (int64_t r = first; r < n; ++r) {
          const double want = r >= c ? tag(r, c) : 0.0;
          ASSERT_EQ(a[panel_index(n, b, r, c)], want)
              << "n=" << n << " b=" << b << " (" << r << ", " << c << ")";
        }
      }
      // A fresh scratch, so the way back cannot lean on what the forward call left behind. It
      // takes the panels just checked in a as its input.
      Exact scratch2(scratch_size(n, b), -7.0);
      rs::dense_panels_to_full(n, b, a.data(), scratch2.data());
      for (int64_t c = 0; c < n; ++c) {
        int64_t first = 0, w = 0;
        panel_base(n, b, c, &first, &w);
        for (int64_t r = first; r < n; ++r) {
          const double want = r >= c ? tag(r, c) : 0.0;  // zeros above the diagonal
          ASSERT_EQ(a[c * n + r], want) << "n=" << n << " b=" << b << " (" << r << ", " << c << ")";
        }
      }
    }
  }
}

TEST(DenseLayouts, LowerTilesEveryOrderAndWidth) {
  for (int32_t n = 0; n <= kMaxOrder; ++n) {
    for (int32_t b = 1; b <= n + 2; ++b) {
      Exact a = full_matrix(n, n);
      Exact scratch(scratch_size(n, b), -7.0);
      int32_t total = -1;
      rs::dense_lower_to_tiles(n, b, a.data(), &total, scratch.data());
      ASSERT_EQ(total, layout_total(n, b)) << "n=" << n << " b=" << b;
      for (int64_t c = 0; c < n; ++c) {
        int64_t first = 0, w = 0;
        panel_base(n, b, c, &first, &w);
        // The whole diagonal tile (above-diagonal part as the array held
        // it), then every row below it.
        for (int64_t r = first; r < n; ++r) {
          ASSERT_EQ(a[tile_index(n, b, r, c)], tag(r, c))
              << "n=" << n << " b=" << b << " (" << r << ", " << c << ")";
        }
      }
    }
  }
}

TEST(DenseLayouts, FullTilesEveryShapeAndTileSize) {
  for (int32_t m : {0, 1, 2, 5, 9, 16, 23, 40}) {
    for (int32_t n = 0; n <= kMaxOrder; ++n) {
      const int32_t top = (m > n ? m : n) + 2;
      for (int32_t t = 1; t <= top; ++t) {
        Exact a = full_matrix(m, n);
        // The scratch is t * m even when t exceeds n; the width is not capped as in scratch_size.
        Exact scratch(static_cast<int64_t>(t) * m, -7.0);
        rs::dense_to_tiles(m, n, t, a.data(), scratch.data());
        for (int64_t c = 0; c < n; ++c)
          for (int64_t r = 0; r < m; ++r)
            ASSERT_EQ(a[full_tile_index(m, n, t, r, c)], tag(r, c))
                << "m=" << m << " n=" << n << " t=" << t << " (" << r << ", " << c << ")";
      }
    }
  }
}

TEST(DenseLayouts, PackedRoundTripBothTriangles) {
  for (int32_t n = 0; n <= kMaxOrder; ++n) {
    for (bool lower : {true, false}) {
      Exact a = full_matrix(n, n);
      // Lower is selected with 7 here and with -1 on the way back, so the flag is exercised as
      // zero against nonzero, not as 0 against 1.
      rs::dense_full_to_packed(n, lower ? 7 : 0, a.data());
      for (int64_t c = 0; c < n; ++c) {
        const int64_t r0 = lower ? c : 0, r1 = lower ? n : c + 1;
        for (int64_t r = r0; r < r1; ++r)
          ASSERT_EQ(a[packed_index(n, lower, r, c)], tag(r, c))
              << "n=" << n << " lower=" << lower << " (" << r << ", " << c << ")";
      }
      rs::dense_packed_to_full(n, lower ? -1 : 0, a.data());
      for (int64_t c = 0; c < n; ++c) {
        // Just the packed triangle is compared after expansion; the other one is left unchecked.
        const int64_t r0 = lower ? c : 0, r1 = lower ? n : c + 1;
        for (int64_t r = r0; r < r1; ++r)
          ASSERT_EQ(a[c * n + r], tag(r, c))
              << "n=" << n << " lower=" << lower << " (" << r << ", " << c << ")";
      }
    }
  }
}

TEST(DenseLayouts, PackedOfOrderOneDoesNothing) {
  for (int32_t flag : {0, 1}) {
    Exact a(1, 4.5);
    rs::dense_full_to_packed(1, flag, a.data());
    rs::dense_packed_to_full(1, flag, a.data());
    EXPECT_EQ(a[0], 4.5);
  }
}

TEST(DenseLayouts, MirrorsEveryOrder) {
  constexpr double kPad = -123.0;
  for (int32_t n = 0; n <= kMaxOrder; ++n) {
    // Three padding rows per column tell lda apart from n, and the last inner loop checks that
    // they keep kPad.
    const int32_t lda = n + 3;
    for (bool up_to_low : {true, false}) {
      Exact a(static_cast<int64_t>(lda) * n, kPad);
      for (int64_t c = 0; c < n; ++c)
        for (int64_t r = 0; r < n; ++r) a[c * lda + r] = tag(r, c);
      if (up_to_low) {
        rs::dense_mirror_upper_to_lower(n, a.data(), lda);
      } else {
        rs::dense_mirror_lower_to_upper(n, a.data(), lda);
      }
      for (int64_t c = 0; c < n; ++c) {
        for (int64_t r = 0; r < n; ++r) {
          double want = tag(r, c);
          // The target triangle takes the value of its mirror position; the source triangle and
          // the diagonal must stay as they were. With up_to_low, (3, 1) must hold tag(1, 3).
          if (up_to_low && r > c) want = tag(c, r);
          if (!up_to_low && r < c) want = tag(c, r);
          ASSERT_EQ(a[c * lda + r], want) << "n=" << n << " (" << r << ", " << c << ")";
        }
        for (int64_t r = n; r < lda; ++r) ASSERT_EQ(a[c * lda + r], kPad);
      }
    }
  }
}

// The worked example of order 5 and width 2: panels of widths 2, 2, 1 at 0,
// 10, 16; total 17; (4, 3) at 15; position 11 is above panel 1's diagonal.
TEST(DenseLayouts, PanelsOfOrderFiveWidthTwo) {
  Exact a = full_matrix(5, 5);
  Exact scratch(10);
  int32_t total = 0;
  rs::dense_lower_to_panels(5, 2, a.data(), &total, scratch.data());
  EXPECT_EQ(total, 17);
  EXPECT_EQ(a[0], tag(0, 0));
  // Position 1 is (0, 1), the neighbour in the same row, because panels are stored by rows.
  EXPECT_EQ(a[1], 0.0);
  EXPECT_EQ(a[10], tag(2, 2));
  EXPECT_EQ(a[11], 0.0);
  EXPECT_EQ(a[15], tag(4, 3));
  EXPECT_EQ(a[16], tag(4, 4));
}

TEST(DenseLayouts, TilesOfOrderFiveWidthTwo) {
  Exact a = full_matrix(5, 5);
  Exact scratch(10);
  int32_t total = 0;
  rs::dense_lower_to_tiles(5, 2, a.data(), &total, scratch.data());
  EXPECT_EQ(total, 17);
  // Panel 0: diagonal tile (4 entries, column-major, upper entry as held),
  // then tiles of heights 2 and 1.
  const double want0[10] = {tag(0, 0), tag(1, 0), tag(0, 1), tag(1, 1), tag(2, 0),
                            tag(3, 0), tag(2, 1), tag(3, 1), tag(4, 0), tag(4, 1)};
  for (int i = 0; i < 10; ++i) EXPECT_EQ(a[i], want0[i]) << i;
  EXPECT_EQ(a[10], tag(2, 2));
  EXPECT_EQ(a[16], tag(4, 4));
}

TEST(DenseLayouts, FullTilesOfFiveByThree) {
  Exact a = full_matrix(5, 3);
  Exact scratch(10);
  rs::dense_to_tiles(5, 3, 2, a.data(), scratch.data());
  // Panel 0: tiles of heights 2, 2, 1 at 0, 4, 8; panel 1 from 10.
  EXPECT_EQ(a[0], tag(0, 0));
  EXPECT_EQ(a[2], tag(0, 1));
  EXPECT_EQ(a[4], tag(2, 0));
  EXPECT_EQ(a[7], tag(3, 1));
  EXPECT_EQ(a[8], tag(4, 0));
  EXPECT_EQ(a[9], tag(4, 1));
  // The last panel is one column wide, so its tiles of heights 2, 2 and 1 join into a plain
  // column.
  for (int r = 0; r < 5; ++r) EXPECT_EQ(a[10 + r], tag(r, 2));
}

TEST(DenseLayouts, OrderOneAndEmpty) {
  Exact a(1, 2.5), scratch(1);
  int32_t total = 0;
  // Width 3 on order 1 also covers b > n.
  rs::dense_lower_to_panels(1, 3, a.data(), &total, scratch.data());
  EXPECT_EQ(total, 1);
  EXPECT_EQ(a[0], 2.5);
  rs::dense_lower_to_tiles(1, 1, a.data(), &total, scratch.data());
  EXPECT_EQ(total, 1);
  EXPECT_EQ(a[0], 2.5);
  // Set to a nonzero value so that the 0 written for order 0 is seen; the null arrays show that no
  // element is needed there.
  total = 9;
  rs::dense_lower_to_panels(0, 1, nullptr, &total, nullptr);
  EXPECT_EQ(total, 0);
  total = 9;
  rs::dense_lower_to_tiles(0, 4, nullptr, &total, nullptr);
  EXPECT_EQ(total, 0);
  rs::dense_panels_to_full(0, 2, nullptr, nullptr);
  rs::dense_to_tiles(3, 0, 2, nullptr, nullptr);
}

}  // namespace
