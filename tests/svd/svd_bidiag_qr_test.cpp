// Bidiagonal implicit QR against dbdsqr, dlasdq and dlasq1: values to
// relative accuracy over the family table, vectors by residual and
// orthogonality, the extra column, the hand cases of the sign and sort
// rules, and non-finite input.
#include "svd/svd_bidiag_qr.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "common/status.h"
#include "support/lapack_svd_oracle.h"
#include "svd_test_support.h"

namespace svdtest {
namespace {

struct QrRun {
  int status = 0;
  std::vector<double> d, e;
  rstest::Mat u, vt;
  bool guards_intact = false;
};

// svd_bidiag_qr with u = I (n by n) and vt = I (n + sqre square) when
// vectors are wanted, guarded d, e and work.
QrRun run_qr(const Bidiag& b, int sqre, bool vectors) {
  const int n = b.n();
  GuardedVec d(static_cast<size_t>(n), 0.0), e(static_cast<size_t>(n - 1 + sqre), 0.0),
      work(4 * static_cast<size_t>(n), 0.0);
  std::copy(b.d.begin(), b.d.end(), d.data());
  std::copy(b.e.begin(), b.e.end(), e.data());
  QrRun r;
  r.u = identity(n);
  r.vt = identity(n + sqre);
  const int ncvt = vectors ? n + sqre : 0;
  const int nru = vectors ? n : 0;
  r.status = rs::svd_bidiag_qr(sqre, n, ncvt, nru, d.data(), e.data(), r.vt.data(), r.vt.ld,
                               r.u.data(), r.u.ld, work.data());
  r.d.assign(d.data(), d.data() + n);
  r.e.assign(e.data(), e.data() + n - 1 + sqre);
  r.guards_intact = d.guards_intact() && e.guards_intact() && work.guards_intact();
  return r;
}

std::vector<double> oracle_bdsqr_values(const Bidiag& b) {
  std::vector<double> d = b.d, e = b.e;
  e.resize(static_cast<size_t>(std::max(b.n(), 1)));
  double dummy = 0.0;
  EXPECT_EQ(svdoracle::bdsqr(b.n(), 0, 0, d.data(), e.data(), &dummy, 1, &dummy, 1), 0) << b.name;
  std::reverse(d.begin(), d.end());
  return d;
}

std::vector<double> oracle_lasdq_values(const Bidiag& b, int sqre) {
  std::vector<double> d = b.d, e = b.e;
  e.resize(static_cast<size_t>(b.n() + 1));
  double dummy = 0.0;
  EXPECT_EQ(svdoracle::lasdq(sqre, b.n(), 0, 0, d.data(), e.data(), &dummy, 1, &dummy, 1), 0)
      << b.name;
  return d;
}

bool ascending_nonnegative(const std::vector<double>& d) {
  for (size_t i = 0; i < d.size(); ++i) {
    if (!(d[i] >= 0.0)) return false;
    if (i > 0 && d[i - 1] > d[i]) return false;
  }
  return true;
}

// Largest relative difference allowed between two relatively accurate
// implementations, in units of n*eps.
constexpr double kValueRatio = 8.0;
// Residual and orthogonality bounds, in units of n*eps.
constexpr double kVectorRatio = 10.0;

TEST(BidiagQr, VectorsMatchDbdsqrAndReconstruct) {
  double worst_value = 0, worst_res = 0, worst_orth = 0;
  for (const Bidiag& b : families(0)) {
    const QrRun r = run_qr(b, 0, true);
    ASSERT_EQ(r.status, rs::kStatusOk) << b.name;
    ASSERT_TRUE(r.guards_intact) << b.name;
    ASSERT_TRUE(ascending_nonnegative(r.d)) << b.name;
    const double vr = relative_error_ratio(r.d, oracle_bdsqr_values(b));
    EXPECT_LE(vr, kValueRatio) << b.name;
    const double res = residual_ratio(dense(b, 0), r.u, r.d.data(), r.vt);
    const double ou = orthogonality_ratio(r.u), ov = row_orthogonality_ratio(r.vt);
    EXPECT_LE(res, kVectorRatio) << b.name;
    EXPECT_LE(ou, kVectorRatio) << b.name;
    EXPECT_LE(ov, kVectorRatio) << b.name;
    for (double x : r.e) EXPECT_EQ(x, 0.0) << b.name;
    worst_value = std::max(worst_value, vr);
    worst_res = std::max(worst_res, res);
    worst_orth = std::max({worst_orth, ou, ov});
  }
  RecordProperty("worst_value_ratio", std::to_string(worst_value));
  RecordProperty("worst_residual_ratio", std::to_string(worst_res));
  RecordProperty("worst_orthogonality_ratio", std::to_string(worst_orth));
}

// Values only (the dqds branch) against dlasq1 through dbdsqr's own
// values-only path, and against dlasq1 directly.
TEST(BidiagQr, ValuesOnlyMatchDlasq1) {
  double worst = 0;
  for (const Bidiag& b : families(0)) {
    const QrRun r = run_qr(b, 0, false);
    ASSERT_EQ(r.status, rs::kStatusOk) << b.name;
    ASSERT_TRUE(r.guards_intact) << b.name;
    ASSERT_TRUE(ascending_nonnegative(r.d)) << b.name;
    const double v1 = relative_error_ratio(r.d, oracle_bdsqr_values(b));
    EXPECT_LE(v1, kValueRatio) << b.name;
    if (b.n() >= 2) {
      std::vector<double> d = b.d, e = b.e;
      ASSERT_EQ(svdoracle::lasq1(b.n(), d.data(), e.data()), 0) << b.name;
      std::reverse(d.begin(), d.end());
      const double v2 = relative_error_ratio(r.d, d);
      EXPECT_LE(v2, kValueRatio) << b.name;
      worst = std::max(worst, v2);
    }
    worst = std::max(worst, v1);
  }
  RecordProperty("worst_value_ratio", std::to_string(worst));
}

// The extra column: values against dlasdq, U [diag(d) 0] VT = B for the
// n by (n+1) matrix, VT orthogonal of order n+1.
TEST(BidiagQr, ExtraColumnMatchesDlasdq) {
  for (const Bidiag& b : families(1)) {
    const int n = b.n();
    for (bool vectors : {true, false}) {
      const QrRun r = run_qr(b, 1, vectors);
      ASSERT_EQ(r.status, rs::kStatusOk) << b.name;
      ASSERT_TRUE(r.guards_intact) << b.name;
      ASSERT_TRUE(ascending_nonnegative(r.d)) << b.name;
      EXPECT_LE(relative_error_ratio(r.d, oracle_lasdq_values(b, 1)), kValueRatio) << b.name;
      if (!vectors) continue;
      EXPECT_LE(residual_ratio(dense(b, 1), r.u, r.d.data(), r.vt), kVectorRatio) << b.name;
      EXPECT_LE(orthogonality_ratio(r.u), kVectorRatio) << b.name;
      EXPECT_LE(row_orthogonality_ratio(r.vt), kVectorRatio) << b.name;
      EXPECT_EQ(r.e[static_cast<size_t>(n - 1)], 0.0) << b.name;
    }
  }
}

// The vectors of a square problem against dlasdq's with the same inputs:
// the same singular subspaces (columns equal up to sign) where the values
// are well separated.
TEST(BidiagQr, VectorsAgreeWithDlasdqUpToSign) {
  for (int n : {5, 12, 30}) {
    const Bidiag b = graded_bidiag(n, 0.6, 900 + n);
    const QrRun r = run_qr(b, 0, true);
    ASSERT_EQ(r.status, rs::kStatusOk);
    std::vector<double> d = b.d, e = b.e;
    e.resize(static_cast<size_t>(n));
    rstest::Mat u = identity(n), vt = identity(n);
    ASSERT_EQ(svdoracle::lasdq(0, n, n, n, d.data(), e.data(), vt.data(), vt.ld, u.data(), u.ld),
              0);
    for (int k = 0; k < n; ++k) {
      double dot = 0.0;
      for (int i = 0; i < n; ++i) dot += r.u(i, k) * u(i, k);
      EXPECT_NEAR(std::fabs(dot), 1.0, 1e-10) << "n=" << n << " column " << k;
    }
  }
}

// Larger orders within the budget, one random and one graded.
TEST(BidiagQr, LargerOrders) {
  for (const Bidiag& b : {random_bidiag(120, 4242), graded_bidiag(90, 0.8, 4343)}) {
    const QrRun r = run_qr(b, 0, true);
    ASSERT_EQ(r.status, rs::kStatusOk) << b.name;
    EXPECT_LE(relative_error_ratio(r.d, oracle_bdsqr_values(b)), kValueRatio) << b.name;
    EXPECT_LE(residual_ratio(dense(b, 0), r.u, r.d.data(), r.vt), kVectorRatio) << b.name;
    EXPECT_LE(orthogonality_ratio(r.u), kVectorRatio) << b.name;
    EXPECT_LE(row_orthogonality_ratio(r.vt), kVectorRatio) << b.name;
  }
  for (const Bidiag& b :
       {random_bidiag(1500, 4444), graded_bidiag(1200, 0.97, 4545), clustered_bidiag(800, 4646)}) {
    const QrRun r = run_qr(b, 0, false);
    ASSERT_EQ(r.status, rs::kStatusOk) << b.name;
    ASSERT_TRUE(ascending_nonnegative(r.d)) << b.name;
    EXPECT_LE(relative_error_ratio(r.d, oracle_bdsqr_values(b)), kValueRatio) << b.name;
  }
}

// Vector matrices inside larger arrays (leading dimensions above their row
// counts, extra columns of u's array unused): the same results as with
// tight arrays, and nothing outside the updated blocks written.
TEST(BidiagQr, PaddedLeadingDimensions) {
  const double mark = -12345.0;
  for (int sqre : {0, 1}) {
    for (int n : {1, 2, 9, 26}) {
      const Bidiag b = graded_bidiag(n, 0.8, 50 + n, sqre);
      const QrRun tight = run_qr(b, sqre, true);
      ASSERT_EQ(tight.status, 0);
      const int nv = n + sqre;
      rstest::Mat vt(nv + 3, nv + 1, 0, mark), u(n + 4, n + 2, 0, mark);
      for (int i = 0; i < nv; ++i)
        for (int j = 0; j < nv; ++j) vt(i, j) = i == j ? 1.0 : 0.0;
      for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) u(i, j) = i == j ? 1.0 : 0.0;
      std::vector<double> d = b.d, e = b.e, work(4 * static_cast<size_t>(n));
      ASSERT_EQ(rs::svd_bidiag_qr(sqre, n, nv, n, d.data(), e.data(), vt.data(), vt.ld, u.data(),
                                  u.ld, work.data()),
                0);
      for (int k = 0; k < n; ++k) EXPECT_EQ(d[k], tight.d[k]);
      for (int j = 0; j < vt.n; ++j) {
        for (int i = 0; i < vt.m; ++i) {
          if (i < nv && j < nv) {
            EXPECT_EQ(vt(i, j), tight.vt(i, j)) << "vt " << i << "," << j;
          } else {
            EXPECT_EQ(vt(i, j), mark) << "vt " << i << "," << j;
          }
        }
      }
      for (int j = 0; j < u.n; ++j) {
        for (int i = 0; i < u.m; ++i) {
          if (i < n && j < n) {
            EXPECT_EQ(u(i, j), tight.u(i, j)) << "u " << i << "," << j;
          } else {
            EXPECT_EQ(u(i, j), mark) << "u " << i << "," << j;
          }
        }
      }
    }
  }
}

TEST(BidiagQr, OrderOneAndTwo) {
  {
    // n = 1: |d| and the column of u negated.
    const QrRun r = run_qr(Bidiag{"n1", {-2.5}, {}}, 0, true);
    ASSERT_EQ(r.status, 0);
    EXPECT_EQ(r.d[0], 2.5);
    EXPECT_EQ(r.u(0, 0), -1.0);
    EXPECT_EQ(r.vt(0, 0), 1.0);
  }
  {
    // n = 1 with an extra column: one rotation folds e into d.
    const QrRun r = run_qr(Bidiag{"n1x", {-3.0}, {4.0}}, 1, true);
    ASSERT_EQ(r.status, 0);
    EXPECT_DOUBLE_EQ(r.d[0], 5.0);
    EXPECT_EQ(r.e[0], 0.0);
    // u(0,0) * d * vt(0, :) reproduces (-3, 4).
    EXPECT_NEAR(r.u(0, 0) * r.d[0] * r.vt(0, 0), -3.0, 8 * kEps);
    EXPECT_NEAR(r.u(0, 0) * r.d[0] * r.vt(0, 1), 4.0, 8 * kEps);
  }
  {
    // Values only, n = 2, e = 0: (3, -4) gives (3, 4).
    const QrRun r = run_qr(Bidiag{"n2", {3.0, -4.0}, {0.0}}, 0, false);
    ASSERT_EQ(r.status, 0);
    EXPECT_EQ(r.d[0], 3.0);
    EXPECT_EQ(r.d[1], 4.0);
  }
  {
    // n = 2 with vectors: one closed-form step.
    const Bidiag b{"n2v", {1.0, 2.0}, {3.0}};
    const QrRun r = run_qr(b, 0, true);
    ASSERT_EQ(r.status, 0);
    EXPECT_LE(relative_error_ratio(r.d, oracle_bdsqr_values(b)), 4.0);
    EXPECT_LE(residual_ratio(dense(b, 0), r.u, r.d.data(), r.vt), kVectorRatio);
  }
}

// A diagonal input needs no sweep: only signs and order change, and the
// tie rules decide the permutation (descending pass: last of equal minima;
// ascending pass: first).
TEST(BidiagQr, DiagonalSignsAndTieRules) {
  const Bidiag b{"ties", {1.0, -3.0, 1.0, 3.0}, {0.0, 0.0, 0.0}};
  const QrRun r = run_qr(b, 0, true);
  ASSERT_EQ(r.status, 0);
  const double want_d[] = {1, 1, 3, 3};
  // Value k came from input position perm[k].
  const int perm[] = {0, 2, 3, 1};
  for (int k = 0; k < 4; ++k) {
    EXPECT_EQ(r.d[k], want_d[k]);
    const double sign = b.d[perm[k]] < 0 ? -1.0 : 1.0;
    for (int i = 0; i < 4; ++i) {
      EXPECT_EQ(r.u(i, k), i == perm[k] ? sign : 0.0) << "u " << i << "," << k;
      EXPECT_EQ(r.vt(k, i), i == perm[k] ? 1.0 : 0.0) << "vt " << k << "," << i;
    }
  }
  // Values only, n >= 3, all e = 0: |d| sorted, no dqds.
  const QrRun v = run_qr(Bidiag{"diag", {-2.0, 0.5, -7.0, 0.0}, {0.0, 0.0, 0.0}}, 0, false);
  ASSERT_EQ(v.status, 0);
  const double want_v[] = {0.0, 0.5, 2.0, 7.0};
  for (int k = 0; k < 4; ++k) EXPECT_EQ(v.d[k], want_v[k]);
}

// Non-finite entries in d or e, with and without vectors and the extra
// column: the call ends with a status (within the QR budget), writes
// nothing outside its arrays, and a NaN in the input never comes back as a
// clean result with status 0.
TEST(BidiagQr, NonFiniteInputEndsWithStatus) {
  const double nan = std::nan(""), inf = HUGE_VAL;
  struct Poison {
    const char* name;
    bool in_d;
    double value;
  };
  const Poison poisons[] = {{"nan_d", true, nan},  {"nan_e", false, nan},  {"inf_d", true, inf},
                            {"inf_e", false, inf}, {"minf_d", true, -inf}, {"minf_e", false, -inf}};
  for (int n : {1, 2, 3, 6, 25}) {
    for (int sqre : {0, 1}) {
      for (bool vectors : {true, false}) {
        for (const Poison& p : poisons) {
          if (!p.in_d && n - 1 + sqre == 0) continue;
          for (int at : {0, n / 2, n - 1}) {
            Bidiag b = random_bidiag(n, 77 + n, sqre);
            if (p.in_d) {
              b.d[static_cast<size_t>(at)] = p.value;
            } else {
              b.e[static_cast<size_t>(std::min(at, n - 2 + sqre))] = p.value;
            }
            const QrRun r = run_qr(b, sqre, vectors);
            const std::string where =
                std::string(p.name) + " n=" + std::to_string(n) + " sqre=" + std::to_string(sqre) +
                (vectors ? " vectors" : " values") + " at " + std::to_string(at);
            ASSERT_TRUE(r.status == rs::kStatusOk || r.status == rs::kStatusNoConvergence) << where;
            ASSERT_TRUE(r.guards_intact) << where;
            if (r.status == rs::kStatusOk && std::isnan(p.value)) {
              bool any_nan = false;
              for (double x : r.d) any_nan = any_nan || std::isnan(x);
              EXPECT_TRUE(any_nan) << where;
            }
          }
        }
        // Every entry NaN.
        Bidiag b = random_bidiag(n, 5, sqre);
        for (double& x : b.d) x = nan;
        for (double& x : b.e) x = nan;
        const QrRun r = run_qr(b, sqre, vectors);
        ASSERT_TRUE(r.status == rs::kStatusOk || r.status == rs::kStatusNoConvergence);
        ASSERT_TRUE(r.guards_intact);
      }
    }
  }
}

// A NaN on the diagonal of a row that is already split off (e = 0 next to
// it) makes the threshold estimate NaN while the rest of the matrix stays
// finite: the split test must still see the zeros the convergence tests
// write, or the iteration would repeat one pass without end.  The
// non-finite entry never disappears from a result with status 0.
TEST(BidiagQr, DecoupledNonFiniteRowEnds) {
  const double nan = std::nan(""), inf = HUGE_VAL;
  for (double bad : {nan, inf, -inf}) {
    for (bool vectors : {true, false}) {
      const Bidiag b{"decoupled", {bad, 1.0, 2.0, 3.0, 0.5}, {0.0, 0.5, 0.5, 0.25}};
      const QrRun r = run_qr(b, 0, vectors);
      ASSERT_TRUE(r.status == rs::kStatusOk || r.status == rs::kStatusNoConvergence);
      ASSERT_TRUE(r.guards_intact);
      if (r.status == rs::kStatusOk) {
        bool any_bad = false;
        for (double x : r.d) any_bad = any_bad || !std::isfinite(x);
        EXPECT_TRUE(any_bad) << bad << (vectors ? " vectors" : " values");
      }
    }
  }
}

}  // namespace
}  // namespace svdtest
