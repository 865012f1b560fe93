// The frame's in-place conversions against their plain definitions, bit for
// bit, on sizes around the tile boundaries (odd sizes, one tile less or more
// than a multiple).  The arrays are exactly n*n long, so a write outside
// them is caught under AddressSanitizer.
#include "api/op_frame.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "api/api_tuning.h"
#include "common/dense_view.h"

namespace {

constexpr int32_t kTile = rs::kConversionTile;

const int32_t kSizes[] = {0,
                          1,
                          2,
                          3,
                          kTile - 1,
                          kTile,
                          kTile + 1,
                          2 * kTile - 1,
                          2 * kTile,
                          2 * kTile + 1,
                          3 * kTile + 5,
                          5 * kTile + 3};

// Distinct values, every one of them exact.
std::vector<double> numbered(int32_t n) {
  std::vector<double> a(static_cast<size_t>(n) * n);
  for (size_t k = 0; k < a.size(); ++k) a[k] = 0.5 + static_cast<double>(k);
  return a;
}

bool same_bits(const std::vector<double>& x, const std::vector<double>& y) {
  if (x.size() != y.size()) return false;
  return x.empty() || std::memcmp(x.data(), y.data(), x.size() * sizeof(double)) == 0;
}

TEST(OpFrameConversions, TransposeMatchesThePlainSwap) {
  for (int32_t n : kSizes) {
    std::vector<double> want = numbered(n);
    for (int32_t j = 1; j < n; ++j) {
      for (int32_t i = 0; i < j; ++i) {
        std::swap(want[rs::cm_offset(i, j, n)], want[rs::cm_offset(j, i, n)]);
      }
    }
    std::vector<double> a = numbered(n);
    EXPECT_EQ(rs::transpose_square_in_place(a.data(), n), 0);
    EXPECT_TRUE(same_bits(a, want)) << "n = " << n;
  }
}

TEST(OpFrameConversions, MirrorMatchesThePlainCopy) {
  for (int32_t n : kSizes) {
    std::vector<double> want = numbered(n);
    for (int32_t j = 0; j < n; ++j) {
      for (int32_t i = j + 1; i < n; ++i)
        want[rs::cm_offset(j, i, n)] = want[rs::cm_offset(i, j, n)];
    }
    std::vector<double> a = numbered(n);
    rs::mirror_lower_to_upper(a.data(), n);
    EXPECT_TRUE(same_bits(a, want)) << "n = " << n;
  }
}

}  // namespace
