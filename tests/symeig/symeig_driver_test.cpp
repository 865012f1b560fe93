// Symmetric eigen driver: every route (order 1, implicit QL/QR up to 25,
// divide and conquer above, one- and two-stage values), the scaling edges,
// the zero-matrix shortcut, NaN input, the unread triangle, with guard
// zones on A, w and the workspace sized exactly by the driver's formula.
#include "symeig/symeig_driver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include "common/blas.h"
#include "common/constants.h"
#include "common/status.h"
#include "support/lapack_reduction_oracle.h"
#include "support/matrices.h"
#include "symeig/symeig_tuning.h"

namespace {

using rstest::Mat;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kGuard = rs::from_bits(0x7FF8DEADBEEF0002ull);

using rstest::same_bits;

// Everything one driver call touches, with guard zones: A with two guard
// rows, w and both workspaces with guard tails.
struct Problem {
  int32_t n;
  char jobz;
  Mat a;
  std::vector<double> w, work;
  std::vector<int32_t> iwork;
  static constexpr int kTail = 16;

  Problem(char job, const Mat& lower, double upper_fill)
      : n(lower.n), jobz(job), a(lower.n, lower.n, lower.n + 2, kGuard) {
    for (int32_t j = 0; j < n; ++j)
      for (int32_t i = 0; i < n; ++i) a(i, j) = i >= j ? lower(i, j) : upper_fill;
    w.assign(static_cast<size_t>(n + kTail), kGuard);
    work.assign(static_cast<size_t>(rs::symeig_driver_work(job, n) + kTail), kGuard);
    iwork.assign(static_cast<size_t>(job == 'V' ? 5 * n + 3 + kTail : kTail), -77);
  }
  int32_t run() {
    return rs::symeig_driver(jobz, n, a.data(), a.ld, w.data(), work.data(), iwork.data());
  }
  bool guards_intact() const {
    for (int32_t j = 0; j < n; ++j)
      for (int32_t i = n; i < a.ld; ++i)
        if (!same_bits(a(i, j), kGuard)) return false;
    for (size_t k = static_cast<size_t>(n); k < w.size(); ++k)
      if (!same_bits(w[k], kGuard)) return false;
    for (size_t k = work.size() - kTail; k < work.size(); ++k)
      if (!same_bits(work[k], kGuard)) return false;
    for (size_t k = iwork.size() - kTail; k < iwork.size(); ++k)
      if (iwork[k] != -77) return false;
    return true;
  }
  // The eigenvectors as an n by n matrix with leading dimension a.ld.
  const double* vectors() const { return a.data(); }
};

Mat random_symmetric(int32_t n, uint64_t seed) {
  Mat r = rstest::random_matrix(n, n, seed);
  for (int32_t j = 0; j < n; ++j)
    for (int32_t i = 0; i < j; ++i) r(i, j) = r(j, i);
  return r;
}

std::vector<double> reference_values(const Mat& full) {
  Mat c = full;
  std::vector<double> w(static_cast<size_t>(full.n));
  EXPECT_EQ(rstest::oracle_dsyevd('N', full.n, c.data(), c.ld, w.data()), 0);
  return w;
}

void expect_values(const std::vector<double>& got, const std::vector<double>& want, double scale,
                   int32_t n) {
  for (int32_t i = 0; i < n; ++i)
    EXPECT_NEAR(got[i], want[i], 16 * n * rstest::kEps * scale) << "value " << i;
  for (int32_t i = 0; i + 1 < n; ++i) EXPECT_LE(got[i], got[i + 1]) << "ascending at " << i;
}

void expect_vectors(const Problem& p, const Mat& full) {
  // Vectors with leading dimension a.ld: copy to a tight array.
  const int32_t n = p.n;
  std::vector<double> v(static_cast<size_t>(n) * n);
  for (int32_t j = 0; j < n; ++j)
    for (int32_t i = 0; i < n; ++i) v[i + static_cast<size_t>(j) * n] = p.a(i, j);
  EXPECT_LE(rstest::eigen_residual(n, full.data(), v.data(), n, p.w.data()), 10.0);
  EXPECT_LE(rstest::eigen_orthogonality(n, v.data(), n), 10.0);
}

// ---------------------------------------------------------------------------

TEST(SymeigDriver, OrderOneKeepsTheEntry) {
  for (char jobz : {'N', 'V'}) {
    for (double x : {2.5, 1e-300, -1e300, 0.0}) {
      Mat one(1, 1);
      one(0, 0) = x;
      Problem p(jobz, one, 0.0);
      ASSERT_EQ(p.run(), 0);
      EXPECT_TRUE(same_bits(p.w[0], x));
      EXPECT_EQ(p.a(0, 0), jobz == 'V' ? 1.0 : x);
      EXPECT_TRUE(p.guards_intact());
    }
  }
}

TEST(SymeigDriver, EmptyAndNegativeOrdersWriteNothing) {
  double a = kGuard, w = kGuard, work = kGuard;
  int32_t iwork = -77;
  for (int32_t n : {0, -1, -5}) {
    EXPECT_EQ(rs::symeig_driver('V', n, &a, 1, &w, &work, &iwork), 0);
    EXPECT_EQ(rs::symeig_driver('N', n, &a, 1, &w, &work, &iwork), 0);
  }
  EXPECT_TRUE(same_bits(a, kGuard) && same_bits(w, kGuard) && same_bits(work, kGuard));
  EXPECT_EQ(iwork, -77);
}

TEST(SymeigDriver, HandMadeTwoByTwo) {
  Mat m(2, 2);
  m(0, 0) = 2;
  m(1, 0) = 1;
  m(1, 1) = 2;
  Problem p('V', m, kNaN);
  ASSERT_EQ(p.run(), 0);
  EXPECT_NEAR(p.w[0], 1.0, 1e-15);
  EXPECT_NEAR(p.w[1], 3.0, 1e-15);
  const double r = std::sqrt(0.5);
  EXPECT_NEAR(std::fabs(p.a(0, 0)), r, 1e-15);
  EXPECT_NEAR(p.a(1, 0), -p.a(0, 0), 1e-15);  // (1, -1)/sqrt(2) for 1
  EXPECT_NEAR(std::fabs(p.a(0, 1)), r, 1e-15);
  EXPECT_NEAR(p.a(1, 1), p.a(0, 1), 1e-15);  // (1, 1)/sqrt(2) for 3
  EXPECT_TRUE(p.guards_intact());
}

// Values and vectors across the routes: implicit QL/QR (n <= 25), divide
// and conquer (26 and above, with one reduction panel from 33 on and a
// blocked back-transformation from 65 on), one-stage values.  The strictly
// upper triangle holds NaN and must not matter.
TEST(SymeigDriver, RoutesAgainstDsyevd) {
  for (int32_t n : {2, 3, 25, 26, 40, 100, 257}) {
    Mat full = random_symmetric(n, 1000 + n);
    std::vector<double> ref = reference_values(full);
    for (char jobz : {'N', 'V'}) {
      SCOPED_TRACE(testing::Message() << "n " << n << " jobz " << jobz);
      Problem p(jobz, full, kNaN);
      ASSERT_EQ(p.run(), 0);
      EXPECT_TRUE(p.guards_intact());
      expect_values(p.w, ref, rstest::max_abs(full), n);
      if (jobz == 'V') expect_vectors(p, full);
    }
  }
}

// Clustered and graded spectra through both vector routes.
TEST(SymeigDriver, ClusteredAndGradedSpectra) {
  for (int32_t n : {20, 90}) {
    Mat graded = rstest::graded_spd(n, 1e12, 77 + n);
    // Eigenvalues 1 + k 1e-13 (clusters) by the same construction on a
    // tiny condition number.
    Mat clustered = rstest::graded_spd(n, 1.0 + 1e-11, 91 + n);
    for (const Mat* m : {&graded, &clustered}) {
      SCOPED_TRACE(testing::Message() << "n " << n << (m == &graded ? " graded" : " clustered"));
      std::vector<double> ref = reference_values(*m);
      Problem p('V', *m, kNaN);
      ASSERT_EQ(p.run(), 0);
      expect_values(p.w, ref, rstest::max_abs(*m), n);
      expect_vectors(p, *m);
    }
  }
}

// Scaling edges.  The base matrix has largest magnitude exactly 1, so the
// scaled copies have largest magnitude exactly the target.  Just below rmin
// and just above rmax the lower triangle is scaled (the one-stage values
// route leaves the scaled d(0) = sigma A(0,0) on A's diagonal); at rmin and
// rmax themselves it is not.  The eigenvalues are right in every case.
TEST(SymeigDriver, ScalingEdges) {
  const double rmin = rs::kUnitRoundoff, rmax = rs::kSymeigScaleMax;
  struct Edge {
    double target;
    bool scaled;
  };
  const Edge edges[] = {{std::nextafter(rmin, 0.0), true},      {rmin, false},  {rmax, false},
                        {std::nextafter(rmax, INFINITY), true}, {1e-300, true}, {1e300, true}};
  for (int32_t n : {12, 40}) {
    Mat base = random_symmetric(n, 555 + n);
    base(3, 1) = base(1, 3) = -1.0;
    std::vector<double> ref = reference_values(base);
    for (const Edge& edge : edges) {
      SCOPED_TRACE(testing::Message() << "n " << n << " target " << edge.target);
      Mat m = base;
      for (double& x : m.a) x *= edge.target;
      ASSERT_EQ(rstest::max_abs(m), edge.target);
      Problem pv('N', m, kNaN);
      ASSERT_EQ(pv.run(), 0);
      EXPECT_EQ(pv.a(0, 0) != m(0, 0), edge.scaled);
      std::vector<double> got(pv.w.begin(), pv.w.begin() + n);
      for (double& x : got) x /= edge.target;
      expect_values(got, ref, 1.0, n);

      Problem pz('V', m, kNaN);
      ASSERT_EQ(pz.run(), 0);
      std::vector<double> gotv(pz.w.begin(), pz.w.begin() + n);
      for (double& x : gotv) x /= edge.target;
      expect_values(gotv, ref, 1.0, n);
      // The vectors are those of the base matrix.
      Problem unit = pz;
      for (int32_t i = 0; i < n; ++i) unit.w[i] = gotv[i];
      expect_vectors(unit, base);
    }
  }
}

// A symmetric n by n matrix of O(1) entries (about half of them zero) with
// `pairs` symmetric pairs of off-diagonal entries huge(frac) at places drawn
// from gen; the entries, each pair's place and its value are drawn in turn.
template <typename Huge>
Mat huge_pair_matrix(int32_t n, int32_t pairs, std::mt19937_64& gen, Huge huge) {
  std::uniform_real_distribution<double> unit(-1.0, 1.0), frac(0.0, 1.0);
  Mat m(n, n);
  for (int32_t j = 0; j < n; ++j)
    for (int32_t i = j; i < n; ++i) m(i, j) = m(j, i) = frac(gen) < 0.5 ? 0.0 : unit(gen);
  for (int32_t p = 0; p < pairs; ++p) {
    const int32_t i = static_cast<int32_t>(gen() % n);
    int32_t j = static_cast<int32_t>(gen() % (n - 1));
    if (j >= i) ++j;
    m(i, j) = m(j, i) = huge(frac);
  }
  return m;
}

// Symmetric matrices of O(1) entries (about half of them zero) holding one
// or two symmetric pairs of off-diagonal entries between 1e150 and 1e308,
// seeded, two per order n = 2..25 (the implicit QL/QR route).  After the
// driver's scaling the tridiagonal matrix has a norm near 2^512 and
// couplings smaller by up to 1e300; such blocks used to give non-orthogonal
// vectors, bad residuals or status 10.
std::vector<Mat> huge_pair_table() {
  std::vector<Mat> table;
  std::mt19937_64 gen(2025);
  auto huge = [&gen](std::uniform_real_distribution<double>& frac) {
    return std::pow(10.0, 150.0 + 158.0 * frac(gen)) * (gen() % 2 ? 1.0 : -1.0);
  };
  for (int32_t n = 2; n <= 25; ++n) {
    for (int32_t pairs = 1; pairs <= 2; ++pairs)
      table.push_back(huge_pair_matrix(n, pairs, gen, huge));
  }
  return table;
}

// Order 4: O(1) entries (about half of them zero) and one symmetric pair of
// +-1e160, seeded.  The driver scales the pair to its upper bound, leaving
// the other entries 1e160 times smaller; on such tridiagonals the squared
// cosines of the root-free sweep underflow, and about a third of these
// matrices had eigenvalues off by parts in 1e4.
std::vector<Mat> huge_pair_order4_table() {
  std::vector<Mat> table;
  std::mt19937_64 gen(160);
  auto huge = [&gen](std::uniform_real_distribution<double>&) {
    return gen() % 2 ? 1e160 : -1e160;
  };
  for (int32_t c = 0; c < 40; ++c) table.push_back(huge_pair_matrix(4, 1, gen, huge));
  return table;
}

// The three 4 by 4 cases first found (symmetric, so row- and column-major
// agree).
std::vector<Mat> huge_pair_examples() {
  const double cases[3][16] = {{-0.4, 0, 1e237, 0, 0, 0, 0, 2, 1e237, 0, 0, -0.2, 0, 2, -0.2, 0},
                               {0, 1e233, 0, 0, 1e233, 0, -0.4, 0, 0, -0.4, -2, 0.4, 0, 0, 0.4, 0},
                               {0, 1e300, 0, 0, 1e300, 0, 0, -0.9, 0, 0, 0, -1, 0, -0.9, -1, 0}};
  std::vector<Mat> out;
  for (const auto& c : cases) {
    Mat m(4, 4);
    for (int32_t k = 0; k < 16; ++k) m.a[static_cast<size_t>(k)] = c[k];
    out.push_back(m);
  }
  return out;
}

// Runs fn(c, full, unit, ref) for each case of the three tables on which dsyevd
// with vectors converges (it fails on a few of this shape; those are left
// out, and most are kept): unit is the matrix brought to unit scale, ref its
// eigenvalues ascending.
template <typename Fn>
void for_each_huge_pair_case(Fn fn) {
  std::vector<Mat> cases = huge_pair_examples();
  for (const Mat& m : huge_pair_table()) cases.push_back(m);
  for (const Mat& m : huge_pair_order4_table()) cases.push_back(m);
  size_t checked = 0;
  for (size_t c = 0; c < cases.size(); ++c) {
    const Mat& full = cases[c];
    const int32_t n = full.n;
    SCOPED_TRACE(testing::Message() << "case " << c << " n " << n);
    const double scale = rstest::max_abs(full);
    Mat ref_vectors = full;
    std::vector<double> ref(static_cast<size_t>(n));
    if (rstest::oracle_dsyevd('V', n, ref_vectors.data(), ref_vectors.ld, ref.data()) != 0) {
      ASSERT_GE(c, 3u) << "the oracle converges on the first examples";
      continue;
    }
    ++checked;
    Mat unit = full;
    for (double& x : unit.a) x /= scale;
    for (double& x : ref) x /= scale;
    fn(full, unit, ref, scale);
  }
  EXPECT_GE(checked, cases.size() * 9 / 10);
}

// With vectors, against dsyevd: values to 16 n eps max|A|, residual and
// orthogonality measured on the matrix brought to unit scale.  Values only
// succeeds on the same matrices.
TEST(SymeigDriver, HugePairsAmongUnitEntriesMatchDsyevd) {
  for_each_huge_pair_case(
      [](const Mat& full, const Mat& unit, const std::vector<double>& ref, double scale) {
        const int32_t n = full.n;
        Problem p('V', full, kNaN);
        ASSERT_EQ(p.run(), 0);
        EXPECT_TRUE(p.guards_intact());
        for (int32_t i = 0; i < n; ++i) p.w[i] /= scale;
        std::vector<double> got(p.w.begin(), p.w.begin() + n);
        expect_values(got, ref, 1.0, n);
        expect_vectors(p, unit);

        Problem pv('N', full, kNaN);
        ASSERT_EQ(pv.run(), 0);
        EXPECT_TRUE(pv.guards_intact());
      });
}

// Values only (the root-free route) on the same tables, against dsyevd's
// values with vectors, to the same 16 n eps max|A|.
TEST(SymeigDriver, HugePairsValuesOnlyMatchDsyevd) {
  for_each_huge_pair_case(
      [](const Mat& full, const Mat&, const std::vector<double>& ref, double scale) {
        const int32_t n = full.n;
        Problem p('N', full, kNaN);
        ASSERT_EQ(p.run(), 0);
        for (int32_t i = 0; i < n; ++i) p.w[i] /= scale;
        std::vector<double> got(p.w.begin(), p.w.begin() + n);
        expect_values(got, ref, 1.0, n);
      });
}

// The zero shortcut writes the full identity, whatever the unread triangle
// held; values only leaves that triangle alone.
TEST(SymeigDriver, ZeroMatrixGivesZerosAndTheFullIdentity) {
  for (int32_t n : {4, 30}) {
    Mat zero(n, n);
    Problem pv('V', zero, 7.0);
    ASSERT_EQ(pv.run(), 0);
    for (int32_t j = 0; j < n; ++j) {
      EXPECT_EQ(pv.w[j], 0.0);
      for (int32_t i = 0; i < n; ++i) ASSERT_EQ(pv.a(i, j), i == j ? 1.0 : 0.0) << i << "," << j;
    }
    EXPECT_TRUE(pv.guards_intact());
    Problem pn('N', zero, 7.0);
    ASSERT_EQ(pn.run(), 0);
    for (int32_t j = 0; j < n; ++j) {
      EXPECT_EQ(pn.w[j], 0.0);
      for (int32_t i = 0; i < j; ++i) ASSERT_EQ(pn.a(i, j), 7.0);
    }
  }
}

// A NaN in the read triangle never yields success with made-up results: the
// call either fails or shows the NaN in its values.  (A NaN norm must not
// take the zero shortcut, which would report zeros and identity vectors.)
TEST(SymeigDriver, NaNInputNeverReportsMadeUpSuccess) {
  for (int32_t n : {5, 30}) {
    Mat zero_nan(n, n);
    zero_nan(n - 1, 1) = kNaN;  // otherwise zero: the old shortcut case
    Mat diag_nan(n, n);
    for (int32_t i = 0; i < n; ++i) diag_nan(i, i) = 1.0 + i;
    diag_nan(2, 2) = kNaN;
    Mat rand_nan = random_symmetric(n, 4242);
    rand_nan(n - 1, 0) = kNaN;
    for (const Mat* m : {&zero_nan, &diag_nan, &rand_nan}) {
      for (char jobz : {'N', 'V'}) {
        SCOPED_TRACE(testing::Message() << "n " << n << " jobz " << jobz << " case "
                                        << (m == &zero_nan   ? 0
                                            : m == &diag_nan ? 1
                                                             : 2));
        Problem p(jobz, *m, 0.0);
        const int32_t status = p.run();
        EXPECT_TRUE(status == 0 || status == rs::kStatusNoConvergence);
        bool any_nan = false;
        for (int32_t i = 0; i < n; ++i) any_nan |= std::isnan(p.w[i]);
        EXPECT_TRUE(status != 0 || any_nan) << "status 0 with NaN-free values";
        EXPECT_TRUE(p.guards_intact());
      }
    }
  }
}

// The strictly upper triangle is never read: zeros, random garbage and NaN
// there give bit-identical results.
TEST(SymeigDriver, UnreadTriangleChangesNothing) {
  for (int32_t n : {10, 45}) {
    Mat full = random_symmetric(n, 99 + n);
    for (char jobz : {'N', 'V'}) {
      SCOPED_TRACE(testing::Message() << "n " << n << " jobz " << jobz);
      Problem clean(jobz, full, 0.0);
      ASSERT_EQ(clean.run(), 0);
      for (double fill : {kNaN, 3.5e200, -1.0}) {
        Problem dirty(jobz, full, fill);
        ASSERT_EQ(dirty.run(), 0);
        for (int32_t i = 0; i < n; ++i) ASSERT_TRUE(same_bits(dirty.w[i], clean.w[i])) << i;
        if (jobz == 'V') {
          for (size_t k = 0; k < clean.a.a.size(); ++k)
            ASSERT_TRUE(same_bits(dirty.a.a[k], clean.a.a[k])) << k;
        } else {
          for (int32_t j = 0; j < n; ++j)
            for (int32_t i = 0; i < j; ++i) ASSERT_TRUE(same_bits(dirty.a(i, j), fill));
        }
      }
    }
  }
}

// Any letter other than 'N' and 'V' computes values only, by the one-stage
// route: the same bits as 'N' below the two-stage crossover.
TEST(SymeigDriver, OtherLetterMeansValuesOnly) {
  const int32_t n = 50;
  Mat full = random_symmetric(n, 3);
  Problem pn('N', full, kNaN), px('x', full, kNaN);
  ASSERT_EQ(pn.run(), 0);
  ASSERT_EQ(px.run(), 0);
  for (int32_t i = 0; i < n; ++i) EXPECT_TRUE(same_bits(px.w[i], pn.w[i]));
  for (int32_t j = 0; j < n; ++j)
    for (int32_t i = 0; i < j; ++i) EXPECT_TRUE(std::isnan(px.a(i, j)));
}

#if !defined(__SANITIZE_ADDRESS__)
// A dense symmetric matrix with known eigenvalues: Q diag(lambda) Q' with Q
// a product of four random reflectors (built in O(n^2), so the large cases
// need no oracle run).
Mat known_spectrum(int32_t n, uint64_t seed, std::vector<double>* lambda) {
  Mat a(n, n);
  lambda->resize(static_cast<size_t>(n));
  for (int32_t i = 0; i < n; ++i) a(i, i) = (*lambda)[i] = std::cos(0.37 * i) * (1.0 + i % 7);
  std::vector<double> y(static_cast<size_t>(n));
  for (int r = 0; r < 4; ++r) {
    Mat v = rstest::random_matrix(n, 1, seed + r);
    double vv = 0;
    for (int32_t i = 0; i < n; ++i) vv += v(i, 0) * v(i, 0);
    const double tau = 2.0 / vv;
    // A := H A H with H = I - tau v v': y = tau A v, y -= (tau/2)(y'v) v,
    // A -= v y' + y v'
    rs::blas::dsymv('L', n, tau, a.data(), n, v.data(), 1, 0.0, y.data(), 1);
    const double alpha = -0.5 * tau * rs::blas::ddot(n, y.data(), 1, v.data(), 1);
    rs::blas::daxpy(n, alpha, v.data(), 1, y.data(), 1);
    rs::blas::dsyr2('L', n, -1.0, v.data(), 1, y.data(), 1, a.data(), n);
  }
  std::sort(lambda->begin(), lambda->end());
  return a;
}

// Values only just above the two-stage crossover (2001, kd = 32) and at the
// first kd = 48 order (2400).  The first stage never touches A(1, 0), which
// lies above the first panel's block, while the one-stage route would
// overwrite it with e(0).  The guards behind the exact workspace
// n + n(3kd+1) bound the band width from above; at 2400 the workspace
// beyond what kd = 32 would use is touched, so the band is wider.
TEST(SymeigDriver, TwoStageCrossovers) {
  for (int32_t n : {2001, 2400}) {
    SCOPED_TRACE(n);
    std::vector<double> lambda;
    Mat lower = known_spectrum(n, 2024 + n, &lambda);
    Problem p('N', lower, kNaN);
    ASSERT_EQ(p.run(), 0);
    EXPECT_TRUE(p.guards_intact());
    EXPECT_EQ(p.a(1, 0), lower(1, 0));
    const size_t kd32_extent = static_cast<size_t>(n) * (1 + 3 * 32 + 1);
    bool beyond = false;
    for (size_t k = kd32_extent; k < p.work.size() - Problem::kTail; ++k)
      beyond |= !same_bits(p.work[k], kGuard);
    EXPECT_EQ(beyond, n >= 2400);
    expect_values(p.w, lambda, 7.0, n);
  }
}
#endif

}  // namespace
