// The eigen operation's general method: the host's row-major arrays, values
// interleaved (re, im) in descending order of real part with a pair's
// positive member first, vectors as columns, A only read, tiny conjugate
// pairs ordered by their scale, pairs kept in order on badly scaled and
// rank-deficient matrices, non-finite input and driver failures passed
// through, the 64-bit size limit and every allocation failure.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <functional>
#include <limits>
#include <random>
#include <vector>

#include "api/op_eigen.h"
#include "common/constants.h"
#include "common/status.h"
#include "geneig/geneig_tuning.h"
#include "reference_host.h"
#include "support/general_matrices.h"
#include "support/lapack_geneig_oracle.h"
#include "support/matrices.h"
#include "support/test_host.h"

namespace {

using rshost::Service;
using rstest::same_bits;
constexpr double kEps = std::numeric_limits<double>::epsilon();
const double kGuard = rs::from_bits(0x7FF8DEADBEEF0013ull);

bool all_guard(const std::vector<double>& v) {
  return std::all_of(v.begin(), v.end(), [](double x) { return same_bits(x, kGuard); });
}

// Row-major host copy of a column-major matrix, and back (the same swap).
std::vector<double> transposed(int n, const std::vector<double>& a) {
  std::vector<double> t(a.size());
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j)
      t[i * static_cast<size_t>(n) + j] = a[i + static_cast<size_t>(j) * n];
  return t;
}

class OpEigenGeneral : public ::testing::Test {
 protected:
  rshost::ReferenceHost& host() { return fixture_.host(); }
  SolverObject* solver() { return fixture_.solver(); }
  int32_t eigen(double* a, int32_t n, double* values, double* vectors) {
    return solver()->op_eigen(solver(), a, n, values, vectors);
  }
  rstest::SolverFixture fixture_;
};

// The solver's options byte was never written: the general method runs.
TEST_F(OpEigenGeneral, Examples) {
  {
    std::vector<double> a = {0, -1, 1, 0}, values(4, kGuard);
    ASSERT_EQ(eigen(a.data(), 2, values.data(), nullptr), 0);
    EXPECT_EQ(values, (std::vector<double>{0, 1, 0, -1}));
    EXPECT_EQ(a, (std::vector<double>{0, -1, 1, 0}));
  }
  {
    std::vector<double> a = {1, 2, 0, 3}, values(4, kGuard), vectors(4, kGuard);
    ASSERT_EQ(eigen(a.data(), 2, values.data(), vectors.data()), 0);
    EXPECT_EQ(values, (std::vector<double>{3, 0, 1, 0}));
    EXPECT_EQ(a, (std::vector<double>{1, 2, 0, 3}));
    // Vector of 3 is (1, 1)/sqrt 2 (A (1, 1)' = 3 (1, 1)'), of 1 is (1, 0).
    EXPECT_NEAR(std::fabs(vectors[0]), std::sqrt(0.5), 2 * kEps);
    EXPECT_NEAR(vectors[2], vectors[0], 2 * kEps);
    EXPECT_EQ(std::fabs(vectors[1]), 1.0);
    EXPECT_EQ(vectors[3], 0.0);
  }
  {
    double a = 4.0, value[2] = {kGuard, kGuard}, vector = kGuard;
    ASSERT_EQ(eigen(&a, 1, value, &vector), 0);
    EXPECT_EQ(value[0], 4.0);
    EXPECT_EQ(value[1], 0.0);
    EXPECT_EQ(vector, 1.0);
  }
  {
    double a = kGuard, value = kGuard, vector = kGuard;
    EXPECT_EQ(eigen(&a, 0, &value, &vector), 0);
    EXPECT_TRUE(same_bits(a, kGuard) && same_bits(value, kGuard) && same_bits(vector, kGuard));
  }
}

// Sorted values, residuals of the row-major vectors, unit norms, A read only.
TEST_F(OpEigenGeneral, FamiliesWithVectors) {
  struct Family {
    const char* name;
    int n;
    std::vector<double> a;  // column-major
  };
  const Family families[] = {
      {"random", 40, geneigtest::random_dense(40, 1)},
      {"graded", 20, geneigtest::graded(20, 10, 2)},
      {"rotations", 8, geneigtest::rotation_blocks(8, 0.4)},
      {"grcar", 30, geneigtest::grcar(30, 3)},
      {"huge", 12,
       [] {
         auto a = geneigtest::random_dense(12, 3);
         for (double& x : a) x *= 1e300;
         return a;
       }()},
      {"tiny", 12,
       [] {
         auto a = geneigtest::random_dense(12, 4);
         for (double& x : a) x *= 1e-300;
         return a;
       }()},
  };
  for (const Family& f : families) {
    SCOPED_TRACE(f.name);
    const int n = f.n;
    const std::vector<double> host_a = transposed(n, f.a);
    std::vector<double> a = host_a, values(2 * static_cast<size_t>(n), kGuard),
                        vectors(static_cast<size_t>(n) * n, kGuard);
    const int64_t blocks = host().live_blocks();
    ASSERT_EQ(eigen(a.data(), n, values.data(), vectors.data()), 0);
    EXPECT_EQ(host().live_blocks(), blocks);
    EXPECT_EQ(a, host_a);
    std::vector<double> wr(n), wi(n);
    for (int k = 0; k < n; ++k) wr[k] = values[2 * k], wi[k] = values[2 * k + 1];
    const double tau = rs::from_bits(0x3CD4000000000002ull);
    const double scale = geneigtest::max_abs(n, f.a.data(), n);
    for (int k = 0; k + 1 < n; ++k) EXPECT_GE(wr[k] / scale + tau, wr[k + 1] / scale) << k;
    for (int k = 0; k < n; ++k) {
      if (wi[k] == 0) continue;
      ASSERT_GT(wi[k], 0) << k;
      EXPECT_EQ(wr[k + 1], wr[k]);
      EXPECT_EQ(wi[k + 1], -wi[k]);
      ++k;
    }
    // Values against dgeev on the unit-scale matrix.
    std::vector<double> unit = f.a, owr(n), owi(n);
    for (double& x : unit) x /= scale;
    std::vector<double> oa = unit;
    ASSERT_EQ(geneigtest::lapack::geev('N', n, oa.data(), n, owr.data(), owi.data(), nullptr, 1),
              0);
    std::vector<double> uwr = wr, uwi = wi;
    for (int k = 0; k < n; ++k) uwr[k] /= scale, uwi[k] /= scale;
    EXPECT_LE(
        geneigtest::eigenvalue_distance(n, uwr.data(), uwi.data(), owr.data(), owi.data(), 1.0),
        1e-10);
    const std::vector<double> v = transposed(n, vectors);
    EXPECT_LE(geneigtest::eigen_residual(n, unit.data(), n, uwr.data(), uwi.data(), v.data(), n),
              20.0);

    // Values only give the same values.
    std::vector<double> a2 = host_a, values2(2 * static_cast<size_t>(n), kGuard);
    ASSERT_EQ(eigen(a2.data(), n, values2.data(), nullptr), 0);
    EXPECT_EQ(a2, host_a);
    for (int k = 0; k < 2 * n; ++k) EXPECT_NEAR(values2[k], values[k], 1e-12 * scale) << k;
  }
}

// Two conjugate pairs of size 1e-20, real parts 1e-20 apart: descending by
// real part, each positive member followed by its partner, values exact to
// rounding at their own scale.
TEST_F(OpEigenGeneral, TinyConjugatePairsKeepTheirOrder) {
  const int n = 4;
  const double s = 1e-20;
  // Column-major block diagonal: (1 -3; 3 1) s, then (2 -1; 1 2) s.
  std::vector<double> cm(16, 0.0);
  auto set = [&](int i, int j, double x) { cm[i + 4 * j] = x * s; };
  set(0, 0, 1), set(0, 1, -3), set(1, 0, 3), set(1, 1, 1);
  set(2, 2, 2), set(2, 3, -1), set(3, 2, 1), set(3, 3, 2);
  std::vector<double> a = transposed(n, cm), values(8, kGuard), vectors(16, kGuard);
  ASSERT_EQ(eigen(a.data(), n, values.data(), vectors.data()), 0);
  const double expect[8] = {2 * s, 1 * s, 2 * s, -1 * s, 1 * s, 3 * s, 1 * s, -3 * s};
  for (int k = 0; k < 8; ++k) EXPECT_NEAR(values[k], expect[k], 4 * kEps * s) << k;
  std::vector<double> wr(n), wi(n);
  for (int k = 0; k < n; ++k) wr[k] = values[2 * k] / s, wi[k] = values[2 * k + 1] / s;
  std::vector<double> unit = cm;
  for (double& x : unit) x /= s;
  EXPECT_LE(geneigtest::eigen_residual(n, unit.data(), n, wr.data(), wi.data(),
                                       transposed(n, vectors).data(), n),
            10.0);
}

// Ten pairs of size 1e-20 in scrambled order (n = 20, so the sort
// partitions).  Sorted in the units of the scaled matrix, every pair comes
// out with its positive member first and the vectors follow; sorted at
// their own scale the sort's absolute tolerance (1.1e-15) would take them
// for real values and leave partners in either order.
TEST_F(OpEigenGeneral, ManyTinyPairsStayPaired) {
  const int n = 20;
  const double s = 1e-20;
  std::vector<double> cm(static_cast<size_t>(n) * n, 0.0);
  for (int k = 0; k < n / 2; ++k) {
    const double re = ((k * 7) % 10) * 0.1, im = 0.05 + 0.03 * k;
    const int i = 2 * k;
    cm[i + n * i] = re * s;
    cm[i + 1 + n * (i + 1)] = re * s;
    cm[i + n * (i + 1)] = -im * s;
    cm[i + 1 + n * i] = im * s;
  }
  const std::vector<double> host_a = transposed(n, cm);
  std::vector<double> a = host_a, values(2 * n, kGuard),
                      vectors(static_cast<size_t>(n) * n, kGuard);
  ASSERT_EQ(eigen(a.data(), n, values.data(), vectors.data()), 0);
  std::vector<double> wr(n), wi(n);
  for (int k = 0; k < n; ++k) wr[k] = values[2 * k] / s, wi[k] = values[2 * k + 1] / s;
  for (int k = 0; k < n; k += 2) {
    EXPECT_GT(wi[k], 0) << k;
    EXPECT_EQ(wi[k + 1], -wi[k]) << k;
    EXPECT_EQ(wr[k + 1], wr[k]) << k;
    if (k + 2 < n) {
      EXPECT_GT(wr[k], wr[k + 2]) << k;
    }
  }
  std::vector<double> unit = cm;
  for (double& x : unit) x /= s;
  EXPECT_LE(geneigtest::eigen_residual(n, unit.data(), n, wr.data(), wi.data(),
                                       transposed(n, vectors).data(), n),
            10.0);
}

// Host matrices of the shapes statistical work hands over: X Y' of reduced
// rank (zero eigenvalues that come out as conjugate pairs with imaginary
// parts far below the sort's tie tolerance), a few entries of 1e247 among
// O(1) ones, columns graded from 1e-150 to 1e150, and tiny or huge norms.
enum class Shape { kReducedRank, kHugeEntries, kGradedColumns };

struct ShapeCase {
  const char* name;
  Shape shape;
  int n;
  int rank_or_hits;  // rank of X Y', or the number of huge entries
  double scale;      // every entry multiplied by it
  uint64_t seed;
};

std::vector<double> shape_matrix(const ShapeCase& c) {
  const int n = c.n;
  std::mt19937_64 gen(c.seed);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  std::vector<double> a(static_cast<size_t>(n) * n);
  if (c.shape == Shape::kReducedRank) {
    const int r = c.rank_or_hits;
    std::vector<double> x(static_cast<size_t>(n) * r), y(x.size());
    for (double& t : x) t = u(gen);
    for (double& t : y) t = u(gen);
    for (int i = 0; i < n; ++i)
      for (int j = 0; j < n; ++j) {
        double s = 0;
        for (int k = 0; k < r; ++k)
          s += x[i * static_cast<size_t>(r) + k] * y[j * static_cast<size_t>(r) + k];
        a[i * static_cast<size_t>(n) + j] = s;
      }
  } else {
    for (double& t : a) t = u(gen);
    if (c.shape == Shape::kHugeEntries) {
      for (int h = 0; h < c.rank_or_hits; ++h) {
        const size_t at = gen() % a.size();
        a[at] = gen() % 2 ? 1e247 : -1e247;
      }
    } else {
      for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j)
          a[i * static_cast<size_t>(n) + j] *= std::pow(10.0, -150.0 + 300.0 * j / (n - 1));
    }
  }
  for (double& t : a) t *= c.scale;
  return a;
}

// Largest residual ||B y - l y|| / (||B||_F ||y|| n eps) over the
// eigenpairs, read as the host reads them: a real value's vector is its
// column; a pair at k, k+1 (positive imaginary part first) has the vector
// column k + i column k+1, its conjugate the conjugate.  B = D^-1 A D and
// y = D^-1 x with D the oracle's balancing (dgebal, scaling only) when
// balanced, else D = I: a method that balances is backward stable on the
// balanced matrix, which for graded columns differs from A by many orders.
// A and the values are scaled by a power of two first.  Infinite when a
// complex value has no partner where the host looks for it.
double host_pair_residual(int n, const std::vector<double>& host_a,
                          const std::vector<double>& values, const std::vector<double>& vectors,
                          bool balanced) {
  const size_t nn = static_cast<size_t>(n);
  std::vector<double> cm(nn * nn), d(nn, 1.0);
  for (size_t i = 0; i < nn; ++i)
    for (size_t j = 0; j < nn; ++j) cm[i + j * nn] = host_a[i * nn + j];
  if (balanced) {
    int ilo = 0, ihi = 0, info = 0;
    const char job = 'S';
    dgebal_(&job, &n, cm.data(), &n, &ilo, &ihi, d.data(), &info, 1);
  }
  int e = 0;
  std::frexp(geneigtest::max_abs(n, cm.data(), n), &e);
  for (double& t : cm) t = std::ldexp(t, -e);
  const double bnorm = geneigtest::frobenius(n, cm.data(), n);
  double worst = 0;
  for (int k = 0; k < n; ++k) {
    const double wr = std::ldexp(values[2 * k], -e), wi = std::ldexp(values[2 * k + 1], -e);
    int re_col = k, im_col = -1;
    double sign = 1;
    if (wi > 0) {
      if (k + 1 >= n) return std::numeric_limits<double>::infinity();
      im_col = k + 1;
    } else if (wi < 0) {
      if (k == 0 || !(values[2 * k - 1] > 0)) return std::numeric_limits<double>::infinity();
      re_col = k - 1, im_col = k, sign = -1;
    }
    std::vector<std::complex<double>> y(nn);
    double ymax = 0;
    for (size_t i = 0; i < nn; ++i) {
      const double yr = vectors[i * nn + re_col] / d[i];
      const double yi = im_col < 0 ? 0.0 : sign * vectors[i * nn + im_col] / d[i];
      y[i] = {yr, yi};
      ymax = std::max({ymax, std::fabs(yr), std::fabs(yi)});
    }
    if (!(ymax > 0) || !std::isfinite(ymax)) return std::numeric_limits<double>::infinity();
    for (auto& t : y) t /= ymax;
    const std::complex<double> lambda(wr, wi);
    double r2 = 0, y2 = 0;
    for (size_t i = 0; i < nn; ++i) {
      std::complex<double> s = -lambda * y[i];
      for (size_t j = 0; j < nn; ++j) s += cm[i + j * nn] * y[j];
      r2 += std::norm(s);
      y2 += std::norm(y[i]);
    }
    worst = std::max(worst, std::sqrt(r2) / (bnorm * std::sqrt(y2) * n * kEps));
  }
  return worst;
}

// The residual of the host's eigenpairs (row-major A, interleaved values,
// row-major vectors) on the matrix the library balanced
// (geneigtest::library_balanced_residual).
double library_residual(int n, const std::vector<double>& host_a, const std::vector<double>& values,
                        const std::vector<double>& vectors) {
  const size_t nn = static_cast<size_t>(n);
  std::vector<double> wr(nn), wi(nn);
  for (size_t k = 0; k < nn; ++k) {
    wr[k] = values[2 * k];
    wi[k] = values[2 * k + 1];
  }
  const std::vector<double> cm = transposed(n, host_a), vr = transposed(n, vectors);
  return geneigtest::library_balanced_residual(n, cm.data(), n, wr.data(), wi.data(), vr.data(), n);
}

// Every complex value of the interleaved (re, im) values is the first of
// an adjacent conjugate pair with a positive imaginary part, or the second;
// the number of pairs goes to *pairs.
::testing::AssertionResult pairs_in_host_order(int n, const std::vector<double>& values,
                                               int* pairs) {
  *pairs = 0;
  for (int k = 0; k < n; ++k) {
    const double re = values[2 * k], im = values[2 * k + 1];
    if (im == 0) continue;
    if (im < 0 || k + 1 >= n || values[2 * k + 2] != re || values[2 * k + 3] != -im) {
      return ::testing::AssertionFailure() << "value " << k << " = " << re << " + " << im
                                           << "i is not the positive member of a pair";
    }
    ++*pairs;
    ++k;
  }
  return ::testing::AssertionSuccess();
}

// On every shape each complex value comes out as a conjugate pair in
// adjacent places, positive imaginary part first, however small that part
// is against the sort's tolerance, and every eigenpair the host reads has a
// small residual.  The residual is taken on dgebal's balanced matrix,
// except for the huge entries: there the library's balancing and dgebal's
// can differ by many orders of magnitude in a position, and balancing
// gives up normwise backward stability (dgeev's as well), so the residual
// is taken on the matrix the library balanced, which is what the method
// promises.
TEST_F(OpEigenGeneral, BadlyScaledShapesKeepConjugatePairsInOrder) {
  const ShapeCase cases[] = {
      {"rank 14 of 18", Shape::kReducedRank, 18, 14, 1.0, 11},
      {"rank 50 of 60", Shape::kReducedRank, 60, 50, 1.0, 12},
      {"rank 3 of 25", Shape::kReducedRank, 25, 3, 1.0, 13},
      {"1e247 entries, 39", Shape::kHugeEntries, 39, 2, 1.0, 14},
      {"1e247 entries, 23", Shape::kHugeEntries, 23, 3, 1.0, 15},
      {"graded columns, 27", Shape::kGradedColumns, 27, 0, 1.0, 43},
      {"graded columns, 44", Shape::kGradedColumns, 44, 0, 1.0, 32},
      {"tiny norm, rank 9 of 12", Shape::kReducedRank, 12, 9, 1e-300, 18},
      {"tiny norm, rank 20 of 31", Shape::kReducedRank, 31, 20, 1e-300, 19},
      {"huge norm, rank 9 of 12", Shape::kReducedRank, 12, 9, 1e300, 20},
      {"huge norm, rank 30 of 47", Shape::kReducedRank, 47, 30, 1e300, 21},
  };
  // Whether the smallest values of a shape come out complex depends on the
  // last bits of the computation (the BLAS's kernels among them), so each
  // case runs over several seeds and must meet complex pairs in some.
  constexpr uint64_t kSeedsPerCase = 8;
  for (const ShapeCase& base : cases) {
    SCOPED_TRACE(base.name);
    int pairs_seen = 0;
    for (uint64_t s = 0; s < kSeedsPerCase; ++s) {
      ShapeCase c = base;
      c.seed = base.seed + 1000 * s;
      SCOPED_TRACE(c.seed);
      const int n = c.n;
      const std::vector<double> host_a = shape_matrix(c);
      std::vector<double> a = host_a, values(2 * static_cast<size_t>(n), kGuard),
                          vectors(static_cast<size_t>(n) * n, kGuard);
      ASSERT_EQ(eigen(a.data(), n, values.data(), vectors.data()), rs::kStatusOk);
      int pairs = 0;
      EXPECT_TRUE(pairs_in_host_order(n, values, &pairs));
      pairs_seen += pairs;
      if (c.shape == Shape::kHugeEntries) {
        EXPECT_LE(library_residual(n, host_a, values, vectors), 100.0);
      } else {
        EXPECT_LE(host_pair_residual(n, host_a, values, vectors, true), 100.0);
      }
    }
    EXPECT_GT(pairs_seen, 0) << "no complex pair in any seed";
  }
}

// Shapes whose balanced matrix is smaller than their largest entry by many
// orders of magnitude: a few entries of 1e150 to 1e300 among O(1) ones,
// and a similarity by powers of two up to 2^60 (entries spanning about
// 1e-36 to 1e36), on both sides of the multishift crossover; beside them
// shapes that balancing changes little (tiny entries among O(1) ones,
// graded columns).  Every eigenpair the host reads has a small residual on
// the matrix the library balanced, and the pairs are in the host's order.
TEST_F(OpEigenGeneral, SpreadShapesHaveSmallResidualsOnTheBalancedMatrix) {
  using geneigtest::Dense;
  struct SpreadCase {
    const char* name;
    int n;
    std::function<Dense()> make;
  };
  using geneigtest::entries_among_unit;
  using geneigtest::power_of_two_similarity;
  const SpreadCase cases[] = {
      {"1e247 entries, 39", 39, [] { return entries_among_unit(39, 1e247, 2, 62); }},
      {"1e247 entries, 17", 17, [] { return entries_among_unit(17, 1e247, 1, 62); }},
      {"1e247 entries, 150", 150, [] { return entries_among_unit(150, 1e247, 3, 63); }},
      {"1e200 entries, 30", 30, [] { return entries_among_unit(30, 1e200, 3, 64); }},
      {"1e300 entries, 25", 25, [] { return entries_among_unit(25, 1e300, 2, 66); }},
      {"1e150 entries, 44", 44, [] { return entries_among_unit(44, 1e150, 1, 66); }},
      {"2^60 similarity, 40", 40, [] { return power_of_two_similarity(40, 60, 67); }},
      {"2^60 similarity, 140", 140, [] { return power_of_two_similarity(140, 60, 68); }},
      {"1e-300 entries, 35", 35, [] { return entries_among_unit(35, 1e-300, 35 * 35 / 3, 69); }},
      {"graded columns, 27", 27, [] { return geneigtest::graded_columns(27, -150, 150, 72); }},
  };
  int pairs_seen = 0;
  for (const SpreadCase& c : cases) {
    SCOPED_TRACE(c.name);
    const int n = c.n;
    const size_t nn = static_cast<size_t>(n);
    const Dense cm = c.make();
    std::vector<double> a = transposed(n, cm), values(2 * nn, kGuard), vectors(nn * nn, kGuard);
    ASSERT_EQ(eigen(a.data(), n, values.data(), vectors.data()), rs::kStatusOk);
    int pairs = 0;
    EXPECT_TRUE(pairs_in_host_order(n, values, &pairs));
    pairs_seen += pairs;
    EXPECT_LE(library_residual(n, transposed(n, cm), values, vectors), 100.0);
  }
  EXPECT_GT(pairs_seen, 0) << "no complex pair in any case";
}

// D R D^-1 with D a diagonal of powers of two up to 2^span: the largest
// entry exceeds the eigenvalues by up to 2^(2 span), but they are as well
// separated as those of R, and the host receives them in descending order
// of real part (ties only within rounding of the balanced matrix), with
// and without vectors.
TEST_F(OpEigenGeneral, BalancedSimilarityValuesDescendByRealPart) {
  struct OrderCase {
    int n, span;
    uint64_t seed;
  };
  const OrderCase cases[] = {{20, 20, 49}, {20, 60, 1}, {40, 60, 2}, {140, 60, 3}, {12, 100, 4}};
  for (const OrderCase& c : cases) {
    for (bool with_vectors : {false, true}) {
      SCOPED_TRACE(::testing::Message() << "n " << c.n << ", 2^" << c.span << ", seed " << c.seed
                                        << (with_vectors ? ", vectors" : ""));
      const int n = c.n;
      const size_t nn = static_cast<size_t>(n);
      std::vector<double> a = transposed(n, geneigtest::power_of_two_similarity(n, c.span, c.seed));
      std::vector<double> values(2 * nn, kGuard), vectors(nn * nn, kGuard);
      ASSERT_EQ(eigen(a.data(), n, values.data(), with_vectors ? vectors.data() : nullptr),
                rs::kStatusOk);
      double rho = 0;
      for (size_t k = 0; k < nn; ++k)
        rho = std::max(rho, std::hypot(values[2 * k], values[2 * k + 1]));
      for (size_t k = 0; k + 1 < nn; ++k) {
        EXPECT_LE(values[2 * k + 2], values[2 * k] + 1e-12 * rho)
            << "value " << k << " = " << values[2 * k] << " + " << values[2 * k + 1] << "i";
      }
    }
  }
}

// NaN or infinity anywhere in A: 10 before anything is made, A untouched,
// values and vectors not written.
TEST_F(OpEigenGeneral, NonFiniteInput) {
  const int n = 30;
  for (double bad :
       {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()}) {
    std::vector<double> input = transposed(n, geneigtest::random_dense(n, 5));
    input[17] = bad;
    for (bool with_vectors : {false, true}) {
      std::vector<double> a = input, values(2 * n, kGuard), vectors(n * n, kGuard);
      const int64_t calls = host().calls(Service::kAllocate);
      EXPECT_EQ(eigen(a.data(), n, values.data(), with_vectors ? vectors.data() : nullptr),
                rs::kStatusNonFiniteInput);
      EXPECT_EQ(host().calls(Service::kAllocate), calls);
      for (size_t k = 0; k < a.size(); ++k) ASSERT_TRUE(same_bits(a[k], input[k]));
      EXPECT_TRUE(all_guard(values));
      EXPECT_TRUE(all_guard(vectors));
    }
  }
}

// At the multishift crossover the operation succeeds with A untouched and
// nothing left allocated.
TEST_F(OpEigenGeneral, MultishiftCrossoverOrder) {
  const int n = rs::kGeneigMultishiftFromVectors;
  const std::vector<double> input = geneigtest::random_dense(n, 6);
  std::vector<double> a = input, values(2 * n, kGuard), vectors(static_cast<size_t>(n) * n, kGuard);
  const int64_t blocks = host().live_blocks();
  EXPECT_EQ(eigen(a.data(), n, values.data(), vectors.data()), rs::kStatusOk);
  EXPECT_EQ(host().live_blocks(), blocks);
  EXPECT_EQ(a, input);
}

// Each allocation (workspace, copy, sort scratch, context) failing in turn
// gives -1 with nothing written and nothing left allocated.
TEST_F(OpEigenGeneral, AllocationFailureAtEveryIndex) {
  const int n = 7;
  const std::vector<double> input = geneigtest::random_dense(n, 7);
  for (bool with_vectors : {true, false}) {
    for (int64_t k = 1; k <= 5; ++k) {
      SCOPED_TRACE(testing::Message() << "vectors " << with_vectors << " k " << k);
      const int64_t blocks = host().live_blocks();
      std::vector<double> a = input, values(2 * n, kGuard), vectors(n * n, kGuard);
      host().fail_call(Service::kAllocate, k);
      const int32_t status =
          eigen(a.data(), n, values.data(), with_vectors ? vectors.data() : nullptr);
      host().fail_call(Service::kAllocate, 0);
      EXPECT_EQ(host().live_blocks(), blocks);
      EXPECT_EQ(a, input);
      if (k <= 4) {
        EXPECT_EQ(status, rs::kStatusRejected);
        EXPECT_TRUE(all_guard(values));
        EXPECT_TRUE(all_guard(vectors));
      } else {
        EXPECT_EQ(status, 0);
      }
    }
  }
}

// The copy of A reaches 2^31 bytes at n = 16384: rejected, as are negative
// orders, before anything is made or written.
TEST_F(OpEigenGeneral, OutOfRangeSizesRejectedBeforeAnything) {
  std::vector<double> a(16, kGuard), values(16, kGuard), vectors(16, kGuard);
  const int64_t calls = host().calls(Service::kAllocate);
  EXPECT_EQ(eigen(a.data(), -1, values.data(), vectors.data()), rs::kStatusRejected);
  EXPECT_EQ(eigen(a.data(), 16384, values.data(), vectors.data()), rs::kStatusRejected);
  EXPECT_EQ(eigen(a.data(), 16384, values.data(), nullptr), rs::kStatusRejected);
  EXPECT_EQ(eigen(a.data(), std::numeric_limits<int32_t>::max(), values.data(), nullptr),
            rs::kStatusRejected);
  EXPECT_EQ(host().calls(Service::kAllocate), calls);
  EXPECT_TRUE(all_guard(a) && all_guard(values) && all_guard(vectors));
}

TEST_F(OpEigenGeneral, EntryMatchesTheSlot) {
  const int n = 9;
  const std::vector<double> input = geneigtest::random_dense(n, 8);
  std::vector<double> a1 = input, a2 = input, w1(2 * n), w2(2 * n), v1(n * n), v2(n * n);
  ASSERT_EQ(eigen(a1.data(), n, w1.data(), v1.data()), 0);
  ASSERT_EQ(rs::op_eigen_general(solver(), a2.data(), n, w2.data(), v2.data()), 0);
  EXPECT_EQ(w1, w2);
  EXPECT_EQ(v1, v2);
}

TEST(InterleaveEigenvalues, PairsFromTheTop) {
  std::vector<double> values = {1, 2, 3, 10, 20, 30}, scratch(3, kGuard);
  rs::interleave_eigenvalues(3, values.data(), values.data() + 3, scratch.data());
  EXPECT_EQ(values, (std::vector<double>{1, 10, 2, 20, 3, 30}));
}

}  // namespace
