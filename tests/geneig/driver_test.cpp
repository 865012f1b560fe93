// The general eigen driver end to end: eigenvalues against dgeev,
// eigenvector residuals and normalisation, the hard families, scalings far
// from 1, non-finite input, tiny orders and the multishift crossovers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "common/constants.h"
#include "common/status.h"
#include "geneig/geneig_deflation_window.h"
#include "geneig/geneig_driver.h"
#include "geneig/geneig_hessenberg.h"
#include "geneig/geneig_right_vectors.h"
#include "geneig/geneig_schur_multishift.h"
#include "geneig/geneig_tuning.h"
#include "kernels/qr_generate_q.h"
#include "support/general_matrices.h"
#include "support/lapack_geneig_oracle.h"
#include "support/matrices.h"

namespace {

using geneigtest::Dense;
constexpr double kEps = std::numeric_limits<double>::epsilon();
const double kGuard = rs::from_bits(0x7FF8DEADBEEF0005ull);

using rstest::same_bits;

struct Result {
  int32_t status = 0;
  Dense a, vr;
  std::vector<double> wr, wi;
};

// Runs the driver with guard words around every array.
Result run(char job, int n, const Dense& input) {
  constexpr int kPad = 8;
  Result r;
  const size_t nn = static_cast<size_t>(n) * n;
  std::vector<double> a(nn + 2 * kPad, kGuard), vr(nn + 2 * kPad, kGuard), wr(n + 2 * kPad, kGuard),
      wi(n + 2 * kPad, kGuard),
      work(static_cast<size_t>(rs::geneig_driver_work(job, n)) + 2 * kPad, kGuard);
  std::copy(input.begin(), input.end(), a.begin() + kPad);
  r.status =
      rs::geneig_driver(job, n, a.data() + kPad, std::max(n, 1), wr.data() + kPad, wi.data() + kPad,
                        job == 'V' ? vr.data() + kPad : nullptr, work.data() + kPad);
  for (const std::vector<double>* v : {&a, &vr, &wr, &wi, &work}) {
    for (int k = 0; k < kPad; ++k) {
      EXPECT_TRUE(same_bits((*v)[k], kGuard)) << "write before an array";
      EXPECT_TRUE(same_bits((*v)[v->size() - 1 - k], kGuard)) << "write past an array";
    }
  }
  if (job != 'V') {
    for (double x : vr) EXPECT_TRUE(same_bits(x, kGuard)) << "VR touched with job N";
  }
  r.a.assign(a.begin() + kPad, a.end() - kPad);
  r.vr.assign(vr.begin() + kPad, vr.end() - kPad);
  r.wr.assign(wr.begin() + kPad, wr.end() - kPad);
  r.wi.assign(wi.begin() + kPad, wi.end() - kPad);
  return r;
}

// Pairs are exact conjugates in consecutive positions, positive part first.
void expect_pair_layout(int n, const std::vector<double>& wr, const std::vector<double>& wi) {
  for (int j = 0; j < n; ++j) {
    if (wi[j] == 0) continue;
    ASSERT_GT(wi[j], 0) << "pair at " << j << " starts with a negative part";
    ASSERT_LT(j + 1, n);
    EXPECT_EQ(wr[j + 1], wr[j]) << j;
    EXPECT_EQ(wi[j + 1], -wi[j]) << j;
    ++j;
  }
}

// Unit norms; a pair's largest component real and positive, its imaginary
// part exactly zero.
void expect_normalised(int n, const Dense& vr, const std::vector<double>& wi) {
  for (int j = 0; j < n; ++j) {
    const double* c = vr.data() + static_cast<size_t>(j) * n;
    if (wi[j] == 0) {
      double s = 0;
      for (int i = 0; i < n; ++i) s += c[i] * c[i];
      EXPECT_NEAR(std::sqrt(s), 1.0, 4 * n * kEps) << "column " << j;
      continue;
    }
    const double* d = c + n;
    double s = 0, best = 0;
    int k = 0;
    for (int i = 0; i < n; ++i) {
      const double m = c[i] * c[i] + d[i] * d[i];
      s += m;
      if (m > best) best = m, k = i;
    }
    EXPECT_NEAR(std::sqrt(s), 1.0, 4 * n * kEps) << "pair " << j;
    EXPECT_EQ(d[k], 0.0) << "pair " << j;
    EXPECT_GT(c[k], 0.0) << "pair " << j;
    ++j;
  }
}

struct Case {
  std::string name;
  int n;
  std::function<Dense()> make;
  double value_tol;  // eigenvalue distance to dgeev, relative to max|A|
  // Balancing leaves the matrix far smaller than its largest entry: the
  // distance is taken relative to the spectral radius and the residual on
  // the matrix the library balanced.
  bool spread = false;
};

std::vector<Case> cases() {
  using namespace geneigtest;
  const double rel = 1e3 * kEps;
  return {
      {"random 5", 5, [] { return random_dense(5, 1); }, rel},
      {"random 40", 40, [] { return random_dense(40, 2); }, rel},
      {"random 97 (vector blocks 95 + 2)", 97, [] { return random_dense(97, 3); }, rel},
      {"random 134", 134, [] { return random_dense(134, 4); }, rel},
      {"graded 1e12", 30, [] { return graded(30, 12, 5); }, rel},
      {"permuted triangular", 25, [] { return permuted_triangular(25, 6); }, rel},
      {"jordan raw", 12, [] { return jordan(12, 2.0); }, 0.0},
      {"jordan similar", 8, [] { return orthogonal_similarity(jordan(8, 1.0), 8, 7); }, 0.2},
      {"companion multiple roots", 7,
       [] {
         return companion({1, 1, 1, -2, -2, 0.5, 3});
       },
       2e-2},
      {"grcar", 40, [] { return grcar(40, 3); }, 1e-8},
      {"kahan", 30, [] { return kahan(30, 1.2); }, 0.0},
      {"kahan similar", 20, [] { return orthogonal_similarity(kahan(20, 1.2), 20, 8); }, 1e-6},
      {"rotation blocks", 10, [] { return rotation_blocks(10, 0.7); }, rel},
      {"rotation blocks similar", 9,
       [] { return orthogonal_similarity(rotation_blocks(9, 0.7), 9, 9); }, 1e-7},
      {"zero", 6, [] { return Dense(36, 0.0); }, 0.0},
      {"order 2 rotation", 2,
       [] {
         return Dense{0, 1, -1, 0};
       },
       0.0},
      {"order 2 real", 2,
       [] {
         return Dense{1, 0, 2, 3};
       },
       0.0},
      {"order 1", 1, [] { return Dense{-3.5}; }, 0.0},
  };
}

// Both jobs on the case's matrix: status, pair layout, eigenvalues against
// dgeev's and, with vectors, the residual (normwise at most 20 n eps, on
// the balanced matrix at most 100 n eps) and the normalisation.
void expect_matches_dgeev(const Case& c) {
  SCOPED_TRACE(c.name);
  const int n = c.n;
  const Dense input = c.make();
  Dense oa = input;
  std::vector<double> owr(n), owi(n);
  ASSERT_EQ(geneigtest::lapack::geev('N', n, oa.data(), n, owr.data(), owi.data(), nullptr, 1), 0);
  double scale = std::max(geneigtest::max_abs(n, input.data(), n), 1e-300);
  if (c.spread) {
    scale = 0;
    for (int k = 0; k < n; ++k) scale = std::max(scale, std::hypot(owr[k], owi[k]));
  }
  for (char job : {'N', 'V'}) {
    SCOPED_TRACE(job);
    Result r = run(job, n, input);
    ASSERT_EQ(r.status, rs::kStatusOk);
    expect_pair_layout(n, r.wr, r.wi);
    EXPECT_LE(
        geneigtest::eigenvalue_distance(n, r.wr.data(), r.wi.data(), owr.data(), owi.data(), scale),
        std::max(c.value_tol, 1e3 * kEps));
    if (job != 'V') continue;
    if (c.spread) {
      EXPECT_LE(geneigtest::library_balanced_residual(n, input.data(), n, r.wr.data(), r.wi.data(),
                                                      r.vr.data(), n),
                100.0);
    } else {
      EXPECT_LE(
          geneigtest::eigen_residual(n, input.data(), n, r.wr.data(), r.wi.data(), r.vr.data(), n),
          20.0);
    }
    expect_normalised(n, r.vr, r.wi);
  }
}

TEST(GeneigDriver, FamiliesAgainstDgeev) {
  for (const Case& c : cases()) expect_matches_dgeev(c);
}

// Triangular input is isolated completely by balancing: the eigenvalues are
// the diagonal, bit for bit.
TEST(GeneigDriver, TriangularValuesAreTheDiagonal) {
  const int n = 30;
  const Dense k = geneigtest::kahan(n, 1.2);
  for (char job : {'N', 'V'}) {
    Result r = run(job, n, k);
    ASSERT_EQ(r.status, 0);
    std::vector<double> diag(n), got = r.wr;
    for (int i = 0; i < n; ++i) diag[i] = k[i + static_cast<size_t>(i) * n];
    std::sort(diag.begin(), diag.end());
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, diag);
    for (double x : r.wi) EXPECT_EQ(x, 0.0);
  }
}

TEST(GeneigDriver, TinyOrders) {
  {
    Result r = run('V', 0, {});
    EXPECT_EQ(r.status, 0);
  }
  {
    Result r = run('V', 1, {-3.5});
    ASSERT_EQ(r.status, 0);
    EXPECT_EQ(r.wr[0], -3.5);
    EXPECT_EQ(r.wi[0], 0.0);
    EXPECT_EQ(r.vr[0], 1.0);
  }
  {
    // (0 -1; 1 0): the pair 0 +- i, the vector (1, -i)/sqrt(2) rotated so
    // that its first largest component is real.
    Result r = run('V', 2, {0, 1, -1, 0});
    ASSERT_EQ(r.status, 0);
    EXPECT_EQ(r.wr[0], 0.0);
    EXPECT_EQ(r.wi[0], 1.0);
    EXPECT_EQ(r.wi[1], -1.0);
    // Both components have modulus 1/sqrt(2); the first wins.
    EXPECT_NEAR(r.vr[0], std::sqrt(0.5), 2 * kEps);
    EXPECT_EQ(r.vr[2], 0.0);
    EXPECT_NEAR(std::hypot(r.vr[1], r.vr[3]), std::sqrt(0.5), 2 * kEps);
  }
}

// The input is scaled by an even power of two before balancing, which
// commutes with every operation: tiny and huge matrices give the
// eigenvalues of the unit-scale matrix times the scale, bit for bit, and
// the same vectors.  Odd powers land on a matrix scaled by 2 internally and
// agree to rounding.
TEST(GeneigDriver, ScalingsFarFromOne) {
  const int n = 12;
  const Dense base = geneigtest::random_dense(n, 21);
  Result ref_n = run('N', n, base);
  Result ref_v = run('V', n, base);
  ASSERT_EQ(ref_n.status, 0);
  ASSERT_EQ(ref_v.status, 0);
  double wmax = 0;
  for (int k = 0; k < n; ++k) wmax = std::max(wmax, std::hypot(ref_n.wr[k], ref_n.wi[k]));
  for (int p : {-1014, -996, -600, -134, -133, 133, 134, 498, 997, 1000}) {
    SCOPED_TRACE(p);
    Dense a = base;
    for (double& x : a) x = std::ldexp(x, p);
    Result rn = run('N', n, a);
    Result rv = run('V', n, a);
    ASSERT_EQ(rn.status, 0);
    ASSERT_EQ(rv.status, 0);
    if (p % 2 == 0) {
      for (int k = 0; k < n; ++k) {
        EXPECT_EQ(rn.wr[k], std::ldexp(ref_n.wr[k], p)) << k;
        EXPECT_EQ(rn.wi[k], std::ldexp(ref_n.wi[k], p)) << k;
        EXPECT_EQ(rv.wr[k], std::ldexp(ref_v.wr[k], p)) << k;
        EXPECT_EQ(rv.wi[k], std::ldexp(ref_v.wi[k], p)) << k;
      }
      EXPECT_EQ(rv.vr, ref_v.vr);
    } else {
      std::vector<double> wr = rn.wr, wi = rn.wi;
      for (int k = 0; k < n; ++k) {
        wr[k] = std::ldexp(wr[k], -p);
        wi[k] = std::ldexp(wi[k], -p);
      }
      EXPECT_LE(geneigtest::eigenvalue_distance(n, wr.data(), wi.data(), ref_n.wr.data(),
                                                ref_n.wi.data(), wmax),
                100 * n * kEps);
    }
  }
}

// Decimal scalings: eigenvalues against dgeev on the unit matrix, vectors by
// the residual of the unit matrix (vectors do not depend on the scale).
TEST(GeneigDriver, DecimalScalings) {
  const int n = 10;
  // Eigenvalues 3e-40 etc. of a triangular matrix, hidden by a similarity.
  const Dense base = geneigtest::orthogonal_similarity(
      Dense{1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 2, 0, 0, 0,  0, 0, 0, 0, 0, 1, 1, 3, 0, 0,
            0, 0, 0, 0, 0, 0, 1, 1, 4, 0, 0, 0, 0, 0, 0,  0, 0, 1, 1, 5, 0, 0, 0, 0, 0,
            0, 0, 0, 1, 1, 6, 0, 0, 0, 0, 0, 0, 0, 0, 1,  1, 7, 0, 0, 0, 0, 0, 0, 0, 0,
            1, 1, 8, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 9, -2, 0, 0, 0, 0, 0, 0, 0, 0, 2, 9},
      n, 31);
  Dense ob = base;
  std::vector<double> owr(n), owi(n);
  ASSERT_EQ(geneigtest::lapack::geev('N', n, ob.data(), n, owr.data(), owi.data(), nullptr, 1), 0);
  for (double s : {1e-40, 1e-150, 1e-300, 1e150, 1e300}) {
    SCOPED_TRACE(s);
    Dense a = base;
    for (double& x : a) x *= s;
    Result r = run('V', n, a);
    ASSERT_EQ(r.status, 0);
    std::vector<double> wr = r.wr, wi = r.wi;
    for (int k = 0; k < n; ++k) {
      wr[k] /= s;
      wi[k] /= s;
    }
    EXPECT_LE(geneigtest::eigenvalue_distance(n, wr.data(), wi.data(), owr.data(), owi.data(),
                                              geneigtest::max_abs(n, base.data(), n)),
              1e-12);
    EXPECT_LE(geneigtest::eigen_residual(n, base.data(), n, wr.data(), wi.data(), r.vr.data(), n),
              20.0);
    expect_normalised(n, r.vr, r.wi);
  }
}

// Matrices of tiny norm, where absolute floors (pivots of the eigenvector
// solve at 1.23e-32, reflectors and deflation at 5e-293) would act on the
// unscaled entries: the vector of 3e-40 of 1e-40 (1 1 1; 0 2 1; 0 0 3) is
// (1, 1, 1)/sqrt(3), and the eigenvalues of 1e-300 (1 2 3; 4 5 6; 7 8 10)
// are 1e-300 times those of the unit matrix, not its diagonal.
TEST(GeneigDriver, TinyNormKeepsVectorsAndValues) {
  {
    const Dense t = {1e-40, 0, 0, 1e-40, 2e-40, 0, 1e-40, 1e-40, 3e-40};
    Result r = run('V', 3, t);
    ASSERT_EQ(r.status, 0);
    int k = 0;
    while (k < 3 && r.wr[k] != 3e-40) ++k;
    ASSERT_LT(k, 3);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(std::fabs(r.vr[i + 3 * k]), 1 / std::sqrt(3.0), 1e-15);
  }
  {
    const Dense unit = {1, 4, 7, 2, 5, 8, 3, 6, 10};
    Dense tiny = unit;
    for (double& x : tiny) x *= 1e-300;
    Dense oa = unit;
    std::vector<double> owr(3), owi(3);
    ASSERT_EQ(geneigtest::lapack::geev('N', 3, oa.data(), 3, owr.data(), owi.data(), nullptr, 1),
              0);
    Result r = run('N', 3, tiny);
    ASSERT_EQ(r.status, 0);
    for (int k = 0; k < 3; ++k) {
      r.wr[k] /= 1e-300;
      r.wi[k] /= 1e-300;
    }
    EXPECT_LE(
        geneigtest::eigenvalue_distance(3, r.wr.data(), r.wi.data(), owr.data(), owi.data(), 10.0),
        1e-13);
  }
}

// Balancing can leave a matrix far smaller than its largest entry: a few
// entries of 1e150 to 1e300 among O(1) ones are spread over their rows and
// columns, and a similarity by powers of two up to 2^60 is undone.  The
// eigenvectors of every pair are then accurate on the balanced matrix (the
// residual on it is small, for both Schur routines), and the eigenvalues of
// both jobs agree with dgeev's relative to the largest of them.
TEST(GeneigDriver, BalancingThatShrinksTheMatrixKeepsVectorsAccurate) {
  using geneigtest::entries_among_unit;
  using geneigtest::power_of_two_similarity;
  const Case shapes[] = {
      {"1e247 entries, 30", 30, [] { return entries_among_unit(30, 1e247, 2, 82); }, 0.0, true},
      {"1e247 entries, 160", 160, [] { return entries_among_unit(160, 1e247, 1, 83); }, 0.0, true},
      {"1e300 entries, 20", 20, [] { return entries_among_unit(20, 1e300, 3, 85); }, 0.0, true},
      {"1e150 entries, 45", 45, [] { return entries_among_unit(45, 1e150, 2, 85); }, 0.0, true},
      {"2^60 similarity, 50", 50, [] { return power_of_two_similarity(50, 60, 85); }, 0.0, true},
      {"2^60 similarity, 136", 136, [] { return power_of_two_similarity(136, 60, 86); }, 0.0, true},
  };
  for (const Case& c : shapes) expect_matches_dgeev(c);
}

// A leading dimension above n gives the same results bit for bit and
// leaves the padding rows alone.
TEST(GeneigDriver, LeadingDimensionAboveOrder) {
  const int n = 23, lda = n + 5;
  const Dense input = geneigtest::random_dense(n, 60);
  for (char job : {'N', 'V'}) {
    Result ref = run(job, n, input);
    ASSERT_EQ(ref.status, 0);
    Dense a(static_cast<size_t>(lda) * n, kGuard);
    for (int j = 0; j < n; ++j)
      for (int i = 0; i < n; ++i)
        a[i + static_cast<size_t>(j) * lda] = input[i + static_cast<size_t>(j) * n];
    std::vector<double> wr(n), wi(n), vr(static_cast<size_t>(n) * n),
        work(static_cast<size_t>(rs::geneig_driver_work(job, n)));
    ASSERT_EQ(
        rs::geneig_driver(job, n, a.data(), lda, wr.data(), wi.data(), vr.data(), work.data()), 0);
    EXPECT_EQ(wr, ref.wr);
    EXPECT_EQ(wi, ref.wi);
    if (job == 'V') {
      EXPECT_EQ(vr, ref.vr);
    }
    for (int j = 0; j < n; ++j)
      for (int i = n; i < lda; ++i)
        EXPECT_TRUE(same_bits(a[i + static_cast<size_t>(j) * lda], kGuard));
  }
}

// NaN or infinity anywhere: status 10 at once, nothing written.
TEST(GeneigDriver, NonFiniteInputFailsAtOnce) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  for (int n : {1, 3, 60}) {
    for (double bad : {nan, inf, -inf}) {
      for (size_t pos :
           {size_t{0}, static_cast<size_t>(n) * n / 2, static_cast<size_t>(n) * n - 1}) {
        Dense a = geneigtest::random_dense(n, 40 + n);
        a[pos] = bad;
        for (char job : {'N', 'V'}) {
          Result r = run(job, n, a);
          EXPECT_EQ(r.status, rs::kStatusNonFiniteInput);
          for (size_t k = 0; k < a.size(); ++k) ASSERT_TRUE(same_bits(r.a[k], a[k]));
          for (double x : r.wr) EXPECT_TRUE(same_bits(x, kGuard));
          for (double x : r.vr) EXPECT_TRUE(same_bits(x, kGuard));
        }
      }
    }
  }
}

// Below the crossovers the double-shift QR runs, from them on the
// multishift QR: both converge on either side.
TEST(GeneigDriver, MultishiftCrossovers) {
  struct Row {
    char job;
    int n;
    int32_t status;
  };
  const Row rows[] = {
      {'N', rs::kGeneigMultishiftFromValues - 1, rs::kStatusOk},
      {'N', rs::kGeneigMultishiftFromValues, rs::kStatusOk},
      {'V', rs::kGeneigMultishiftFromVectors - 1, rs::kStatusOk},
      {'V', rs::kGeneigMultishiftFromVectors, rs::kStatusOk},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message() << row.job << " " << row.n);
    Result r = run(row.job, row.n, geneigtest::random_dense(row.n, 50));
    EXPECT_EQ(r.status, row.status);
  }
  const int n = rs::kGeneigMultishiftFromValues + 10;
  Result r = run('V', n, geneigtest::kahan(n, 1.3));
  EXPECT_EQ(r.status, rs::kStatusOk);
}

// The driver's workspace holds every stage's at every order, on both sides
// of the panel, multishift and vector-block sizes: a tuning change that
// outgrows it fails here.
TEST(GeneigDriver, WorkspaceCoversEveryStage) {
  std::vector<int32_t> orders;
  for (int32_t n = 1; n <= 700; ++n) orders.push_back(n);
  for (int32_t n : {1000, 2000, 5000, 16383}) orders.push_back(n);
  for (int32_t n : orders) {
    SCOPED_TRACE(testing::Message() << "n " << n);
    const int64_t n64 = n;
    for (char job : {'N', 'V'}) {
      const int64_t work = rs::geneig_driver_work(job, n);
      EXPECT_GE(work, 2 * n64 + rs::geneig_hessenberg_reduce_work(n, 0, n));
      EXPECT_GE(work, n64 + rs::geneig_schur_multishift_work(n));
      if (job == 'V') {
        EXPECT_GE(work, n64 + rs::geneig_right_vectors_work(n, 1));
        EXPECT_GE(work, 2 * n64 + rs::qr_generate_q_work(n, n));
      }
    }
    // The multishift QR's own bound holds its deflation window, its shift
    // subproblem and the sweep's reflectors.
    if (n > rs::kGeneigMultishiftMinOrder) {
      const rs::GeneigMultishiftParams p = rs::geneig_multishift_params(n, n);
      const int64_t own = rs::geneig_schur_multishift_work(n);
      EXPECT_GE(own, rs::geneig_deflation_window_work(p.nwmax));
      EXPECT_GE(own, 3 * static_cast<int64_t>(p.nsmax) / 2);
      if (p.nsmax > rs::kGeneigMultishiftMinOrder) {
        EXPECT_GE(own, rs::geneig_schur_multishift_work(p.nsmax));
      }
    }
  }
}

}  // namespace
