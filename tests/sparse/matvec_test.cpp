// Matrix-vector products and norms against dense products of random
// matrices (windows, unsorted and repeated rows), with the beta table.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "sparse/csc_matvec.h"
#include "sparse/sparse_tuning.h"
#include "sparse_test_support.h"

namespace {

using sptest::Csc;
using sptest::kNaN;
using sptest::Mat;

std::vector<int64_t> widened(const std::vector<int32_t>& p) { return {p.begin(), p.end()}; }

enum class Kernel { kMatvec, kMatvecWide, kTransposed, kTransposedWide };

// Runs one kernel with the given beta on y (in place).
void run(Kernel k, const Csc& a, double beta, const std::vector<double>& x,
         std::vector<double>& y) {
  const std::vector<int64_t> wide = widened(a.colptr);
  switch (k) {
    case Kernel::kMatvec:
      rs::csc_matvec(a.m, a.n, a.cp(), a.ri(), a.va(), beta, x.data(), y.data());
      break;
    case Kernel::kMatvecWide:
      rs::csc_matvec_wide(a.m, a.n, wide.data(), a.ri(), a.va(), beta, x.data(), y.data());
      break;
    case Kernel::kTransposed:
      rs::csc_matvec_transposed(a.n, a.cp(), a.ri(), a.va(), beta, x.data(), y.data());
      break;
    case Kernel::kTransposedWide:
      rs::csc_matvec_transposed_wide(a.n, wide.data(), a.ri(), a.va(), x.data(), y.data());
      break;
  }
}

bool transposed(Kernel k) { return k == Kernel::kTransposed || k == Kernel::kTransposedWide; }

// Shapes: very sparse columns (pair form), dense columns (single form), odd
// and even column counts, windows, repeats, empty matrices.
const sptest::RandomShape kShapes[] = {
    {20, 9, 4, true, 0},   {20, 10, 4, true, 5}, {40, 7, 30, true, 5},
    {40, 8, 30, false, 0}, {3, 1, 5, true, 5},   {1, 6, 2, true, 0},
    {5, 0, 0, false, 5},   {0, 4, 0, false, 0},  {64, 33, 16, true, 3}};

TEST(Matvec, EveryKernelMatchesTheDenseProduct) {
  uint64_t seed = 11;
  for (Kernel k :
       {Kernel::kMatvec, Kernel::kMatvecWide, Kernel::kTransposed, Kernel::kTransposedWide}) {
    for (const auto& s : kShapes) {
      const Csc a = sptest::random_csc(s, seed++);
      const Mat d = sptest::dense_sum(a);
      const bool t = transposed(k);
      const std::vector<double> x = sptest::random_vector(t ? a.m : a.n, seed++);
      std::vector<double> y(static_cast<size_t>(t ? a.n : a.m), kNaN);
      run(k, a, 0.0, x, y);
      EXPECT_LE(sptest::max_diff(y, sptest::dense_times(d, x, t)), sptest::tol(s.max_len))
          << static_cast<int>(k) << " " << s.m << "x" << s.n;
    }
  }
}

// beta is only a switch: +-0.0 overwrites (NaN in y disappears), anything
// else adds the product unscaled.
TEST(Matvec, BetaTable) {
  struct Row {
    double beta;
    bool adds;
  };
  const Row rows[] = {{0.0, false}, {-0.0, false}, {1.0, true},      {2.0, true},
                      {-1.0, true}, {kNaN, true},  {INFINITY, true}, {1e-300, true}};
  const Csc a = sptest::random_csc({12, 7, 5, true, 5}, 5);
  const Mat d = sptest::dense_sum(a);
  for (Kernel k : {Kernel::kMatvec, Kernel::kMatvecWide, Kernel::kTransposed}) {
    const bool t = transposed(k);
    const std::vector<double> x = sptest::random_vector(t ? a.m : a.n, 6);
    const std::vector<double> ax = sptest::dense_times(d, x, t);
    for (const Row& r : rows) {
      std::vector<double> y0 = sptest::random_vector(t ? a.n : a.m, 7);
      std::vector<double> y = y0;
      if (!r.adds) y.assign(y.size(), kNaN);
      run(k, a, r.beta, x, y);
      std::vector<double> expect = ax;
      if (r.adds)
        for (size_t i = 0; i < expect.size(); ++i) expect[i] += y0[i];
      EXPECT_LE(sptest::max_diff(y, expect), 1e-14) << static_cast<int>(k) << " beta " << r.beta;
    }
  }
  // The wide transposed kernel has no beta: it always overwrites.
  const std::vector<double> x = sptest::random_vector(a.m, 6);
  std::vector<double> y(static_cast<size_t>(a.n), kNaN);
  run(Kernel::kTransposedWide, a, 1.0, x, y);
  EXPECT_LE(sptest::max_diff(y, sptest::dense_times(d, x, true)), 1e-14);
}

// n = 0 only zeroes y (beta 0); m = 0 zeroes nothing; the window (5, 7, 9)
// reads entries 5 to 8.
TEST(Matvec, EmptyShapesAndWindow) {
  std::vector<double> y = {3.0, 4.0};
  const int32_t none[] = {5};
  rs::csc_matvec(2, 0, none, nullptr, nullptr, 0.0, nullptr, y.data());
  EXPECT_EQ(y, (std::vector<double>{0.0, 0.0}));
  y = {3.0, 4.0};
  rs::csc_matvec(2, 0, none, nullptr, nullptr, 1.0, nullptr, y.data());
  EXPECT_EQ(y, (std::vector<double>{3.0, 4.0}));
  rs::csc_matvec(0, 0, none, nullptr, nullptr, 0.0, nullptr, y.data());
  EXPECT_EQ(y, (std::vector<double>{3.0, 4.0}));

  const int32_t colptr[] = {5, 7, 9};
  const int32_t rowind[] = {0, 0, 0, 0, 0, 1, 0, 0, 1};
  const double values[] = {kNaN, kNaN, kNaN, kNaN, kNaN, 1.0, 2.0, 3.0, 4.0};
  const double x[] = {10.0, 100.0};
  rs::csc_matvec(2, 2, colptr, rowind, values, 0.0, x, y.data());
  EXPECT_EQ(y, (std::vector<double>{320.0, 410.0}));
}

// Average column lengths at and around the pair-form threshold agree with
// the dense product.
TEST(Matvec, PairAndSingleFormsAgreeAtTheThreshold) {
  for (int32_t per_col2 : {16, 17}) {  // two columns of per_col2 entries: 8.0 and 8.5 on average
    Csc a;
    a.m = 20;
    a.n = 2;
    for (int32_t j = 0; j < 2; ++j) {
      const int32_t len = j == 0 ? per_col2 / 2 + 3 : per_col2 - (per_col2 / 2 + 3);
      for (int32_t t = 0; t < len; ++t) {
        a.rowind.push_back((7 * t + 3 * j) % a.m);
        a.values.push_back(1.0 / (1 + t + j));
      }
      a.colptr.push_back(static_cast<int32_t>(a.rowind.size()));
    }
    EXPECT_EQ(static_cast<double>(a.nnz()) / a.n <= rs::kMatvecPairDensity, per_col2 == 16);
    const std::vector<double> x = {0.5, -2.0};
    std::vector<double> y(20), yw(20);
    rs::csc_matvec(a.m, a.n, a.cp(), a.ri(), a.va(), 0.0, x.data(), y.data());
    run(Kernel::kMatvecWide, a, 0.0, x, yw);
    const std::vector<double> expect = sptest::dense_times(sptest::dense_sum(a), x, false);
    EXPECT_LE(sptest::max_diff(y, expect), 1e-15);
    EXPECT_LE(sptest::max_diff(yw, expect), 1e-15);
  }
}

// y = A*A'*x in chunks: below the density crossover in chunks of
// kNormalChunkWide (n twice that), at it in chunks of kNormalChunkNarrow.
TEST(Matvec, NormalProductInChunks) {
  struct Case {
    int32_t m, n, len;
  };
  const Case cases[] = {
      {30, 2 * rs::kNormalChunkWide, 3}, {50, 3 * rs::kNormalChunkNarrow - 17, 200}, {9, 5, 4}};
  uint64_t seed = 40;
  for (const Case& c : cases) {
    Csc a;
    a.m = c.m;
    a.n = c.n;
    std::mt19937_64 gen(seed++);
    for (int32_t j = 0; j < c.n; ++j) {
      for (int32_t t = 0; t < c.len; ++t) {
        a.rowind.push_back(static_cast<int32_t>(gen() % static_cast<uint64_t>(c.m)));
        a.values.push_back(static_cast<double>(gen() % 1000) / 500.0 - 1.0);
      }
      a.colptr.push_back(static_cast<int32_t>(a.rowind.size()));
    }
    const Mat d = sptest::dense_sum(a);
    const std::vector<double> x = sptest::random_vector(c.m, seed++);
    std::vector<double> y(static_cast<size_t>(c.m), kNaN);
    rs::csc_normal_matvec(c.n, c.m, a.cp(), a.ri(), a.va(), x.data(), y.data());
    const std::vector<double> expect =
        sptest::dense_times(d, sptest::dense_times(d, x, true), false);
    EXPECT_LE(sptest::max_diff(y, expect), 1e-12 * c.n * c.len) << c.n;
  }
  std::vector<double> y = {1.0, 2.0};
  const int32_t none[] = {0};
  rs::csc_normal_matvec(0, 2, none, nullptr, nullptr, nullptr, y.data());
  EXPECT_EQ(y, (std::vector<double>{1.0, 2.0}));
}

TEST(Matvec, Norm1Table) {
  struct Case {
    std::vector<double> col_sums_input;  // one entry per column, or NaN
    double expect;
  };
  // Each column holds -(s/2) twice, so its sum of magnitudes is s.
  const Case cases[] = {
      {{}, 0.0}, {{5, kNaN, 3}, 3.0}, {{5, 3, kNaN}, kNaN}, {{2, 7, 1}, 7.0}, {{0}, 0.0}};
  for (const Case& c : cases) {
    std::vector<int32_t> colptr{0};
    std::vector<double> values;
    for (double s : c.col_sums_input) {
      values.push_back(-s / 2);
      values.push_back(-s / 2);
      colptr.push_back(static_cast<int32_t>(values.size()));
    }
    const double got =
        rs::csc_norm1(static_cast<int32_t>(c.col_sums_input.size()), colptr.data(), values.data());
    if (std::isnan(c.expect))
      EXPECT_TRUE(std::isnan(got));
    else
      EXPECT_EQ(got, c.expect);
  }
  // Random windows against the dense column sums.
  const Csc a = sptest::random_csc({15, 9, 12, true, 5}, 77);
  double expect = 0.0;
  for (int32_t j = 0; j < a.n; ++j) {
    double s = 0.0;
    for (int32_t k = a.colptr[j]; k < a.colptr[j + 1]; ++k) s += std::fabs(a.values[k]);
    expect = std::max(expect, s);
  }
  EXPECT_NEAR(rs::csc_norm1(a.n, a.cp(), a.va()), expect, 1e-14);
}

}  // namespace
