// Row-wise block reflectors: T factor against dlarft ('F', 'R') and the
// application against dlarfb ('F', 'R'), with trimming and guard zones.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>

#include "kernels/row_block_reflector.h"
#include "support/guarded.h"
#include "support/lapack_lq_oracle.h"

namespace {

using rstest::GuardedMat;
using rstest::GuardedVec;
using rstest::kEps;
using rstest::Mat;

// k row-stored reflectors of order nv: random tails right of the diagonal,
// `fill` on and left of the diagonal (where LQ storage keeps L), tau in
// [1, 2] except the indices listed as zero.
struct RowBlock {
  GuardedMat v;
  std::vector<double> tau;
  RowBlock(int32_t k, int32_t nv, uint64_t seed, double fill, std::vector<int32_t> zero_tau = {})
      : v(k, nv), tau(static_cast<size_t>(k)) {
    std::mt19937_64 gen(seed);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    for (int32_t j = 0; j < nv; ++j)
      for (int32_t i = 0; i < k; ++i)
        v(i, j) = j > i ? u(gen) : (std::isnan(fill) ? fill : u(gen) + fill);
    for (auto& t : tau) t = 1.5 + 0.5 * u(gen);
    for (int32_t z : zero_tau) tau[static_cast<size_t>(z)] = 0.0;
  }
};

struct TCase {
  int32_t nv, k;
  std::vector<int32_t> zero_tau;
};

TEST(LqRowBlockReflector, TFactorMatchesLarftAndReadsOnlyTheTails) {
  const TCase cases[] = {
      {1, 1, {}},   {5, 1, {}},      {2, 2, {}},   {7, 2, {}},   {3, 3, {}},    {9, 3, {}},
      {4, 4, {}},   {10, 4, {}},     {5, 5, {}},   {12, 5, {}},  {8, 8, {}},    {12, 12, {}},
      {40, 13, {}}, {20, 20, {}},    {70, 32, {}}, {64, 64, {}}, {100, 70, {}}, {7, 2, {1}},
      {9, 3, {2}},  {10, 4, {2}},    {10, 4, {3}}, {10, 4, {1}}, {40, 13, {5}}, {40, 13, {12}},
      {4, 4, {3}},  {30, 9, {0, 8}},
  };
  uint64_t seed = 11;
  for (const auto& c : cases) {
    SCOPED_TRACE("nv=" + std::to_string(c.nv) + " k=" + std::to_string(c.k));
    // The diagonal and the part left of it hold NaN: the T factor must not
    // read them.
    RowBlock b(c.k, c.nv, seed++, rstest::kPoison, c.zero_tau);
    const GuardedMat v_before = b.v;
    GuardedMat t(c.k, c.k, 2);
    for (int32_t j = 0; j < c.k; ++j)
      for (int32_t i = 0; i < c.k; ++i) t(i, j) = 1234.5;

    rs::block_reflector_tfactor_rowwise(c.nv, c.k, b.v.data(), b.v.ld, b.tau.data(), t.data(),
                                        t.ld);

    Mat vc(c.k, c.nv);  // LAPACK's copy with zeros where ours has NaN
    for (int32_t j = 0; j < c.nv; ++j)
      for (int32_t i = 0; i < c.k; ++i) vc(i, j) = j > i ? b.v(i, j) : 0.0;
    Mat tr(c.k, c.k);
    lqtest::lapack_larft_rows(c.nv, c.k, vc.data(), vc.ld, b.tau.data(), tr.data(), tr.ld);

    double scale = 1.0;
    for (int32_t j = 0; j < c.k; ++j)
      for (int32_t i = 0; i <= j; ++i) scale = std::max(scale, std::fabs(tr(i, j)));
    for (int32_t j = 0; j < c.k; ++j) {
      for (int32_t i = 0; i <= j; ++i)
        EXPECT_NEAR(t(i, j), tr(i, j), 32.0 * c.nv * kEps * scale) << i << "," << j;
      for (int32_t i = j + 1; i < c.k; ++i) EXPECT_EQ(t(i, j), 1234.5) << "lower part written";
    }
    for (int32_t z : c.zero_tau)
      for (int32_t i = 0; i <= z; ++i) EXPECT_EQ(t(i, z), 0.0) << "column of a zero tau";
    EXPECT_TRUE(t.guards_intact());
    EXPECT_TRUE(rstest::same_bits(b.v, v_before));
  }
}

enum class Shape { kPlain, kZeroVTail, kZeroCTail, kZeroC, kZeroV, kShortV };

struct ACase {
  char side, trans;
  int32_t m, n, k;
  Shape shape;
};

// Applies through ours and through dlarfb with the same V and T (from
// dlarft), with workspace of exactly lastc * k doubles.
void run_apply(const ACase& c, uint64_t seed) {
  const bool left = c.side == 'L';
  const int32_t nv = left ? c.m : c.n;
  std::vector<int32_t> zero_tau;
  if (c.shape == Shape::kShortV || c.shape == Shape::kZeroV)
    for (int32_t i = c.shape == Shape::kShortV ? 2 : 0; i < c.k; ++i) zero_tau.push_back(i);
  RowBlock b(c.k, nv, seed, 0.25, zero_tau);
  int32_t lastv = nv;
  if (c.shape == Shape::kZeroVTail) {
    lastv = nv - 3;  // three trailing zero columns in every row
    for (int32_t j = lastv; j < nv; ++j)
      for (int32_t i = 0; i < c.k; ++i) b.v(i, j) = 0.0;
  } else if (c.shape == Shape::kShortV) {
    // Rows 0 and 1 live in columns 0..2; rows 2.. are zero (tau 0): lastv = 3 < k.
    lastv = 3;
    for (int32_t j = 0; j < nv; ++j)
      for (int32_t i = 0; i < c.k; ++i)
        if (i >= 2 || j >= 3) b.v(i, j) = 0.0;
  } else if (c.shape == Shape::kZeroV) {
    lastv = 0;
    for (int32_t j = 0; j < nv; ++j)
      for (int32_t i = 0; i < c.k; ++i) b.v(i, j) = 0.0;
  }
  Mat t(c.k, c.k);
  {
    Mat vc(c.k, nv);
    for (int32_t j = 0; j < nv; ++j)
      for (int32_t i = 0; i < c.k; ++i) vc(i, j) = j > i ? b.v(i, j) : 0.0;
    lqtest::lapack_larft_rows(nv, c.k, vc.data(), vc.ld, b.tau.data(), t.data(), t.ld);
  }
  GuardedMat cm(rstest::random_matrix(c.m, c.n, seed + 1000));
  int32_t lastc = left ? c.n : c.m;
  if (c.shape == Shape::kZeroCTail) {
    lastc -= 2;
    for (int32_t j = 0; j < c.n; ++j)
      for (int32_t i = 0; i < c.m; ++i)
        if ((left && j >= lastc) || (!left && i >= lastc)) cm(i, j) = 0.0;
  } else if (c.shape == Shape::kZeroC) {
    lastc = 0;
    for (int32_t j = 0; j < c.n; ++j)
      for (int32_t i = 0; i < c.m; ++i) cm(i, j) = 0.0;
  }
  if (lastv == 0) lastc = 0;
  Mat expect = cm.mat();
  lqtest::lapack_larfb_rows(c.side, c.trans == 'T' ? 'T' : 'N', c.m, c.n, c.k, b.v.data(), b.v.ld,
                            t.data(), t.ld, expect.data(), expect.ld);

  const GuardedMat v_before = b.v;
  const GuardedMat c_before = cm;
  GuardedVec work(static_cast<size_t>(lastc) * static_cast<size_t>(c.k));
  rs::block_reflector_apply_rowwise(c.side, c.trans, c.m, c.n, c.k, b.v.data(), b.v.ld, t.data(),
                                    t.ld, cm.data(), cm.ld, work.data());
  if (lastc == 0) {
    EXPECT_TRUE(rstest::same_bits(cm, c_before)) << "C must be untouched";
  } else {
    // With tau in [1, 2] the product of k reflectors grows like 2^k: the
    // bound scales with the largest entry of the result (at least 1).
    double scale = 1.0;
    for (int32_t j = 0; j < c.n; ++j)
      for (int32_t i = 0; i < c.m; ++i) scale = std::fmax(scale, std::fabs(expect(i, j)));
    const double d = lqtest::max_diff(cm, expect, c.m, c.n);
    EXPECT_LE(d, 64.0 * (nv + c.k) * kEps * scale);
  }
  EXPECT_TRUE(cm.guards_intact());
  EXPECT_TRUE(work.guards_intact());
  EXPECT_TRUE(rstest::same_bits(b.v, v_before));
}

TEST(LqRowBlockReflector, ApplyMatchesLarfbWithTrimming) {
  std::vector<ACase> cases;
  for (char side : {'L', 'R'})
    for (char trans : {'N', 'T'}) {
      const bool l = side == 'L';
      auto add = [&](int32_t nv, int32_t other, int32_t k, Shape s) {
        cases.push_back({side, trans, l ? nv : other, l ? other : nv, k, s});
      };
      add(1, 5, 1, Shape::kPlain);
      add(4, 6, 4, Shape::kPlain);  // nv = k: no DGEMM
      add(9, 7, 3, Shape::kPlain);
      add(40, 11, 13, Shape::kPlain);
      add(70, 9, 32, Shape::kPlain);
      add(20, 8, 5, Shape::kZeroVTail);
      add(20, 8, 5, Shape::kZeroCTail);
      add(20, 8, 5, Shape::kZeroC);
      add(20, 8, 5, Shape::kZeroV);
      add(9, 6, 4, Shape::kShortV);  // lastv = 3 < k = 4, zero trailing reflectors
    }
  uint64_t seed = 500;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("side=") + c.side + " trans=" + c.trans + " m=" + std::to_string(c.m) +
                 " n=" + std::to_string(c.n) + " k=" + std::to_string(c.k) +
                 " shape=" + std::to_string(static_cast<int>(c.shape)));
    run_apply(c, seed++);
  }
}

// A trans letter other than 'T' means 'N' on both sides (on the right side
// too, where the letter also selects the BLAS transposition of T).
TEST(LqRowBlockReflector, UnrecognisedTransMeansNoTranspose) {
  for (char side : {'L', 'R'}) {
    SCOPED_TRACE(std::string("side=") + side);
    const int32_t k = 6, nv = 15, other = 5;
    const int32_t m = side == 'L' ? nv : other, n = side == 'L' ? other : nv;
    RowBlock b(k, nv, 77, 0.5);
    Mat t(k, k);
    rs::block_reflector_tfactor_rowwise(nv, k, b.v.data(), b.v.ld, b.tau.data(), t.data(), t.ld);
    GuardedMat c1(rstest::random_matrix(m, n, 78)), c2 = c1;
    std::vector<double> w(static_cast<size_t>(nv * k));
    rs::block_reflector_apply_rowwise(side, 'N', m, n, k, b.v.data(), b.v.ld, t.data(), t.ld,
                                      c1.data(), c1.ld, w.data());
    rs::block_reflector_apply_rowwise(side, 'x', m, n, k, b.v.data(), b.v.ld, t.data(), t.ld,
                                      c2.data(), c2.ld, w.data());
    EXPECT_TRUE(rstest::same_bits(c1, c2));
  }
}

}  // namespace
