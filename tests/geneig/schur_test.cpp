// Double-shift QR and the 2 by 2 standardisation: dlanv2 bit for bit on
// random blocks and the edge blocks, Schur residuals and orthogonality,
// standardised blocks, eigenvalues against dhseqr, wantt = 0 confined to
// the active block, tiny blocks, and the iteration limit.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "common/blas.h"
#include "common/constants.h"
#include "geneig/geneig_hessenberg.h"
#include "geneig/geneig_schur_double_shift.h"
#include "geneig/geneig_standardize.h"
#include "geneig/geneig_tuning.h"
#include "support/general_matrices.h"
#include "support/lapack_geneig_oracle.h"
#include "support/matrices.h"

namespace {

using geneigtest::at;
using geneigtest::Dense;
using geneigtest::hessenberg_of;
// This is 2^-52, the spacing of doubles just above 1, so 4 * kEps below is about 8.9e-16, the
// upper end of the skipped band.
constexpr double kEps = std::numeric_limits<double>::epsilon();
// A quiet NaN with a distinctive payload marks cells that must stay unwritten. Compare it by bits,
// because a NaN is unequal to itself under ==.
const double kGuard = rs::from_bits(0x7FF8DEADBEEF0009ull);
using rstest::same_bits;

// The block is (a b; c d), followed by both eigenvalues and the rotation. The field order matters:
// the expected rows below are initialised by position.
struct Block {
  double a, b, c, d, rt1r, rt1i, rt2r, rt2i, cs, sn;
};

// The parameters are copied into the Block and standardised there through pointers, so a to d hold
// the result on return.
Block ours(double a, double b, double c, double d) {
  Block k{a, b, c, d, 0, 0, 0, 0, 0, 0};
  rs::geneig_standardize_2x2(&k.a, &k.b, &k.c, &k.d, &k.rt1r, &k.rt1i, &k.rt2r, &k.rt2i, &k.cs,
                             &k.sn);
  return k;
}
// The argument order mirrors ours(), so the two results can be compared field by field.
Block theirs(double a, double b, double c, double d) {
  Block k{a, b, c, d, 0, 0, 0, 0, 0, 0};
  dlanv2_(&k.a, &k.b, &k.c, &k.d, &k.rt1r, &k.rt1i, &k.rt2r, &k.rt2i, &k.cs, &k.sn);
  return k;
}
// Comparing bits rather than values also separates 0.0 from -0.0. A new field in Block must be
// added to both arrays and to the loop count.
void expect_same(const Block& x, const Block& y) {
  const double xs[] = {x.a, x.b, x.c, x.d, x.rt1r, x.rt1i, x.rt2r, x.rt2i, x.cs, x.sn};
  const double ys[] = {y.a, y.b, y.c, y.d, y.rt1r, y.rt1i, y.rt2r, y.rt2i, y.cs, y.sn};
  for (int k = 0; k < 10; ++k)
    EXPECT_TRUE(same_bits(xs[k], ys[k])) << "field " << k << ": " << xs[k] << " vs " << ys[k];
}

TEST(GeneigStandardize, EdgeBlocks) {
  struct Row {
    double in[4];
    Block out;
  };
  // In the third row the rotation (0 1; -1 0) swaps the two axes: (1 0; 2 3) becomes (3 -2; 0 1),
  // so the eigenvalues come out as 3, then 1.
  const Row rows[] = {
      {{0, -1, 1, 0}, {0, -1, 1, 0, 0, 1, 0, -1, 1, 0}},  // already standard: case 3
      {{1, 2, 0, 3}, {1, 2, 0, 3, 1, 0, 3, 0, 1, 0}},     // c = 0
      {{1, 0, 2, 3}, {3, -2, 0, 1, 3, 0, 1, 0, 0, 1}},    // b = 0: exchange
  };
  for (const Row& r : rows) {
    const Block k = ours(r.in[0], r.in[1], r.in[2], r.in[3]);
    expect_same(k, r.out);
    expect_same(k, theirs(r.in[0], r.in[1], r.in[2], r.in[3]));
  }
}

// Random blocks, real and complex, agree with dlanv2 bit for bit away from
// the band of discriminants between our threshold and LAPACK's 4 eps.
TEST(GeneigStandardize, RandomBlocksMatchDlanv2) {
  // The fixed seed repeats the same blocks on each run, which keeps the count check at the end
  // stable.
  std::mt19937_64 gen(5);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  int complex_count = 0;
  for (int t = 0; t < 4000; ++t) {
    // The cast truncates towards zero, so scales run from 2^-39 to 2^39, with 2^-40 just for a
    // draw of exactly -1.
    const double s = std::ldexp(1.0, static_cast<int>(u(gen) * 40));
    const double a = u(gen) * s, b = u(gen) * s, c = u(gen) * s;
    // Every seventh block has equal diagonal entries. Then p is 0 and the signs of b and c alone
    // decide between real and complex.
    const double d = (t % 7 == 0) ? a : u(gen) * s;
    const Block x = ours(a, b, c, d);
    // Skip blocks whose scaled discriminant sits in [4.4e-16, 8.9e-16).
    const double p = 0.5 * (a - d);
    const double bcmax = std::max(std::fabs(b), std::fabs(c));
    // The smaller magnitude carries both signs, so bcmax * bcmis equals b * c without forming a
    // product that is out of scale.
    const double bcmis =
        std::min(std::fabs(b), std::fabs(c)) * (b >= 0 ? 1 : -1) * (c >= 0 ? 1 : -1);
    const double scale = std::max(std::fabs(p), bcmax);
    // This is (p * p + b * c) / scale, negative for a complex pair. With a = 1, b = 1, c = -1, d =
    // 0 it is 0.25 - 1 = -0.75, and the eigenvalues are 0.5 +- i sqrt(0.75).
    const double z = (p / scale) * p + (bcmax / scale) * bcmis;
    // Inside the band the two routines can take different branches, so their results may differ by
    // more than rounding and equal bits cannot be expected.
    if (z >= rs::kGeneigRealPairThreshold && z < 4 * kEps) continue;
    expect_same(x, theirs(a, b, c, d));
    complex_count += x.rt1i != 0;
    // The rotation is orthogonal and the block standard.
    EXPECT_NEAR(x.cs * x.cs + x.sn * x.sn, 1.0, 4 * kEps);
    // A nonzero c means a complex pair: the eigenvalues are a +- sqrt(b * c), which needs equal
    // diagonals and a negative product. The positive imaginary part comes first.
    if (x.c != 0) {
      EXPECT_EQ(x.a, x.d);
      EXPECT_LT(x.b * x.c, 0);
      EXPECT_GT(x.rt1i, 0);
    }
  }
  // Guards against a sample that hardly reaches the complex branch.
  EXPECT_GT(complex_count, 500);
}

TEST(GeneigSchurDoubleShift, SchurFormAgainstDhseqr) {
  struct Case {
    const char* name;
    int n;
    Dense a;
  };
  const Case cases[] = {
      {"random 3", 3, geneigtest::random_dense(3, 1)},
      {"random 30", 30, geneigtest::random_dense(30, 2)},
      {"random 120", 120, geneigtest::random_dense(120, 3)},
      {"graded", 25, geneigtest::graded(25, 6, 4)},
      {"grcar", 50, geneigtest::grcar(50, 3)},
      {"rotations similar", 12,
       geneigtest::orthogonal_similarity(geneigtest::rotation_blocks(12, 0.3), 12, 5)},
      {"companion", 9, geneigtest::companion({1, 2, 3, 4, 5, -1, -2, 0.5, 0.25})},
      {"jordan similar", 10, geneigtest::orthogonal_similarity(geneigtest::jordan(10, 0.5), 10, 6)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int n = c.n;
    // Kept unchanged as the reference for the residual and as the source of fresh copies for the
    // later runs, which overwrite their input.
    const Dense h0 = hessenberg_of(n, c.a);
    Dense t = h0, z(static_cast<size_t>(n) * n, 0.0);
    // Starting from the identity, Z ends up holding just the accumulated transformations, so H = Z
    // T Z' can be checked directly.
    for (int i = 0; i < n; ++i) at(z, n, i, i) = 1.0;
    std::vector<double> wr(n), wi(n);
    int32_t info = -1;
    rs::geneig_schur_double_shift(1, n, 0, n, t.data(), n, wr.data(), wi.data(), 0, z.data(), n,
                                  &info);
    ASSERT_EQ(info, 0);
    // Quasi-triangular with standardised 2 by 2 blocks matching wr, wi.
    for (int j = 0; j < n; ++j)
      for (int i = j + 2; i < n; ++i) at(t, n, i, j) = 0;
    // The entries below the first subdiagonal were just cleared, so leftovers there do not enter
    // the residual and the subdiagonal alone defines the blocks.
    for (int k = 0; k < n; ++k) {
      if (k + 1 < n && at(t, n, k + 1, k) != 0) {
        // Two nonzero subdiagonal entries in a row would mean an undeflated block of order 3 or
        // more.
        ASSERT_TRUE(k + 2 >= n || at(t, n, k + 2, k + 1) == 0) << "adjacent blocks at " << k;
        EXPECT_EQ(at(t, n, k, k), at(t, n, k + 1, k + 1));
        EXPECT_LT(at(t, n, k, k + 1) * at(t, n, k + 1, k), 0);
        EXPECT_EQ(wr[k], at(t, n, k, k));
        EXPECT_GT(wi[k], 0);
        EXPECT_EQ(wi[k + 1], -wi[k]);
        EXPECT_EQ(wr[k + 1], wr[k]);
        // Together with the loop's own step this passes over the second row of the pair.
        ++k;
      } else {
        EXPECT_EQ(wr[k], at(t, n, k, k));
        EXPECT_EQ(wi[k], 0.0);
      }
    }
    // || Z T Z' - H || and || Z'Z - I ||.
    Dense zt(t.size()), r(t.size());
    rs::blas::dgemm('N', 'N', n, n, n, 1.0, z.data(), n, t.data(), n, 0.0, zt.data(), n);
    rs::blas::dgemm('N', 'T', n, n, n, 1.0, zt.data(), n, z.data(), n, 0.0, r.data(), n);
    for (size_t k = 0; k < r.size(); ++k) r[k] -= h0[k];
    // Dividing by the norm, n and eps makes one bound fit all cases. For n = 120 it allows a
    // relative residual of about 2.7e-13.
    EXPECT_LE(
        geneigtest::frobenius(n, r.data(), n) / (geneigtest::frobenius(n, h0.data(), n) * n * kEps),
        10.0);
    rs::blas::dgemm('T', 'N', n, n, n, 1.0, z.data(), n, z.data(), n, 0.0, r.data(), n);
    for (int i = 0; i < n; ++i) at(r, n, i, i) -= 1.0;
    EXPECT_LE(geneigtest::frobenius(n, r.data(), n) / (n * kEps), 10.0);

    // Eigenvalues against dhseqr; wantt = 0 gives the same set.
    Dense oh = h0;
    std::vector<double> owr(n), owi(n);
    double dummy = 0;
    // dhseqr takes a 1-based inclusive range. With 'N' it does not reference Z, but the leading
    // dimension must still be at least 1.
    ASSERT_EQ(geneigtest::lapack::hseqr('E', 'N', n, 1, n, oh.data(), n, owr.data(), owi.data(),
                                        &dummy, 1),
              0);
    const double scale = geneigtest::max_abs(n, c.a.data(), n);
    // An eigenvalue in a Jordan block of order 10 moves by about eps^(1/10), near 0.027, under a
    // perturbation of rounding size, so 1e-10 is out of reach there.
    const double tol = std::string(c.name).find("jordan") != std::string::npos ? 0.1 : 1e-10;
    EXPECT_LE(
        geneigtest::eigenvalue_distance(n, wr.data(), wi.data(), owr.data(), owi.data(), scale),
        tol);
    Dense h1 = h0;
    std::vector<double> wr0(n), wi0(n);
    rs::geneig_schur_double_shift(0, n, 0, n, h1.data(), n, wr0.data(), wi0.data(), 0, nullptr, n,
                                  &info);
    ASSERT_EQ(info, 0);
    EXPECT_LE(
        geneigtest::eigenvalue_distance(n, wr0.data(), wi0.data(), owr.data(), owi.data(), scale),
        tol);
  }
}

// wantt = 0 on an inner block touches nothing outside it; wantt = 1 with a
// one-row Z updates that row as the matrix form updates its rows.
TEST(GeneigSchurDoubleShift, ActiveBlockAndOneRowZ) {
  const int n = 14, ilo = 3, ihi = 11;
  Dense h0 = hessenberg_of(n, geneigtest::random_dense(n, 7));
  // Zeros at (1,0), (2,1), (3,2) and (11,10) decouple rows 3 to 10, the half-open range [ilo,
  // ihi), from the rest.
  for (int j = 0; j < ilo; ++j) at(h0, n, j + 1, j) = 0;
  at(h0, n, ilo, ilo - 1) = 0;
  at(h0, n, ihi, ihi - 1) = 0;
  Dense h = h0;
  std::vector<double> wr(n, kGuard), wi(n, kGuard);
  int32_t info = -1;
  rs::geneig_schur_double_shift(0, n, ilo, ihi, h.data(), n, wr.data(), wi.data(), 0, nullptr, n,
                                &info);
  ASSERT_EQ(info, 0);
  for (int j = 0; j < n; ++j)
    for (int i = 0; i < n; ++i) {
      const bool inside = i >= ilo && i < ihi && j >= ilo && j < ihi;
      if (!inside) {
        ASSERT_TRUE(same_bits(at(h, n, i, j), at(h0, n, i, j))) << i << "," << j;
      }
    }
  for (int i = 0; i < n; ++i) {
    const bool inside = i >= ilo && i < ihi;
    // This checks both directions: values inside the range must have been written, those outside
    // must still hold the guard.
    EXPECT_EQ(same_bits(wr[i], kGuard), !inside) << i;
  }

  // Matrix Z (identity) versus one-row Z (its row 5).
  Dense hm = h0, zm(static_cast<size_t>(n) * n, 0.0);
  for (int i = 0; i < n; ++i) at(zm, n, i, i) = 1.0;
  std::vector<double> row(static_cast<size_t>(n), 0.0);
  // Row 5 of the identity, chosen inside the active range so that the rotations really change it.
  row[5] = 1.0;
  Dense hr = h0;
  rs::geneig_schur_double_shift(1, n, ilo, ihi, hm.data(), n, wr.data(), wi.data(), 0, zm.data(), n,
                                &info);
  ASSERT_EQ(info, 0);
  // The flag before the row pointer selects the one-row form, where consecutive elements are
  // consecutive columns; the leading dimension is passed as 0.
  rs::geneig_schur_double_shift(1, n, ilo, ihi, hr.data(), n, wr.data(), wi.data(), 1, row.data(),
                                0, &info);
  ASSERT_EQ(info, 0);
  // The form of Z must not influence T, so the two results are compared without a tolerance.
  EXPECT_EQ(hm, hr);
  for (int j = 0; j < n; ++j) EXPECT_TRUE(same_bits(row[j], at(zm, n, 5, j))) << j;
}

TEST(GeneigSchurDoubleShift, TinyBlocks) {
  int32_t info = -1;
  {
    Dense h = {2.5};
    double wr = 0, wi = 7;
    // Z may be null even with wantt = 1. The starting value 7 in wi shows that the zero is really
    // stored.
    rs::geneig_schur_double_shift(1, 1, 0, 1, h.data(), 1, &wr, &wi, 0, nullptr, 1, &info);
    EXPECT_EQ(info, 0);
    EXPECT_EQ(wr, 2.5);
    EXPECT_EQ(wi, 0.0);
  }
  {
    // (1 0; 2 3): standardised by the exchange at once, Z rotated.
    Dense h = {1, 2, 0, 3}, z = {1, 0, 0, 1};
    double wr[2], wi[2];
    rs::geneig_schur_double_shift(1, 2, 0, 2, h.data(), 2, wr, wi, 0, z.data(), 2, &info);
    EXPECT_EQ(info, 0);
    EXPECT_EQ(h, (Dense{3, 0, -2, 1}));
    EXPECT_EQ(wr[0], 3.0);
    EXPECT_EQ(wr[1], 1.0);
    // By columns this is Z = (0 -1; 1 0). Z' H is (2 3; -1 0), and multiplying by Z gives (3 -2; 0
    // 1), the T above.
    EXPECT_EQ(z, (Dense{0, 1, -1, 0}));  // Z' H Z = T
  }
  {
    // Empty range.
    double wr = kGuard;
    // With ilo equal to ihi the null matrix must not be read, and wr and wi can share one guard
    // cell because neither is written.
    rs::geneig_schur_double_shift(1, 3, 2, 2, nullptr, 3, &wr, &wr, 0, nullptr, 3, &info);
    EXPECT_EQ(info, 0);
    EXPECT_TRUE(same_bits(wr, kGuard));
  }
}

// A NaN on the subdiagonal is never negligible: the block runs to the
// iteration limit and info names its last row (1-based).
TEST(GeneigSchurDoubleShift, IterationLimit) {
  const int n = 6;
  Dense h = hessenberg_of(n, geneigtest::random_dense(n, 9));
  at(h, n, 3, 2) = std::numeric_limits<double>::quiet_NaN();
  std::vector<double> wr(n), wi(n);
  // Starting at 0 means a positive value must come from the routine.
  int32_t info = 0;
  rs::geneig_schur_double_shift(0, n, 0, n, h.data(), n, wr.data(), wi.data(), 0, nullptr, n,
                                &info);
  EXPECT_GT(info, 0);
  EXPECT_LE(info, n);
}

}  // namespace
