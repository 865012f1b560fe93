// Two-stage bidiagonal reduction: the singular values of the bidiagonal
// result against dgesdd's of the matrix, for both shapes, across the band
// widths of the driver's table and the panel/strip edge cases; the band
// table itself; the band-to-bidiagonal stage alone on upper, lower and
// general bands (both ways of applying the right rotations); writes
// confined to the stated workspace.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "svd/svd_bidiag_reduce_two_stage.h"
#include "svd/svd_tuning.h"
#include "svd_dense_test_support.h"
#include "svd_test_support.h"

namespace svdtest {
namespace {

struct TwoStageCase {
  int m, n, nb;
};

// Band widths of the driver's table (16 ... 96), panels that end short of
// nb (n not a multiple of nb) and the strip before them, both shapes.
const TwoStageCase kCases[] = {{40, 30, 4},    {30, 40, 4},    {64, 64, 16},   {100, 37, 16},
                               {37, 100, 16},  {200, 150, 32}, {150, 200, 32}, {150, 200, 48},
                               {300, 300, 64}, {250, 350, 80}, {350, 250, 96}, {97, 97, 96},
                               {120, 50, 49},  {50, 120, 49},  {33, 33, 1}};

class TwoStage : public ::testing::TestWithParam<TwoStageCase> {};

TEST_P(TwoStage, BidiagonalHasTheSingularValuesOfTheMatrix) {
  const auto [m, n, nb] = GetParam();
  const int k = std::min(m, n);
  for (int kind = 0; kind < 3; ++kind) {
    SCOPED_TRACE(kind);
    const Mat a = kind == 0   ? rstest::random_matrix(m, n, 300 + m + n + nb)
                  : kind == 1 ? graded(m, n, 0.8, 400 + m)
                              : rank_deficient(m, n, k / 2, 500 + n);
    Mat c = a;
    GuardedVec d(k, 0.0), e(k - 1, 0.0),
        work(static_cast<size_t>(rs::svd_bidiag_reduce_two_stage_work(m, n, nb)), NAN);
    rs::svd_bidiag_reduce_two_stage(m, n, c.data(), c.ld, nb, d.data(), e.data(), work.data());
    EXPECT_TRUE(d.guards_intact() && e.guards_intact() && work.guards_intact());
    const std::vector<double> s =
        bidiagonal_values(std::vector<double>(d.data(), d.data() + k),
                          std::vector<double>(e.data(), e.data() + k - 1));
    EXPECT_LE(value_error(s, oracle_singular_values(a), m, n), 20.0);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, TwoStage, ::testing::ValuesIn(kCases), [](const auto& info) {
  return std::to_string(info.param.m) + "x" + std::to_string(info.param.n) + "_nb" +
         std::to_string(info.param.nb);
});

TEST(TwoStageTable, BandWidthBySize) {
  struct Row {
    int x, nb;
  };
  for (const Row r : {Row{1, 16}, Row{512, 16}, Row{1855, 16}, Row{1856, 32}, Row{2496, 32},
                      Row{2497, 48}, Row{5900, 48}, Row{5901, 64}, Row{8000, 64}, Row{8001, 80},
                      Row{9600, 80}, Row{9601, 96}, Row{2000000000, 96}}) {
    EXPECT_EQ(rs::svd_two_stage_band_width(r.x), r.nb) << r.x;
  }
}

struct BandCase {
  int n, kl, ku;
};

// Upper and lower bands of several widths (wide enough that the pending
// rotations outnumber 2 (kl + ku), so both forms of the right rotations
// run), a general band, and the widths that need no sweep.
const BandCase kBands[] = {{1, 0, 0},   {6, 0, 0},    {7, 0, 1},    {7, 1, 0},  {9, 0, 2},
                           {9, 2, 0},   {40, 0, 3},   {40, 3, 0},   {60, 2, 2}, {200, 0, 3},
                           {200, 4, 0}, {150, 0, 16}, {150, 16, 0}, {80, 1, 5}, {33, 0, 32}};

class BandToBidiag : public ::testing::TestWithParam<BandCase> {};

TEST_P(BandToBidiag, KeepsTheSingularValues) {
  const auto [n, kl, ku] = GetParam();
  const int ldab = kl + ku + 1;
  const Mat full = rstest::random_matrix(n, n, 900 + n + 10 * kl + ku);
  Mat dense(n, n);
  std::vector<double> ab(static_cast<size_t>(ldab) * n, 0.0);
  for (int j = 0; j < n; ++j)
    for (int i = std::max(0, j - ku); i <= std::min(n - 1, j + kl); ++i) {
      dense(i, j) = full(i, j);
      ab[static_cast<size_t>(ku + i - j) + static_cast<size_t>(j) * ldab] = full(i, j);
    }
  GuardedVec d(n, 0.0), e(n - 1, 0.0), work(2 * static_cast<size_t>(n), NAN);
  rs::svd_band_to_bidiag(n, kl, ku, ab.data(), d.data(), e.data(), work.data());
  EXPECT_TRUE(d.guards_intact() && e.guards_intact() && work.guards_intact());
  const std::vector<double> s = bidiagonal_values(std::vector<double>(d.data(), d.data() + n),
                                                  std::vector<double>(e.data(), e.data() + n - 1));
  EXPECT_LE(value_error(s, oracle_singular_values(dense), n, n), 20.0);
}

INSTANTIATE_TEST_SUITE_P(Bands, BandToBidiag, ::testing::ValuesIn(kBands), [](const auto& info) {
  return std::to_string(info.param.n) + "_kl" + std::to_string(info.param.kl) + "_ku" +
         std::to_string(info.param.ku);
});

// A lower bidiagonal with a zero subdiagonal entry: the rotation there is
// the identity, so e gets an exact 0 in that place.
TEST(BandToBidiagEdges, ZeroSubdiagonalGivesZeroE) {
  const int n = 5;
  std::vector<double> ab = {2, 1, 3, 1, -4, 0, 5, 1, 6, 0};  // rows: diagonal, subdiagonal
  std::vector<double> d(n), e(n - 1), work(2 * n);
  rs::svd_band_to_bidiag(n, 1, 0, ab.data(), d.data(), e.data(), work.data());
  EXPECT_EQ(e[2], 0.0);
  EXPECT_GT(d[0], 0.0);  // r takes the sign of f when |f| > |g|
}

TEST(BandToBidiagEdges, OrderOneIsTheEntry) {
  std::vector<double> ab = {-3.0}, d(1), work(2);
  double e = 7.0;
  rs::svd_band_to_bidiag(1, 0, 0, ab.data(), d.data(), &e, work.data());
  EXPECT_EQ(d[0], -3.0);
  EXPECT_EQ(e, 7.0);
}

}  // namespace
}  // namespace svdtest
