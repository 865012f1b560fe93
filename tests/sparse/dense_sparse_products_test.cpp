// Dense-sparse products against dgemm on dense copies: every job letter,
// the beta switch, unsorted and repeated rows, column-pointer windows,
// padded leading dimensions; the chunked transposed form at its
// thresholds, its chunk widths seen through an exactly sized work array.
#include "sparse/dense_sparse_products.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "dense_toolkit_support.h"
#include "sparse/sparse_tuning.h"

namespace {

using dktest::Exact;
using rs::kBlockedChunkDenseDensity;
using rs::kBlockedChunkDensity;
using rs::kBlockedChunkMinColumns;
using rs::kBlockedChunkWidth;
using rs::kBlockedChunkWidthDense;
using rstest::Mat;
using sptest::Csc;

constexpr double kPad = 777.0;

struct Shape {
  int32_t m, n, r;  // result m by n, inner dimension r
};

const std::vector<Shape>& shapes() {
  static const std::vector<Shape> s = {{0, 3, 4}, {3, 0, 4},   {1, 1, 1},  {5, 7, 6},
                                       {4, 9, 3}, {13, 6, 11}, {17, 5, 8}, {9, 14, 20}};
  return s;
}

// The prior content of a result: random values, kPad in the padding rows.
Mat prior_result(int32_t m, int32_t n, uint64_t seed) {
  Mat c(m, n, m + 3, kPad);
  std::mt19937_64 gen(seed);
  std::uniform_real_distribution<double> val(-1.0, 1.0);
  for (int32_t j = 0; j < n; ++j)
    for (int32_t i = 0; i < m; ++i) c(i, j) = val(gen);
  return c;
}

Mat random_dense(int32_t rows, int32_t cols, uint64_t seed) {
  Mat b(rows, cols, rows + 2, kPad);
  std::mt19937_64 gen(seed);
  std::uniform_real_distribution<double> val(-1.0, 1.0);
  for (int32_t j = 0; j < cols; ++j)
    for (int32_t i = 0; i < rows; ++i) b(i, j) = val(gen);
  return b;
}

// The three dense-result kernels behind one signature for the table test.
enum class Kernel { kDenseTimesCsc, kCscTimesDense, kCscTransposeTimesDense };

struct Case {
  Kernel kernel;
  const char* name;
};

void run_table(Kernel kernel) {
  uint64_t seed = 11;
  for (const Shape& sh : shapes()) {
    for (bool repeats : {false, true}) {
      for (int32_t offset : {0, 5}) {
        for (const char* job : {"N", "T", "n"}) {
          const bool tb = job[0] != 'N';
          // Sparse operand: dense_times_csc r by n; csc_times_dense m by r;
          // the transposed kernel r by m.
          const int32_t am = kernel == Kernel::kCscTimesDense ? sh.m : sh.r;
          const int32_t an = kernel == Kernel::kDenseTimesCsc   ? sh.n
                             : kernel == Kernel::kCscTimesDense ? sh.r
                                                                : sh.m;
          const Csc a = sptest::random_csc({am, an, 4, repeats, offset}, ++seed);
          const Mat ad = sptest::dense_sum(a);
          Mat b, ref, bound;
          if (kernel == Kernel::kDenseTimesCsc) {
            b = tb ? random_dense(sh.r, sh.m, ++seed) : random_dense(sh.m, sh.r, ++seed);
            ref = dktest::gemm(tb, false, b, ad);
            bound = dktest::gemm(tb, false, dktest::absolute(b), dktest::magnitudes(a));
          } else if (kernel == Kernel::kCscTimesDense) {
            b = tb ? random_dense(sh.n, sh.r, ++seed) : random_dense(sh.r, sh.n, ++seed);
            ref = dktest::gemm(false, tb, ad, b);
            bound = dktest::gemm(false, tb, dktest::magnitudes(a), dktest::absolute(b));
          } else {
            b = tb ? random_dense(sh.n, sh.r, ++seed) : random_dense(sh.r, sh.n, ++seed);
            ref = dktest::gemm(true, tb, ad, b);
            bound = dktest::gemm(true, tb, dktest::magnitudes(a), dktest::absolute(b));
          }
          for (const auto& bc : dktest::beta_cases()) {
            const Mat prior = prior_result(sh.m, sh.n, ++seed);
            Mat c = prior;
            switch (kernel) {
              case Kernel::kDenseTimesCsc:
                rs::dense_times_csc(job, sh.m, sh.n, b.data(), b.ld, a.cp(), a.ri(), a.va(),
                                    bc.beta, c.data(), c.ld);
                break;
              case Kernel::kCscTimesDense:
                rs::csc_times_dense(job, sh.m, sh.n, sh.r, a.cp(), a.ri(), a.va(), b.data(), b.ld,
                                    bc.beta, c.data(), c.ld);
                break;
              case Kernel::kCscTransposeTimesDense:
                // Below kBlockedChunkMinColumns the work array is never read.
                rs::csc_times_dense_blocked(job, sh.m, sh.n, sh.r, a.cp(), a.ri(), a.va(), b.data(),
                                            b.ld, bc.beta, c.data(), c.ld, nullptr);
                break;
            }
            SCOPED_TRACE(testing::Message()
                         << "m=" << sh.m << " n=" << sh.n << " r=" << sh.r << " job=" << job
                         << " beta=" << bc.beta << " repeats=" << repeats << " offset=" << offset);
            dktest::expect_product(c.data(), c.ld, ref, bound, prior.data(), bc.adds,
                                   a.nnz() + sh.r, "product");
            dktest::expect_padding(c.data(), sh.m, sh.n, c.ld, kPad);
          }
        }
      }
    }
  }
}

TEST(DenseTimesCsc, MatchesDgemm) { run_table(Kernel::kDenseTimesCsc); }
TEST(CscTimesDense, MatchesDgemm) { run_table(Kernel::kCscTimesDense); }
TEST(CscTimesDenseBlocked, DirectFormsMatchDgemm) { run_table(Kernel::kCscTransposeTimesDense); }

// An A whose last column pointer is 0: C cleared for beta 0, untouched
// otherwise, and B never read (it is null here).
TEST(DenseSparseProducts, EmptyOperandNeverReadsB) {
  const std::vector<int32_t> colptr(8, 0);
  for (const auto& bc : dktest::beta_cases()) {
    for (const char* job : {"N", "T"}) {
      const Mat prior = prior_result(4, 7, 3);
      Mat c = prior;
      rs::dense_times_csc(job, 4, 7, nullptr, 4, colptr.data(), nullptr, nullptr, bc.beta, c.data(),
                          c.ld);
      Mat c2 = prior;
      rs::csc_times_dense(job, 4, 7, 7, colptr.data(), nullptr, nullptr, nullptr, 7, bc.beta,
                          c2.data(), c2.ld);
      Mat c3 = prior;
      rs::csc_times_dense_blocked(job, 4, 7, 5, colptr.data(), nullptr, nullptr, nullptr, 7,
                                  bc.beta, c3.data(), c3.ld, nullptr);
      for (const Mat* got : {&c, &c2, &c3}) {
        for (int32_t j = 0; j < 7; ++j)
          for (int32_t i = 0; i < 4; ++i)
            ASSERT_TRUE(rstest::same_bits((*got)(i, j), bc.adds ? prior(i, j) : 0.0));
        dktest::expect_padding(got->data(), 4, 7, got->ld, kPad);
      }
    }
  }
}

// beta = NaN adds exactly as beta = 1.0 does (bit for bit), and -0.0
// overwrites a C full of NaNs.
TEST(DenseSparseProducts, BetaIsOnlyASwitch) {
  const Csc a = sptest::random_csc({6, 5, 4, true, 0}, 91);
  const Mat b = random_dense(6, 4, 92);  // r by m for the transposed job
  const Mat prior = prior_result(4, 5, 93);
  Mat one = prior, nan = prior;
  rs::dense_times_csc("T", 4, 5, b.data(), b.ld, a.cp(), a.ri(), a.va(), 1.0, one.data(), one.ld);
  rs::dense_times_csc("T", 4, 5, b.data(), b.ld, a.cp(), a.ri(), a.va(), std::nan(""), nan.data(),
                      nan.ld);
  for (size_t i = 0; i < one.a.size(); ++i) ASSERT_TRUE(rstest::same_bits(one.a[i], nan.a[i]));
  Mat c(4, 5, 4, std::nan(""));
  rs::dense_times_csc("T", 4, 5, b.data(), b.ld, a.cp(), a.ri(), a.va(), -0.0, c.data(), c.ld);
  for (double v : c.a) ASSERT_FALSE(std::isnan(v));
}

// A column with a repeated row adds both entries.
TEST(DenseSparseProducts, RepeatedRowAddsBoth) {
  const std::vector<int32_t> colptr = {0, 2};
  const std::vector<int32_t> rowind = {1, 1};
  const std::vector<double> values = {2.0, 3.0};
  const Mat b = random_dense(2, 2, 5);  // 'N': B is m by r = 2 by 2
  Mat c(2, 1);
  rs::dense_times_csc("N", 2, 1, b.data(), b.ld, colptr.data(), rowind.data(), values.data(), 0.0,
                      c.data(), c.ld);
  EXPECT_DOUBLE_EQ(c(0, 0), 5.0 * b(0, 1));
  EXPECT_DOUBLE_EQ(c(1, 0), 5.0 * b(1, 1));
}

// ---- the chunked transposed form ------------------------------------------

constexpr int32_t kRows = 40;   // rows of A (inner dimension)
constexpr int32_t kWide = 500;  // columns of C

// r by m with exactly len distinct rows per column, in random order; the
// last column one entry short when short_last.
Csc fixed_length_csc(int32_t m, int32_t len, bool short_last, uint64_t seed) {
  std::mt19937_64 gen(seed);
  std::uniform_real_distribution<double> val(-1.0, 1.0);
  Csc a;
  a.m = kRows;
  a.n = m;
  std::vector<int32_t> rows(kRows);
  for (int32_t j = 0; j < m; ++j) {
    for (int32_t i = 0; i < kRows; ++i) rows[i] = i;
    std::shuffle(rows.begin(), rows.end(), gen);
    const int32_t l = short_last && j == m - 1 ? len - 1 : len;
    for (int32_t t = 0; t < l; ++t) {
      a.rowind.push_back(rows[t]);
      a.values.push_back(val(gen));
    }
    a.colptr.push_back(static_cast<int32_t>(a.rowind.size()));
  }
  return a;
}

// C := A'*B' with job 'T', B n by r; work of work_count doubles (or null).
Mat run_transposed(const Csc& a, const Mat& b, double beta, const Mat& prior, double* work) {
  Mat c = prior;
  rs::csc_times_dense_blocked("T", a.n, kWide, kRows, a.cp(), a.ri(), a.va(), b.data(), b.ld, beta,
                              c.data(), c.ld, work);
  return c;
}

void expect_matches_dgemm(const Csc& a, const Mat& b, const Mat& c, const Mat& prior, bool add) {
  const Mat ad = sptest::dense_sum(a);
  const Mat ref = dktest::gemm(true, true, ad, b);
  const Mat bound = dktest::gemm(true, true, dktest::magnitudes(a), dktest::absolute(b));
  dktest::expect_product(c.data(), c.ld, ref, bound, prior.data(), add, kRows, "blocked");
  dktest::expect_padding(c.data(), a.n, kWide, c.ld, kPad);
}

// work(rho, t) holds B(s + t, rho) for the last chunk [s, s + w).
void expect_last_chunk(const Exact& work, const Mat& b, int32_t s, int32_t w) {
  for (int32_t t = 0; t < w; ++t)
    for (int32_t rho = 0; rho < kRows; ++rho)
      ASSERT_EQ(work[static_cast<int64_t>(t) * kRows + rho], b(s + t, rho)) << t << " " << rho;
}

// 2000 columns with exactly kBlockedChunkDensity entries each: chunked in
// widths of kBlockedChunkWidth (500 = 192 + 192 + 116), so a work array of
// only kRows*192 doubles suffices and ends holding the last chunk; 1999
// columns of the same matrix take the direct form (work null) and agree.
TEST(CscTimesDenseBlocked, ChunkedFromTwoThousandColumnsAndTenEntries) {
  ASSERT_EQ(kBlockedChunkMinColumns, 2000);
  ASSERT_EQ(kBlockedChunkDensity, 10.0);
  const Csc a = fixed_length_csc(kBlockedChunkMinColumns, 10, false, 7);
  const Mat b = random_dense(kWide, kRows, 8);
  for (const auto& bc : dktest::beta_cases()) {
    const Mat prior = prior_result(a.n, kWide, 9);
    Exact work(static_cast<int64_t>(kRows) * kBlockedChunkWidth, std::nan(""));
    const Mat chunked = run_transposed(a, b, bc.beta, prior, work.data());
    expect_matches_dgemm(a, b, chunked, prior, bc.adds);
    expect_last_chunk(work, b, 2 * kBlockedChunkWidth, kWide - 2 * kBlockedChunkWidth);

    // The same arrays read as 1999 columns: the direct form.
    Csc head = a;
    head.n = kBlockedChunkMinColumns - 1;
    Mat prior_head(head.n, kWide, head.n + 3, kPad);
    for (int32_t j = 0; j < kWide; ++j)
      for (int32_t i = 0; i < head.n; ++i) prior_head(i, j) = prior(i, j);
    const Mat direct = run_transposed(head, b, bc.beta, prior_head, nullptr);
    for (int32_t j = 0; j < kWide; ++j)
      for (int32_t i = 0; i < head.n; ++i)
        ASSERT_NEAR(direct(i, j), chunked(i, j), 64 * rstest::kEps) << i << " " << j;
  }
}

// kBlockedChunkDenseDensity entries per column: chunks of
// kBlockedChunkWidthDense (500 = 288 + 212) through a work array of exactly
// kRows*min(n, kBlockedChunkWidthDense) doubles.
TEST(CscTimesDenseBlocked, WideChunksFromThirtyEntries) {
  ASSERT_EQ(kBlockedChunkDenseDensity, 30.0);
  const Csc a = fixed_length_csc(kBlockedChunkMinColumns, 30, false, 17);
  const Mat b = random_dense(kWide, kRows, 18);
  const Mat prior = prior_result(a.n, kWide, 19);
  Exact work(static_cast<int64_t>(kRows) * kBlockedChunkWidthDense, std::nan(""));
  const Mat c = run_transposed(a, b, 0.0, prior, work.data());
  expect_matches_dgemm(a, b, c, prior, false);
  expect_last_chunk(work, b, kBlockedChunkWidthDense, kWide - kBlockedChunkWidthDense);
}

// Just below either threshold the direct form runs: work is null.
TEST(CscTimesDenseBlocked, DirectBelowTheThresholds) {
  const Mat b = random_dense(kWide, kRows, 28);
  // 19999 entries over 2000 columns: density 9.9995.
  const Csc sparse = fixed_length_csc(kBlockedChunkMinColumns, 10, true, 27);
  // 1999 columns of 30 entries.
  const Csc narrow = fixed_length_csc(kBlockedChunkMinColumns - 1, 30, false, 29);
  for (const Csc* a : {&sparse, &narrow}) {
    const Mat prior = prior_result(a->n, kWide, 30);
    const Mat c = run_transposed(*a, b, 1.0, prior, nullptr);
    expect_matches_dgemm(*a, b, c, prior, true);
  }
}

// ---- weighted sum of listed columns ----------------------------------------

TEST(DenseCombineColumns, CoefficientsByColumnNumber) {
  const Mat b = random_dense(7, 6, 41);
  std::vector<double> coef = {0.5, -1.5, 2.0, 3.0, -0.25, 4.0};
  {
    std::vector<double> y(7, 9.0);
    rs::dense_combine_columns(7, b.data(), b.ld, 0, nullptr, coef.data(), y.data());
    for (double v : y) EXPECT_TRUE(rstest::same_bits(v, 0.0));
  }
  {
    const std::vector<int32_t> list = {2, 2};
    std::vector<double> y(7, 9.0);
    rs::dense_combine_columns(7, b.data(), b.ld, 2, list.data(), coef.data(), y.data());
    for (int32_t i = 0; i < 7; ++i) EXPECT_DOUBLE_EQ(y[i], 2.0 * coef[2] * b(i, 2));
  }
  {
    const std::vector<int32_t> list = {5, 0, 3};
    std::vector<double> y(7, 9.0);
    rs::dense_combine_columns(7, b.data(), b.ld, 3, list.data(), coef.data(), y.data());
    for (int32_t i = 0; i < 7; ++i) {
      EXPECT_NEAR(y[i], coef[5] * b(i, 5) + coef[0] * b(i, 0) + coef[3] * b(i, 3),
                  8 * rstest::kEps);
    }
    // The first listed column alone: its own coefficient, not coef[0].
    rs::dense_combine_columns(7, b.data(), b.ld, 1, list.data(), coef.data(), y.data());
    for (int32_t i = 0; i < 7; ++i) EXPECT_EQ(y[i], coef[5] * b(i, 5));
  }
}

}  // namespace
