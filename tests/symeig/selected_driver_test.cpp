// Selected eigenpair driver: ranges 'A', 'V', 'I' against dsyevx, range 'L'
// (the k of largest magnitude) against the full spectrum and on the hand
// cases, multiple eigenvalues and the second index call inside guard zones,
// large and small scales, the zero matrix, order 1, with every array
// between guards and the workspace sized exactly by the driver's formula.
#include "symeig/selected_driver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "common/blas.h"
#include "common/constants.h"
#include "common/status.h"
#include "support/lapack_selected_oracle.h"
#include "support/matrices.h"
#include "symeig/symeig_tuning.h"

namespace {

using rstest::Mat;

const double kGuard = rs::from_bits(0x7FF8DEADBEEF0003ull);
using rstest::same_bits;
constexpr int32_t kIntGuard = -0x3c3c3c3;
constexpr double kEps = rstest::kEps;

// Integers: max(4n, 2n + 6), plus n for range 'L' when it makes a second
// bisection call.
int64_t selected_iwork(char range, int32_t n, int32_t iu) {
  const int64_t n64 = n;
  const int64_t base = 2 * n64 + std::max<int64_t>(2 * n64, 6);
  return range == 'L' && iu <= (n - 1) / 2 ? base + n64 : base;
}

// Everything one call touches, between guards: A with two guard rows, w of n
// entries, Z of n columns with one guard row (columns from m on must stay
// untouched), work and iwork of exactly the formula's size.
struct Call {
  char jobz, range;
  int32_t n, il, iu;
  double vl, vu;
  Mat a, z;
  std::vector<double> w, work;
  std::vector<int32_t> iwork;
  int32_t m = -99, status = -99;
  static constexpr int kTail = 8;

  Call(char job, char rng, const Mat& full, double lo, double hi, int32_t i_l, int32_t i_u)
      : jobz(job),
        range(rng),
        n(full.n),
        il(i_l),
        iu(i_u),
        vl(lo),
        vu(hi),
        a(full.n, full.n, full.n + 2, kGuard),
        z(full.n, full.n, full.n + 1, kGuard) {
    for (int32_t j = 0; j < n; ++j)
      for (int32_t i = 0; i < n; ++i) a(i, j) = i >= j ? full(i, j) : 123.0;
    w.assign(static_cast<size_t>(n + kTail), kGuard);
    work.assign(static_cast<size_t>(rs::symeig_selected_driver_work(job, n, n) + kTail), kGuard);
    iwork.assign(static_cast<size_t>(selected_iwork(rng, n, i_u) + kTail), kIntGuard);
  }
  int32_t go() {
    status = rs::symeig_selected_driver(jobz, range, n, a.data(), a.ld, vl, vu, il, iu, &m,
                                        w.data(), z.data(), z.ld, work.data(), iwork.data());
    return status;
  }
  bool guards_intact() const {
    for (int32_t j = 0; j < n; ++j) {
      for (int32_t i = n; i < a.ld; ++i)
        if (!same_bits(a(i, j), kGuard)) return false;
      for (int32_t i = 0; i < j; ++i)
        if (a(i, j) != 123.0) return false;  // the strictly upper triangle
      if (!same_bits(z(n, j), kGuard)) return false;
    }
    const int32_t mm = std::clamp(m, 0, n);
    if (jobz != 'V') {
      for (double v : z.a)
        if (!same_bits(v, kGuard)) return false;
    } else {
      for (int32_t j = mm; j < n; ++j)
        for (int32_t i = 0; i < n; ++i)
          if (!same_bits(z(i, j), kGuard)) return false;
    }
    for (size_t k = static_cast<size_t>(n); k < w.size(); ++k)
      if (!same_bits(w[k], kGuard)) return false;
    for (size_t k = work.size() - kTail; k < work.size(); ++k)
      if (!same_bits(work[k], kGuard)) return false;
    for (size_t k = iwork.size() - kTail; k < iwork.size(); ++k)
      if (iwork[k] != kIntGuard) return false;
    return true;
  }
  std::vector<double> values() const { return {w.begin(), w.begin() + std::clamp(m, 0, n)}; }
};

Mat random_symmetric(int32_t n, uint64_t seed) {
  Mat r = rstest::random_matrix(n, n, seed);
  for (int32_t j = 0; j < n; ++j)
    for (int32_t i = 0; i < j; ++i) r(i, j) = r(j, i);
  return r;
}

// Q diag(ev) Q' with Q a product of three random reflectors (dense, so
// that the tridiagonal form does not split).
Mat with_eigenvalues(const std::vector<double>& ev, uint64_t seed) {
  const int32_t n = static_cast<int32_t>(ev.size());
  Mat a(n, n);
  for (int32_t i = 0; i < n; ++i) a(i, i) = ev[i];
  std::mt19937_64 gen(seed);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  for (int r = 0; r < 3; ++r) {
    std::vector<double> v(n);
    double vv = 0;
    for (auto& x : v) {
      x = u(gen);
      vv += x * x;
    }
    // A := H A H with H = I - 2 v v'/v'v
    Mat h(n, n);
    for (int32_t j = 0; j < n; ++j)
      for (int32_t i = 0; i < n; ++i) h(i, j) = (i == j ? 1.0 : 0.0) - 2.0 * v[i] * v[j] / vv;
    a = rstest::multiply(rstest::multiply(h, false, a, false), false, h, false);
  }
  for (int32_t j = 0; j < n; ++j)
    for (int32_t i = 0; i < j; ++i) a(i, j) = a(j, i) = 0.5 * (a(i, j) + a(j, i));
  return a;
}

// Blocks on the diagonal: the tridiagonal form splits.
Mat block_diagonal(const std::vector<Mat>& blocks) {
  int32_t n = 0;
  for (const Mat& b : blocks) n += b.n;
  Mat a(n, n);
  int32_t off = 0;
  for (const Mat& b : blocks) {
    for (int32_t j = 0; j < b.n; ++j)
      for (int32_t i = 0; i < b.n; ++i) a(off + i, off + j) = b(i, j);
    off += b.n;
  }
  return a;
}

Mat diagonal(const std::vector<double>& ev) {
  const int32_t n = static_cast<int32_t>(ev.size());
  Mat a(n, n);
  for (int32_t i = 0; i < n; ++i) a(i, i) = ev[i];
  return a;
}

Mat scaled(Mat a, double s) {
  for (double& v : a.a) v *= s;
  return a;
}

// All eigenvalues, ascending.
std::vector<double> spectrum(const Mat& full) {
  Mat c = full;
  const seltest::SyevxResult r =
      seltest::oracle_dsyevx('N', 'A', full.n, c.data(), c.ld, 0.0, 0.0, 1, full.n);
  EXPECT_EQ(r.info, 0);
  return {r.w.begin(), r.w.begin() + r.m};
}

// max_j ||A z_j - w_j z_j||_2 / (||A||_max n eps) in units of ||A||_max,
// and max |Z'Z - I| / (n eps), over the m columns of the run.
double residual(const Mat& full, const Call& r) {
  const int32_t n = full.n;
  const double an = rstest::max_abs(full);
  if (an == 0.0) return 0.0;
  double worst = 0.0;
  for (int32_t j = 0; j < r.m; ++j) {
    double sum = 0.0;
    for (int32_t i = 0; i < n; ++i) {
      double v = -(r.w[j] / an) * r.z(i, j);
      for (int32_t k = 0; k < n; ++k) v += (full(i, k) / an) * r.z(k, j);
      sum += v * v;
    }
    worst = std::max(worst, std::sqrt(sum) / (n * kEps));
  }
  return worst;
}

double orthogonality(const Call& r) {
  double worst = 0.0;
  for (int32_t a = 0; a < r.m; ++a)
    for (int32_t b = a; b < r.m; ++b) {
      const double dot = rs::blas::ddot(r.n, &r.z.a[static_cast<size_t>(a) * r.z.ld], 1,
                                        &r.z.a[static_cast<size_t>(b) * r.z.ld], 1);
      worst = std::max(worst, std::fabs(dot - (a == b ? 1.0 : 0.0)));
    }
  return worst / (r.n * kEps);
}

void expect_close(const std::vector<double>& got, const std::vector<double>& want, double scale,
                  const std::string& what) {
  ASSERT_EQ(got.size(), want.size()) << what;
  for (size_t i = 0; i < got.size(); ++i)
    EXPECT_NEAR(got[i], want[i], 8 * got.size() * kEps * scale) << what << " i=" << i;
}

struct Case {
  std::string name;
  Mat a;
  bool dense = false;  // a multiple eigenvalue spread by rounding
};

std::vector<Case> matrix_table() {
  return {
      {"random2", random_symmetric(2, 1)},
      {"random3", random_symmetric(3, 2)},
      {"random7", random_symmetric(7, 3)},
      {"random30", random_symmetric(30, 4)},
      {"random70", random_symmetric(70, 5)},  // blocked back-transformation (69 reflectors)
      {"spd_graded20", rstest::graded_spd(20, 1e10, 6)},
      {"multiple8", with_eigenvalues({-1, 2, 2, 2, 3, 3, 5, 7}, 7)},
      {"blocks", block_diagonal({random_symmetric(4, 8), diagonal({0.25}), random_symmetric(6, 9),
                                 random_symmetric(3, 10)})},
      {"diag_repeats", diagonal({2, -1, 2, 0.5, -1, 2, 3})},
  };
}

// Value bounds in the widest gaps of the spectrum's lower and upper halves.
std::pair<double, double> gap_bounds(const std::vector<double>& ev) {
  const int n = static_cast<int>(ev.size());
  auto widest = [&](int lo, int hi) {
    double best = -1, p = ev[lo] - 1.0;
    for (int i = lo; i + 1 < hi; ++i)
      if (ev[i + 1] - ev[i] > best) {
        best = ev[i + 1] - ev[i];
        p = 0.5 * (ev[i] + ev[i + 1]);
      }
    return p;
  };
  if (n < 3) return {ev[0] - 1.0, 0.5 * (ev[0] + ev[n - 1])};
  return {widest(0, n / 2 + 1), widest(n / 2, n)};
}

// Ranges 'A', 'V', 'I' against dsyevx, values and vectors.
TEST(SelectedDriver, RangesAgainstDsyevx) {
  double worst_res = 0, worst_orth = 0;
  for (const Case& c : matrix_table()) {
    const int32_t n = c.a.n;
    const std::vector<double> ev = spectrum(c.a);
    const auto [vl, vu] = gap_bounds(ev);
    struct Q {
      char range;
      double vl, vu;
      int32_t il, iu;
    };
    std::vector<Q> queries = {
        {'A', 0, 0, 1, n}, {'V', vl, vu, 1, 0}, {'I', 0, 0, 1, 1}, {'I', 0, 0, n, n}};
    if (n > 2) queries.push_back({'I', 0, 0, 2, n - 1});
    for (const Q& q : queries) {
      for (char jobz : {'N', 'V'}) {
        const std::string what =
            c.name + " " + q.range + std::to_string(q.il) + ":" + std::to_string(q.iu) + " " + jobz;
        Call r(jobz, q.range, c.a, q.vl, q.vu, q.il, q.iu);
        ASSERT_EQ(r.go(), 0) << what;
        ASSERT_TRUE(r.guards_intact()) << what;
        Mat cp = c.a;
        // dsyevx selects by value when asked by range 'V'; by index otherwise.
        const char lr = q.range == 'A' ? 'A' : q.range;
        const seltest::SyevxResult ref =
            seltest::oracle_dsyevx('N', lr, n, cp.data(), cp.ld, q.vl, q.vu, q.il, q.iu);
        ASSERT_EQ(ref.info, 0) << what;
        ASSERT_EQ(r.m, ref.m) << what;
        expect_close(r.values(), {ref.w.begin(), ref.w.begin() + ref.m}, rstest::max_abs(c.a) * n,
                     what);
        if (jobz == 'V') {
          const double res = residual(c.a, r), orth = orthogonality(r);
          EXPECT_LE(res, 4.0) << what;
          EXPECT_LE(orth, 4.0) << what;
          worst_res = std::max(worst_res, res);
          worst_orth = std::max(worst_orth, orth);
        }
      }
    }
  }
  RecordProperty("worst_residual_ratio", std::to_string(worst_res));
  RecordProperty("worst_orthogonality_ratio", std::to_string(worst_orth));
}

TEST(SelectedDriver, SingleIndexAndEmptyInterval) {
  const Mat a = random_symmetric(9, 21);
  const std::vector<double> ev = spectrum(a);
  Call one('V', 'I', a, 0, 0, 4, 4);
  ASSERT_EQ(one.go(), 0);
  ASSERT_EQ(one.m, 1);
  EXPECT_NEAR(one.w[0], ev[3], 16 * kEps * 9);
  EXPECT_LE(residual(a, one), 4.0);
  EXPECT_TRUE(one.guards_intact());

  const double gap = 0.5 * (ev[4] + ev[5]);
  for (char jobz : {'N', 'V'}) {
    Call none(jobz, 'V', a, gap, gap + 1e-9, 1, 0);
    ASSERT_EQ(none.go(), 0);
    EXPECT_EQ(none.m, 0);
    EXPECT_TRUE(none.guards_intact());  // Z untouched
  }
}

// The k of largest magnitude, with the selection by magnitude checked
// against the full spectrum.
std::vector<double> largest_by_magnitude(std::vector<double> ev, int32_t k) {
  std::stable_sort(ev.begin(), ev.end(),
                   [](double x, double y) { return std::fabs(x) > std::fabs(y); });
  ev.resize(std::min<size_t>(k, ev.size()));
  std::sort(ev.begin(), ev.end(), [](double x, double y) { return std::fabs(x) < std::fabs(y); });
  return ev;
}

bool ascending_by(const std::vector<double>& w, bool magnitude) {
  for (size_t i = 1; i < w.size(); ++i) {
    const double a = magnitude ? std::fabs(w[i - 1]) : w[i - 1];
    const double b = magnitude ? std::fabs(w[i]) : w[i];
    if (b < a) return false;
  }
  return true;
}

TEST(SelectedDriver, LargestMagnitudeAgainstTheSpectrum) {
  std::vector<Case> cases = matrix_table();
  cases.push_back({"mixed_sign_blocks",
                   block_diagonal({with_eigenvalues({-9, 1, 4}, 30),
                                   with_eigenvalues({-6, -0.5, 8, 2}, 31), diagonal({-7})})});
  for (const Case& c : cases) {
    const int32_t n = c.a.n;
    const std::vector<double> ev = spectrum(c.a);
    const double scale = rstest::max_abs(c.a) * n;
    for (int32_t k : {1, 2, (n - 1) / 2, (n - 1) / 2 + 1, n}) {
      if (k < 1) continue;
      const std::vector<double> want = largest_by_magnitude(ev, k);
      for (char jobz : {'N', 'V'}) {
        const std::string what = c.name + " k=" + std::to_string(k) + " " + jobz;
        Call r(jobz, 'L', c.a, 0, 0, 77, k);
        ASSERT_EQ(r.go(), 0) << what;
        ASSERT_TRUE(r.guards_intact()) << what;
        const bool all = k > (n - 1) / 2;
        ASSERT_EQ(r.m, all ? n : k) << what;
        const std::vector<double> got = r.values();
        if (all) {
          // Every eigenvalue: ascending by value without vectors, by
          // magnitude with them.
          if (jobz == 'N') {
            expect_close(got, ev, scale, what);
          } else {
            EXPECT_TRUE(ascending_by(got, true)) << what;
            expect_close(got, largest_by_magnitude(ev, n), scale, what);
          }
        } else {
          EXPECT_TRUE(ascending_by(got, true) || (jobz == 'N' && ascending_by(got, false))) << what;
          std::vector<double> by_mag = got;
          std::stable_sort(by_mag.begin(), by_mag.end(),
                           [](double x, double y) { return std::fabs(x) < std::fabs(y); });
          // Equal magnitudes of opposite sign may come in either order.
          for (size_t i = 0; i < want.size(); ++i)
            EXPECT_NEAR(std::fabs(by_mag[i]), std::fabs(want[i]), 8 * n * kEps * scale) << what;
          std::vector<double> s1 = got, s2 = want;
          std::sort(s1.begin(), s1.end());
          std::sort(s2.begin(), s2.end());
          expect_close(s1, s2, scale, what);
        }
        if (jobz == 'V') {
          EXPECT_LE(residual(c.a, r), 4.0) << what;
          EXPECT_LE(orthogonality(r), 4.0) << what;
        }
      }
    }
  }
}

// The hand cases of range 'L'.
TEST(SelectedDriver, LargestMagnitudeHandCases) {
  struct Hand {
    std::vector<double> ev;
    int32_t k;
    char jobz;
    std::vector<double> want;
  } cases[] = {
      {{-5, 1, 2}, 1, 'N', {-5}},
      {{-5, 1, 2}, 1, 'V', {-5}},
      {{-1, 2, 3}, 1, 'N', {3}},
      {{-1, 2, 3}, 1, 'V', {3}},
      {{-4, -1, 0.5, 2, 3}, 2, 'N', {3, -4}},
      {{-4, -1, 0.5, 2, 3}, 2, 'V', {3, -4}},
      {{-3, 1, 2, 4}, 2, 'N', {-3, 1, 2, 4}},  // k > (n-1) div 2: all, ascending
      {{-3, 1, 2, 4}, 2, 'V', {1, 2, -3, 4}},  // with vectors by magnitude
  };
  for (const Hand& h : cases) {
    const Mat a = with_eigenvalues(h.ev, 40 + h.k);
    Call r(h.jobz, 'L', a, 0, 0, 1, h.k);
    ASSERT_EQ(r.go(), 0);
    ASSERT_TRUE(r.guards_intact());
    expect_close(r.values(), h.want, 8.0, std::string("hand ") + h.jobz);
    if (h.jobz == 'V') {
      EXPECT_LE(residual(a, r), 4.0);
    }
  }
}

// Ties in magnitude on a diagonal matrix (every value exact): without
// vectors the merge takes the front (-3), then the back (3), and lists them
// in reverse; with vectors the halves come by block, (-1, -3 | 3, 1), the
// marks keep the first of equal magnitudes in their order, (-3, 3), and
// grouping by block for the inverse iteration gives (3, -3), which the
// final sort by magnitude leaves as it is.
TEST(SelectedDriver, LargestMagnitudeTies) {
  const Mat a = diagonal({0.5, 3.0, -1.0, -3.0, 1.0});
  Call values('N', 'L', a, 0, 0, 1, 2);
  ASSERT_EQ(values.go(), 0);
  ASSERT_TRUE(values.guards_intact());
  EXPECT_EQ(values.values(), (std::vector<double>{3.0, -3.0}));

  Call vectors('V', 'L', a, 0, 0, 1, 2);
  ASSERT_EQ(vectors.go(), 0);
  ASSERT_TRUE(vectors.guards_intact());
  EXPECT_EQ(vectors.values(), (std::vector<double>{3.0, -3.0}));
  for (int32_t i = 0; i < 5; ++i) {
    EXPECT_EQ(std::fabs(vectors.z(i, 0)), i == 1 ? 1.0 : 0.0);
    EXPECT_EQ(std::fabs(vectors.z(i, 1)), i == 3 ? 1.0 : 0.0);
  }

  // k = 1 with a tie between the two ends.
  Call one('N', 'L', diagonal({2.0, -2.0, 1.0}), 0, 0, 1, 1);
  ASSERT_EQ(one.go(), 0);
  EXPECT_EQ(one.values(), (std::vector<double>{-2.0}));
}

// Multiple eigenvalues: every eigenvalue of the second index call's bracket
// is written before the extras are dropped; with w of exactly n entries and
// iwork of the stated size, nothing outside may change.
TEST(SelectedDriver, MultipleEigenvaluesStayInsideTheArrays) {
  std::vector<Case> cases = {
      {"identity5", diagonal({1, 1, 1, 1, 1})},
      {"identity9", diagonal(std::vector<double>(9, 1.0))},
      {"dense_cluster6", with_eigenvalues({1, 1, 1, 1, 1, 5}, 50), true},
      {"dense_cluster9", with_eigenvalues({-2, -2, 1, 1, 1, 1, 1, 1, 1}, 51), true},
      {"diag_multiple7", diagonal({2, 2, 2, -2, -2, 1, 0})},
  };
  for (const Case& c : cases) {
    const int32_t n = c.a.n;
    const std::vector<double> ev = spectrum(c.a);
    for (int32_t k = 1; k <= (n - 1) / 2; ++k) {
      const std::vector<double> want = largest_by_magnitude(ev, k);
      for (char jobz : {'N', 'V'}) {
        const std::string what = c.name + " k=" + std::to_string(k) + " " + jobz;
        Call r(jobz, 'L', c.a, 0, 0, 1, k);
        const int32_t status = r.go();
        ASSERT_TRUE(r.guards_intact()) << what;
        // A multiple eigenvalue of a dense matrix is a cluster spread by
        // rounding: whether the boundary intervals of the index bracket
        // hold every member to discard depends on the last bits of the
        // reduction, and status 2 is then the specified answer.
        if (status == rs::kStatusBisectRange && c.dense) continue;
        ASSERT_EQ(status, 0) << what;
        ASSERT_EQ(r.m, k) << what;
        std::vector<double> got = r.values();
        for (size_t i = 0; i < want.size(); ++i)
          EXPECT_NEAR(std::fabs(got[i]), std::fabs(want[i]), 64 * kEps) << what;
        if (jobz == 'V') {
          EXPECT_LE(residual(c.a, r), 4.0) << what;
          EXPECT_LE(orthogonality(r), 4.0) << what;
        }
      }
    }
    // Index ranges through the multiplicity.
    for (char jobz : {'N', 'V'}) {
      Call r(jobz, 'I', c.a, 0, 0, 2, n - 1);
      ASSERT_EQ(r.go(), 0) << c.name;
      ASSERT_TRUE(r.guards_intact()) << c.name;
      expect_close(r.values(), {ev.begin() + 1, ev.end() - 1}, 8.0, c.name);
    }
  }
}

// Large and small scales, including entries whose squares overflow
// (a 3 by 3 matrix of 1e154 has e(0) = 1.4e154 after the reduction): the
// values come back in the input's scale and a value range selects in it.
TEST(SelectedDriver, ExtremeScales) {
  Mat ones(3, 3);
  for (double& v : ones.a) v = 1e154;
  for (char jobz : {'N', 'V'}) {
    Call r(jobz, 'A', ones, 0, 0, 1, 3);
    ASSERT_EQ(r.go(), 0) << jobz;
    ASSERT_TRUE(r.guards_intact());
    ASSERT_EQ(r.m, 3);
    EXPECT_LE(std::fabs(r.w[0]), 8 * kEps * 3e154);
    EXPECT_LE(std::fabs(r.w[1]), 8 * kEps * 3e154);
    EXPECT_NEAR(r.w[2], 3e154, 8 * kEps * 3e154);
    if (jobz == 'V') {
      EXPECT_LE(residual(ones, r), 4.0);
      EXPECT_LE(orthogonality(r), 4.0);
    }
    Call v(jobz, 'V', ones, 1e154, 4e154, 1, 0);
    ASSERT_EQ(v.go(), 0);
    ASSERT_EQ(v.m, 1);
    EXPECT_NEAR(v.w[0], 3e154, 8 * kEps * 3e154);
    Call l(jobz, 'L', ones, 0, 0, 1, 1);
    ASSERT_EQ(l.go(), 0);
    ASSERT_EQ(l.m, 1);
    EXPECT_NEAR(l.w[0], 3e154, 8 * kEps * 3e154);
  }

  const Mat base = random_symmetric(12, 60);
  const std::vector<double> ev = spectrum(base);
  for (double s : {1e300, 1e200, 1e100, 1e-20, 1e-300}) {
    const Mat a = scaled(base, s);
    const double vl = 0.5 * (ev[2] + ev[3]) * s, vu = 0.5 * (ev[8] + ev[9]) * s;
    for (char jobz : {'N', 'V'}) {
      const std::string what = std::to_string(std::log10(s)) + " " + jobz;
      Call all(jobz, 'A', a, 0, 0, 1, 12);
      ASSERT_EQ(all.go(), 0) << what;
      ASSERT_TRUE(all.guards_intact()) << what;
      std::vector<double> want = ev;
      for (double& x : want) x *= s;
      expect_close(all.values(), want, 12 * rstest::max_abs(a), what);
      Call byval(jobz, 'V', a, vl, vu, 1, 0);
      ASSERT_EQ(byval.go(), 0) << what;
      expect_close(byval.values(), {want.begin() + 3, want.begin() + 9}, 12 * rstest::max_abs(a),
                   what);
      Call big(jobz, 'L', a, 0, 0, 1, 3);
      ASSERT_EQ(big.go(), 0) << what;
      ASSERT_TRUE(big.guards_intact()) << what;
      ASSERT_EQ(big.m, 3);
      if (jobz == 'V') {
        EXPECT_LE(residual(a, all), 4.0) << what;
        EXPECT_LE(orthogonality(all), 4.0) << what;
        EXPECT_LE(residual(a, big), 4.0) << what;
      }
    }
  }
}

TEST(SelectedDriver, ZeroMatrix) {
  const Mat zero(5, 5);
  struct Q {
    char range;
    double vl, vu;
    int32_t il, iu, m;
  } queries[] = {{'A', 0, 0, 1, 5, 5},  {'I', 0, 0, 2, 3, 2}, {'I', 0, 0, 1, 1, 1},
                 {'V', -1, 1, 1, 0, 5}, {'V', 0, 1, 1, 0, 0}, {'L', 0, 0, 1, 2, 2},
                 {'L', 0, 0, 1, 1, 1},  {'L', 0, 0, 1, 3, 5}};
  for (const Q& q : queries) {
    for (char jobz : {'N', 'V'}) {
      const std::string what = std::string(1, q.range) + std::to_string(q.iu) + jobz;
      Call r(jobz, q.range, zero, q.vl, q.vu, q.il, q.iu);
      ASSERT_EQ(r.go(), 0) << what;
      ASSERT_TRUE(r.guards_intact()) << what;
      ASSERT_EQ(r.m, q.m) << what;
      for (double v : r.values()) EXPECT_EQ(v, 0.0) << what;
      if (jobz == 'V') {
        // Distinct unit coordinate vectors.
        for (int32_t j = 0; j < r.m; ++j) {
          int ones = 0;
          for (int32_t i = 0; i < 5; ++i) {
            if (r.z(i, j) == 1.0) {
              ++ones;
            } else {
              EXPECT_EQ(r.z(i, j), 0.0) << what;
            }
          }
          EXPECT_EQ(ones, 1) << what;
        }
        EXPECT_EQ(orthogonality(r), 0.0) << what;
      }
    }
  }
}

// Exact zero eigenvalues as blocks of order 1 (a covariance matrix with
// constant variables, a diagonal matrix with zeros), by index and by
// magnitude: the zeros to drop below an index range are found.
TEST(SelectedDriver, ExactZeroEigenvalues) {
  Mat spd = rstest::random_spd(4, 80);
  const Mat cov = block_diagonal({spd, diagonal({0, 0, 0})});
  for (char jobz : {'N', 'V'}) {
    Call r(jobz, 'I', cov, 0, 0, 2, 3);
    ASSERT_EQ(r.go(), 0) << jobz;
    ASSERT_TRUE(r.guards_intact());
    EXPECT_EQ(r.values(), (std::vector<double>{0.0, 0.0}));
    if (jobz == 'V') {
      EXPECT_LE(residual(cov, r), 4.0);
      EXPECT_LE(orthogonality(r), 4.0);
    }
    Call l(jobz, 'L', diagonal({0, 0, 3, 0, 0}), 0, 0, 1, 2);
    ASSERT_EQ(l.go(), 0) << jobz;
    ASSERT_TRUE(l.guards_intact());
    EXPECT_EQ(l.values(), (std::vector<double>{0.0, 3.0}));
  }
}

TEST(SelectedDriver, OrderOne) {
  for (double x : {2.5, 1e300, -1e-300, 0.0}) {
    Mat one(1, 1);
    one(0, 0) = x;
    for (char jobz : {'N', 'V'}) {
      for (char range : {'A', 'I', 'L'}) {
        Call r(jobz, range, one, 0, 0, 1, 1);
        ASSERT_EQ(r.go(), 0);
        ASSERT_EQ(r.m, 1);
        EXPECT_TRUE(same_bits(r.w[0], x));  // never scaled
        if (jobz == 'V') {
          EXPECT_EQ(r.z(0, 0), 1.0);
        }
        EXPECT_TRUE(r.guards_intact());
      }
      // A value range tests the single eigenvalue against (vl, vu].
      Call in(jobz, 'V', one, x - 1.0 - std::fabs(x), x, 1, 0);
      ASSERT_EQ(in.go(), 0);
      EXPECT_EQ(in.m, 1);
      Call out(jobz, 'V', one, x, x + 1.0 + std::fabs(x), 1, 0);
      ASSERT_EQ(out.go(), 0);
      EXPECT_EQ(out.m, 0);
      EXPECT_TRUE(out.guards_intact());
    }
  }
  // Nothing asked: k < 1 for range 'L', and orders below 1.
  Mat one(1, 1);
  one(0, 0) = 4.0;
  Call none('V', 'L', one, 0, 0, 1, 0);
  ASSERT_EQ(none.go(), 0);
  EXPECT_EQ(none.m, 0);
  EXPECT_TRUE(none.guards_intact());
  int32_t m = -1;
  EXPECT_EQ(rs::symeig_selected_driver('V', 'A', 0, nullptr, 1, 0, 0, 1, 0, &m, nullptr, nullptr, 1,
                                       nullptr, nullptr),
            0);
  EXPECT_EQ(m, 0);
}

TEST(SelectedDriver, InconsistentIndexRangeGivesStatus2) {
  const Mat a = random_symmetric(6, 70);
  Call r('V', 'I', a, 0, 0, 0, 3);
  EXPECT_EQ(r.go(), 2);
  EXPECT_TRUE(r.guards_intact());
}

}  // namespace
