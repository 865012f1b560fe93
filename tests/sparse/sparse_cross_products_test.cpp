// Sparse products into dense storage against dgemm/dsyrk on dense copies:
// the beta switch, repeated rows, windows, weights; the cross products
// write the lower triangle only, through a work block of exactly the
// stated byte count.
#include "sparse/sparse_cross_products.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <random>
#include <vector>

#include "dense_toolkit_support.h"

namespace {

using rstest::Mat;
using sptest::Csc;

constexpr double kPad = 555.0;

Mat prior_result(int32_t m, int32_t n, uint64_t seed) {
  // The leading dimension is m + 2, so two rows below each column keep kPad. A routine that writes
  // past row m - 1 changes them and fails the padding check.
  Mat c(m, n, m + 2, kPad);
  std::mt19937_64 gen(seed);
  std::uniform_real_distribution<double> val(-1.0, 1.0);
  for (int32_t j = 0; j < n; ++j)
    for (int32_t i = 0; i < m; ++i) c(i, j) = val(gen);
  return c;
}

TEST(CscTimesCscDense, MatchesDgemm) {
  struct Shape {
    int32_t m, n, k;
  };
  const Shape shapes[] = {{1, 1, 1}, {5, 4, 6}, {13, 7, 9}, {20, 3, 15}, {4, 16, 2}, {0, 3, 2}};
  uint64_t seed = 100;
  for (const Shape& sh : shapes) {
    // With repeats on, a column may store the same row more than once, and the product has to act
    // on the sum of those entries.
    for (bool repeats : {false, true}) {
      for (int32_t offset : {0, 5}) {
        const Csc a = sptest::random_csc({sh.m, sh.k, 5, repeats, offset}, ++seed);
        const Csc b = sptest::random_csc({sh.k, sh.n, 4, repeats, offset}, ++seed);
        const Mat ref = dktest::gemm(false, false, sptest::dense_sum(a), sptest::dense_sum(b));
        // |A| * |B| limits how large the rounding error of an entry can be even when its terms
        // cancel, so the tolerance follows this product and not the size of the result.
        const Mat bound = dktest::gemm(false, false, dktest::magnitudes(a), dktest::magnitudes(b));
        for (const auto& bc : dktest::beta_cases()) {
          // The untouched copy is kept because c is overwritten, and the check needs the old
          // values whenever beta adds.
          const Mat prior = prior_result(sh.m, sh.n, ++seed);
          Mat c = prior;
          rs::csc_times_csc_dense(sh.m, sh.n, sh.k, a.cp(), a.ri(), a.va(), b.cp(), b.ri(), b.va(),
                                  bc.beta, c.data(), c.ld);
          SCOPED_TRACE(testing::Message() << "m=" << sh.m << " n=" << sh.n << " k=" << sh.k
                                          << " beta=" << bc.beta << " repeats=" << repeats);
          dktest::expect_product(c.data(), c.ld, ref, bound, prior.data(), bc.adds,
                                 a.nnz() + b.nnz(), "A*B");
          dktest::expect_padding(c.data(), sh.m, sh.n, c.ld, kPad);
        }
      }
    }
  }
}

// Either operand empty (last pointer 0): beta 2.0 leaves C as it was, beta
// 0.0 clears it.
TEST(CscTimesCscDense, EmptyOperand) {
  const Csc full = sptest::random_csc({4, 4, 3, false, 0}, 7);
  // Five zero pointers describe four empty columns. The index and value arrays are passed as null,
  // so they must not be read.
  const std::vector<int32_t> empty(5, 0);
  for (int side = 0; side < 2; ++side) {
    // If beta were a factor, 2.0 would double C. It only chooses between adding to C and clearing
    // it first, so C must keep its exact bits.
    for (double beta : {2.0, 0.0}) {
      const Mat prior = prior_result(4, 4, 8);
      Mat c = prior;
      if (side == 0) {
        rs::csc_times_csc_dense(4, 4, 4, empty.data(), nullptr, nullptr, full.cp(), full.ri(),
                                full.va(), beta, c.data(), c.ld);
      } else {
        rs::csc_times_csc_dense(4, 4, 4, full.cp(), full.ri(), full.va(), empty.data(), nullptr,
                                nullptr, beta, c.data(), c.ld);
      }
      for (int32_t j = 0; j < 4; ++j)
        for (int32_t i = 0; i < 4; ++i)
          ASSERT_TRUE(rstest::same_bits(c(i, j), beta == 0.0 ? 0.0 : prior(i, j)));
    }
  }
}

// A work block of exactly 8*nnz + 4*(m + 1 + nnz) bytes.
struct GramWork {
  // For m = 2 and nnz = 3 this is 8 * 3 + 4 * (2 + 1 + 3) = 48 bytes. The block has no slack, so a
  // memory checker can catch a write beyond the stated size.
  explicit GramWork(int32_t m, int32_t nnz)
      : bytes(8 * static_cast<int64_t>(nnz) + 4 * (static_cast<int64_t>(m) + 1 + nnz)),
        block(new unsigned char[static_cast<size_t>(bytes)]) {}
  // A block from new unsigned char[] is aligned for doubles, so a routine may place doubles at its
  // start.
  void* data() { return block.get(); }
  // Must stay declared before block: members are initialised in declaration order, and block's
  // size is read from bytes.
  int64_t bytes;
  std::unique_ptr<unsigned char[]> block;
};

// The lower triangle of got equals prior (when adding) + ref; the strict
// upper triangle and the padding still hold prior's values.
void expect_lower(const Mat& got, const Mat& ref, const Mat& bound, const Mat& prior, bool add,
                  int64_t terms) {
  for (int32_t j = 0; j < ref.n; ++j) {
    for (int32_t i = 0; i < ref.m; ++i) {
      // The strict upper triangle is compared by bits, since even rewriting it with a nearly equal
      // value would break the rule that only the lower triangle is written.
      if (i < j) {
        ASSERT_TRUE(rstest::same_bits(got(i, j), prior(i, j)))
            << "upper (" << i << ", " << j << ")";
        continue;
      }
      const double base = add ? prior(i, j) : 0.0;
      // The allowance grows with the number of terms and with the magnitudes summed, including the
      // prior value. The tiny constant keeps it above zero where the bound is zero.
      const double tol =
          static_cast<double>(terms + 2) * rstest::kEps * (bound(i, j) + std::fabs(base)) + 1e-300;
      ASSERT_LE(std::fabs(got(i, j) - (base + ref(i, j))), tol) << "(" << i << ", " << j << ")";
    }
  }
  dktest::expect_padding(got.data(), ref.m, ref.n, got.ld, kPad);
}

// diag(w) * D (rows scaled) or D * diag(w) (columns scaled).
Mat scaled(const Mat& d, const std::vector<double>& w, bool rows, bool magnitude) {
  Mat r = d;
  for (int32_t j = 0; j < d.n; ++j)
    for (int32_t i = 0; i < d.m; ++i) {
      // The magnitude flag affects only the weight. To get a true bound the caller must also pass
      // a d that already holds magnitudes.
      const double s = rows ? w[i] : w[j];
      r(i, j) = (magnitude ? std::fabs(s) : s) * d(i, j);
    }
  return r;
}

TEST(CscGram, ColumnsAndRowsMatchDenseProducts) {
  struct Shape {
    int32_t m, n;
  };
  const Shape shapes[] = {{1, 1}, {6, 4}, {4, 6}, {15, 13}, {30, 20}, {3, 0}, {0, 3}};
  uint64_t seed = 300;
  for (const Shape& sh : shapes) {
    for (bool repeats : {false, true}) {
      for (int32_t unweighted : {0, 1}) {
        const Csc a = sptest::random_csc({sh.m, sh.n, 5, repeats, 0}, ++seed);
        const Mat ad = sptest::dense_sum(a);
        const Mat am = dktest::magnitudes(a);
        std::mt19937_64 gen(++seed);
        // Weights of both signs are drawn, so the cross products cannot rely on taking square
        // roots of them.
        std::uniform_real_distribution<double> val(-2.0, 2.0);
        // A'WA weights the rows of A and needs m weights; AWA' weights the columns and needs n.
        std::vector<double> wr(sh.m), wc(sh.n);
        for (double& v : wr) v = val(gen);
        for (double& v : wc) v = val(gen);
        std::vector<double> ones_r(sh.m, 1.0), ones_c(sh.n, 1.0);
        const std::vector<double>& wrow = unweighted ? ones_r : wr;
        const std::vector<double>& wcol = unweighted ? ones_c : wc;
        // A'*diag(w)*A and A*diag(w)*A' with dgemm.
        Mat ref_cols = dktest::gemm(true, false, ad, scaled(ad, wrow, true, false));
        // Uses |A| and |w| throughout, because signed weights could cancel and make the bound too
        // small.
        const Mat bnd_cols = dktest::gemm(true, false, am, scaled(am, wrow, true, true));
        Mat ref_rows = dktest::gemm(false, true, scaled(ad, wcol, false, false), ad);
        const Mat bnd_rows = dktest::gemm(false, true, scaled(am, wcol, false, true), am);
        // For a shape without rows or columns the dgemm references stay in place. Otherwise dsyrk
        // replaces only their lower triangles, which is enough because expect_lower never reads
        // the upper part of ref.
        if (unweighted && sh.m > 0 && sh.n > 0) {
          // Unweighted: the lower triangles of dsyrk's A'A and AA'.
          rs::blas::dsyrk('L', 'T', sh.n, sh.m, 1.0, ad.data(), ad.ld, 0.0, ref_cols.data(),
                          ref_cols.ld);
          rs::blas::dsyrk('L', 'N', sh.m, sh.n, 1.0, ad.data(), ad.ld, 0.0, ref_rows.data(),
                          ref_rows.ld);
        }
        for (const auto& bc : dktest::beta_cases()) {
          SCOPED_TRACE(testing::Message()
                       << "m=" << sh.m << " n=" << sh.n << " beta=" << bc.beta
                       << " repeats=" << repeats << " unweighted=" << unweighted);
          // The matrix was built with offset 0, so the last pointer is also the number of stored
          // entries.
          const int32_t nnz = a.colptr[sh.n];
          {
            // Prior, result and reference are n by n here and m by m in the block below.
            const Mat prior = prior_result(sh.n, sh.n, ++seed);
            Mat c = prior;
            GramWork work(sh.m, nnz);
            // The unweighted call gets a null weight pointer, so the weights must not be read when
            // the flag is set.
            rs::csc_gram_columns(sh.n, sh.m, a.cp(), a.ri(), a.va(), unweighted,
                                 unweighted ? nullptr : wr.data(), bc.beta, c.data(), c.ld,
                                 work.data());
            expect_lower(c, ref_cols, bnd_cols, prior, bc.adds, sh.m + nnz);
          }
          {
            const Mat prior = prior_result(sh.m, sh.m, ++seed);
            Mat c = prior;
            // The work size depends on m and nnz for the row product as well, although its weights
            // run over the n columns.
            GramWork work(sh.m, nnz);
            rs::csc_gram_rows(sh.m, sh.n, a.cp(), a.ri(), a.va(), unweighted,
                              unweighted ? nullptr : wc.data(), bc.beta, c.data(), c.ld,
                              work.data());
            expect_lower(c, ref_rows, bnd_rows, prior, bc.adds, sh.n + nnz);
          }
        }
      }
    }
  }
}

// A = [1 2; 0 3], w = (1, 2): A'WA has lower triangle 1, 2, 22 and AWA'
// 9, 12, 18; the dense reference is dsyrk on W^(1/2)-scaled copies.
TEST(CscGram, HandExample) {
  const std::vector<int32_t> colptr = {0, 1, 3};
  const std::vector<int32_t> rowind = {0, 1, 0};  // rows of column 1 unordered
  const std::vector<double> values = {1.0, 3.0, 2.0};
  const std::vector<double> w = {1.0, 2.0};
  Mat c(2, 2, 2, -1.0);
  GramWork work(2, 3);
  rs::csc_gram_columns(2, 2, colptr.data(), rowind.data(), values.data(), 0, w.data(), 0.0,
                       c.data(), c.ld, work.data());
  // Rows weigh 1 and 2: (0, 0) is 1 * 1 * 1 = 1, (1, 0) is 2 * 1 * 1 = 2 and (1, 1) is 2 * 2 * 1 +
  // 3 * 3 * 2 = 22. The -1.0 left at (0, 1) shows that the upper part was not written.
  EXPECT_EQ(c(0, 0), 1.0);
  EXPECT_EQ(c(1, 0), 2.0);
  EXPECT_EQ(c(1, 1), 22.0);
  EXPECT_EQ(c(0, 1), -1.0);
  // Cross-check with dsyrk on the dense W^(1/2) A (weights positive here).
  Mat s(2, 2);
  s(0, 0) = 1.0;
  s(0, 1) = 2.0;
  s(1, 1) = 3.0 * std::sqrt(2.0);
  Mat g(2, 2);
  rs::blas::dsyrk('L', 'T', 2, 2, 1.0, s.data(), s.ld, 0.0, g.data(), g.ld);
  // Squaring 3 * sqrt(2) rounds, so this entry gets a small tolerance; (1, 0) is 2 * 1 without any
  // root and must match exactly.
  EXPECT_NEAR(g(1, 1), c(1, 1), 8 * rstest::kEps * 22.0);
  EXPECT_EQ(g(1, 0), c(1, 0));

  Mat d(2, 2, 2, -1.0);
  rs::csc_gram_rows(2, 2, colptr.data(), rowind.data(), values.data(), 0, w.data(), 0.0, d.data(),
                    d.ld, work.data());
  // Now the weights belong to columns: 1 * 1 * 1 + 2 * 2 * 2 = 9, then 3 * 2 * 2 = 12 and 3 * 3 *
  // 2 = 18. The work block is reused without being cleared.
  EXPECT_EQ(d(0, 0), 9.0);
  EXPECT_EQ(d(1, 0), 12.0);
  EXPECT_EQ(d(1, 1), 18.0);
  EXPECT_EQ(d(0, 1), -1.0);
  // beta = 1.0 and NaN add the same product once more.
  for (double beta : {1.0, std::nan("")}) {
    // Starting from a copy of d makes the expected lower triangle exactly twice d. NaN would spoil
    // the entries if beta were multiplied in.
    Mat e = d;
    rs::csc_gram_rows(2, 2, colptr.data(), rowind.data(), values.data(), 0, w.data(), beta,
                      e.data(), e.ld, work.data());
    EXPECT_EQ(e(0, 0), 18.0);
    EXPECT_EQ(e(1, 0), 24.0);
    EXPECT_EQ(e(1, 1), 36.0);
    EXPECT_EQ(e(0, 1), -1.0);
  }
}

// Two entries of one column in the same row act as their sum:
// C(j, j) gains (a1 + a2)^2 * w[rho].
TEST(CscGram, RepeatedRowActsAsItsSum) {
  const std::vector<int32_t> colptr = {0, 2};
  const std::vector<int32_t> rowind = {1, 1};
  const std::vector<double> values = {1.5, 2.5};
  const std::vector<double> w = {7.0, 3.0};
  Mat c(1, 1, 1, 10.0);
  GramWork work(2, 2);
  rs::csc_gram_columns(1, 2, colptr.data(), rowind.data(), values.data(), 0, w.data(), 1.0,
                       c.data(), c.ld, work.data());
  // (1.5 + 2.5)^2 = 16 times w[1] = 3 adds 48 to the prior 10 and gives 58. Squaring the entries
  // separately would lose the cross terms and add only 8.5 * 3 = 25.5.
  EXPECT_EQ(c(0, 0), 10.0 + 16.0 * 3.0);
}

}  // namespace
