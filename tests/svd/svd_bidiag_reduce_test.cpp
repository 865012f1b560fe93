// One-stage bidiagonal reduction: Q'AP = B with orthogonal Q and P formed
// from the stored reflectors, the reflector layout read by LAPACK's dormbr
// exactly as by bidiag_apply_qp, d and e against dgebrd, the panel/unblocked
// split over the block-size boundaries, and writes confined to the
// workspace the header states.
#include "svd/svd_bidiag_reduce.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "kernels/bidiag_apply_qp.h"
#include "svd/svd_tuning.h"
#include "svd_dense_test_support.h"
#include "svd_test_support.h"

namespace svdtest {
namespace {

struct Reduced {
  Mat a;  // the reduced matrix with the reflectors
  std::vector<double> d, e, tauq, taup;
  bool guards_intact = false;
};

Reduced reduce(const Mat& a0) {
  const int m = a0.m, n = a0.n, k = std::min(m, n);
  Reduced r;
  r.a = a0;
  GuardedVec d(k, 0.0), e(k > 0 ? k - 1 : 0, 0.0), tq(k, 0.0), tp(k, 0.0),
      work(static_cast<size_t>(rs::svd_bidiag_reduce_work(m, n)), NAN);
  rs::svd_bidiag_reduce(m, n, r.a.data(), r.a.ld, d.data(), e.data(), tq.data(), tp.data(),
                        work.data());
  r.guards_intact = d.guards_intact() && e.guards_intact() && tq.guards_intact() &&
                    tp.guards_intact() && work.guards_intact();
  r.d.assign(d.data(), d.data() + k);
  r.e.assign(e.data(), e.data() + (k > 0 ? k - 1 : 0));
  r.tauq.assign(tq.data(), tq.data() + k);
  r.taup.assign(tp.data(), tp.data() + k);
  return r;
}

// The m by n bidiagonal B of a reduction.
Mat bidiagonal(const Reduced& r, int m, int n) {
  Mat b(m, n);
  const int k = std::min(m, n);
  for (int i = 0; i < k; ++i) {
    b(i, i) = r.d[i];
    if (i + 1 < k) {
      if (m >= n) {
        b(i, i + 1) = r.e[i];
      } else {
        b(i + 1, i) = r.e[i];
      }
    }
  }
  return b;
}

// Q (m by m) and P (n by n) from the stored reflectors.
void factors(Reduced& r, int m, int n, Mat* q, Mat* p) {
  *q = identity_matrix(m);
  *p = identity_matrix(n);
  std::vector<double> work(static_cast<size_t>(96) * (std::max(m, n) + 96));
  rs::bidiag_apply_qp('Q', 'L', 'N', m, m, n, r.a.data(), r.a.ld, r.tauq.data(), q->data(), q->ld,
                      work.data());
  rs::bidiag_apply_qp('P', 'L', 'N', n, n, m, r.a.data(), r.a.ld, r.taup.data(), p->data(), p->ld,
                      work.data());
}

struct Shape {
  int m, n;
};

// k <= 16: unblocked only; 17: one panel and one unblocked column; around
// 32 and 48: several panels; 1600: panel width 32.
const Shape kShapes[] = {{1, 1},    {1, 5},    {5, 1},     {4, 3},    {3, 4},   {16, 16},
                         {17, 17},  {17, 12},  {12, 17},   {40, 33},  {33, 40}, {49, 49},
                         {100, 60}, {60, 100}, {130, 129}, {129, 130}};

class BidiagReduce : public ::testing::TestWithParam<Shape> {};

TEST_P(BidiagReduce, OrthogonalFactorsReproduceTheMatrix) {
  const auto [m, n] = GetParam();
  const Mat a = rstest::random_matrix(m, n, 1000 + 7 * m + n);
  Reduced r = reduce(a);
  EXPECT_TRUE(r.guards_intact);
  Mat q, p;
  factors(r, m, n, &q, &p);
  EXPECT_LE(column_orthogonality(q), 10.0);
  EXPECT_LE(column_orthogonality(p), 10.0);
  // Q' A P - B
  Mat ap(m, n), qap(m, n);
  rs::blas::dgemm('N', 'N', m, n, n, 1.0, a.data(), a.ld, p.data(), p.ld, 0.0, ap.data(), ap.ld);
  rs::blas::dgemm('T', 'N', m, n, m, 1.0, q.data(), q.ld, ap.data(), ap.ld, 0.0, qap.data(),
                  qap.ld);
  const Mat b = bidiagonal(r, m, n);
  const double err =
      rstest::diff_frobenius(qap, b) / (rstest::frobenius(a) * std::max(m, n) * kEpsilon);
  EXPECT_LE(err, 10.0);
  // The scalars of the reflectors that do not exist.
  const int k = std::min(m, n);
  if (m >= n) {
    EXPECT_EQ(r.taup[k - 1], 0.0);
  } else {
    EXPECT_EQ(r.tauq[k - 1], 0.0);
  }
}

// The layout is the published one: dormbr with our reflectors builds the
// same Q and P', and dgebrd's d and e agree with ours in magnitude.
TEST_P(BidiagReduce, LayoutAndEntriesMatchLapack) {
  const auto [m, n] = GetParam();
  const Mat a = rstest::random_matrix(m, n, 2000 + 5 * m + n);
  Reduced r = reduce(a);
  Mat q, p;
  factors(r, m, n, &q, &p);
  Mat q2 = identity_matrix(m), pt2 = identity_matrix(n);
  ASSERT_EQ(svdoporacle::ormbr('Q', 'L', 'N', m, m, n, r.a.data(), r.a.ld, r.tauq.data(), q2.data(),
                               q2.ld),
            0);
  ASSERT_EQ(svdoporacle::ormbr('P', 'L', 'T', n, n, m, r.a.data(), r.a.ld, r.taup.data(),
                               pt2.data(), pt2.ld),
            0);
  EXPECT_LE(rstest::diff_frobenius(q, q2), 10.0 * m * kEpsilon);
  Mat p2(n, n);
  for (int j = 0; j < n; ++j)
    for (int i = 0; i < n; ++i) p2(i, j) = pt2(j, i);
  EXPECT_LE(rstest::diff_frobenius(p, p2), 10.0 * n * kEpsilon);

  Mat c = a;
  const int k = std::min(m, n);
  std::vector<double> d(k), e(std::max(k, 1)), tq(k), tp(k);
  ASSERT_EQ(svdoporacle::gebrd(m, n, c.data(), c.ld, d.data(), e.data(), tq.data(), tp.data()), 0);
  const double scale = rstest::frobenius(a) * std::max(m, n) * kEpsilon;
  for (int i = 0; i < k; ++i) {
    EXPECT_LE(std::fabs(std::fabs(r.d[i]) - std::fabs(d[i])), 50.0 * scale) << i;
    if (i + 1 < k) {
      EXPECT_LE(std::fabs(std::fabs(r.e[i]) - std::fabs(e[i])), 50.0 * scale) << i;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Shapes, BidiagReduce, ::testing::ValuesIn(kShapes), [](const auto& info) {
  return std::to_string(info.param.m) + "x" + std::to_string(info.param.n);
});

TEST(BidiagReduceBlock, WidthChangesAt1600) {
  EXPECT_EQ(rs::svd_bidiag_reduce_block_size(1), rs::kBidiagReduceBlockSmall);
  EXPECT_EQ(rs::svd_bidiag_reduce_block_size(1599), rs::kBidiagReduceBlockSmall);
  EXPECT_EQ(rs::svd_bidiag_reduce_block_size(1600), rs::kBidiagReduceBlockLarge);
  EXPECT_EQ(rs::kBidiagReduceLargeFrom, 1600);
}

// The large panel width at work: 1600 columns, panels of 32.
TEST(BidiagReduceBlock, LargePanelsReproduceTheMatrix) {
  const int m = 1650, n = 1600;
  const Mat a = rstest::random_matrix(m, n, 77);
  Reduced r = reduce(a);
  EXPECT_TRUE(r.guards_intact);
  Mat q, p;
  factors(r, m, n, &q, &p);
  Mat ap(m, n), qap(m, n);
  rs::blas::dgemm('N', 'N', m, n, n, 1.0, a.data(), a.ld, p.data(), p.ld, 0.0, ap.data(), ap.ld);
  rs::blas::dgemm('T', 'N', m, n, m, 1.0, q.data(), q.ld, ap.data(), ap.ld, 0.0, qap.data(),
                  qap.ld);
  const double err =
      rstest::diff_frobenius(qap, bidiagonal(r, m, n)) / (rstest::frobenius(a) * m * kEpsilon);
  EXPECT_LE(err, 10.0);
}

TEST(BidiagReduceEdges, OneByOneWritesOnlyTheDiagonal) {
  Mat a(1, 1);
  a(0, 0) = -2.5;
  Reduced r = reduce(a);
  EXPECT_EQ(r.d[0], -2.5);
  EXPECT_EQ(r.tauq[0], 0.0);
  EXPECT_EQ(r.taup[0], 0.0);
  EXPECT_EQ(r.a(0, 0), -2.5);
}

// A zero column: its reflector is the identity and nothing is applied.
TEST(BidiagReduceEdges, ZeroColumnGivesIdentityReflector) {
  for (int m : {6, 30}) {
    Mat a = rstest::random_matrix(m, m - 1, 5);
    for (int i = 0; i < m; ++i) a(i, 0) = 0.0;
    Reduced r = reduce(a);
    EXPECT_EQ(r.tauq[0], 0.0);
    EXPECT_EQ(r.d[0], 0.0);
    Mat q, p;
    factors(r, m, m - 1, &q, &p);
    EXPECT_LE(column_orthogonality(q), 10.0);
  }
}

}  // namespace
}  // namespace svdtest
