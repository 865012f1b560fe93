// Bidiagonal divide and conquer against dbdsdc: values, residual,
// orthogonality and decreasing order over the tree's order boundaries, both
// triangles and both jobs; hard inputs (clustered and equal values, exact
// zero diagonals, all-zero, diagonal, graded, extreme scalings); the hand
// cases of order 1, the zero-diagonal replacement and the identity start;
// and writes confined to the caller's arrays.
#include "svd/svd_bidiag_dc.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "common/blas.h"
#include "common/status.h"
#include "support/lapack_svd_dc_oracle.h"
#include "svd/svd_tuning.h"
#include "svd_test_support.h"

namespace svdtest {
namespace {

struct DcRun {
  int status = 0;
  std::vector<double> d;
  rstest::Mat u, vt;
  bool guards_intact = false;
};

// svd_bidiag_dc on the bidiagonal b (e the superdiagonal for 'U', the
// subdiagonal for 'L') with exactly the stated workspace, guarded.  U gets
// ld = n + 3 with its extra rows pre-filled, VT ld = n + 2 likewise.
DcRun run_dc(const Bidiag& b, char uplo, char compq) {
  const int n = b.n();
  const size_t nn = static_cast<size_t>(n);
  GuardedVec d(nn, 0.0), e(nn > 0 ? nn - 1 : 0, 0.0);
  std::copy(b.d.begin(), b.d.end(), d.data());
  std::copy(b.e.begin(), b.e.begin() + (n - 1), e.data());
  const bool vectors = compq == 'I';
  GuardedVec work(vectors ? 3 * nn * nn + 4 * nn : 4 * nn, 0.0);
  std::vector<int32_t> iwork(vectors ? 8 * nn + 16 : 0, -7);
  DcRun r;
  r.u = rstest::Mat(n, n, n + 3, 5.0);
  r.vt = rstest::Mat(n, n, n + 2, 5.0);
  if (vectors) {
    r.status = rs::svd_bidiag_dc(uplo, compq, n, d.data(), e.data(), r.u.data(), r.u.ld,
                                 r.vt.data(), r.vt.ld, work.data(), iwork.data());
  } else {
    r.status = rs::svd_bidiag_dc(uplo, compq, n, d.data(), e.data(), nullptr, 0, nullptr, 0,
                                 work.data(), nullptr);
  }
  r.d.assign(d.data(), d.data() + n);
  bool iwork_tail = true;
  for (size_t i = 8 * nn; i < iwork.size(); ++i) iwork_tail = iwork_tail && iwork[i] == -7;
  r.guards_intact = d.guards_intact() && e.guards_intact() && work.guards_intact() && iwork_tail;
  return r;
}

std::vector<double> oracle_values(const Bidiag& b, char uplo) {
  const int n = b.n();
  std::vector<double> d = b.d, e = b.e;
  e.resize(static_cast<size_t>(std::max(n, 1)));
  EXPECT_EQ(svddcoracle::bdsdc(uplo, 'N', n, d.data(), e.data(), nullptr, 1, nullptr, 1), 0)
      << b.name;
  return d;
}

// The dense n by n matrix: e above ('U') or below ('L') the diagonal.
rstest::Mat dense_of(const Bidiag& b, char uplo) {
  const int n = b.n();
  rstest::Mat a(n, n);
  for (int i = 0; i < n; ++i) {
    a(i, i) = b.d[static_cast<size_t>(i)];
    if (i + 1 < n) {
      if (uplo == 'L') {
        a(i + 1, i) = b.e[static_cast<size_t>(i)];
      } else {
        a(i, i + 1) = b.e[static_cast<size_t>(i)];
      }
    }
  }
  return a;
}

// || A - U diag(s) VT ||_F / (||A||_F n eps), by dgemm (orders up to 1000).
double residual(const rstest::Mat& a, const rstest::Mat& u, const std::vector<double>& s,
                const rstest::Mat& vt) {
  // Measured on A / max|A| so that extreme scalings neither overflow nor
  // underflow the norms.
  const int n = a.m;
  double amax = rstest::max_abs(a);
  if (amax == 0.0) amax = 1.0;
  rstest::Mat us(n, n);
  for (int j = 0; j < n; ++j)
    for (int i = 0; i < n; ++i) us(i, j) = u(i, j) * (s[static_cast<size_t>(j)] / amax);
  rstest::Mat r = a;
  for (double& x : r.a) x /= amax;
  const double an = rstest::frobenius(r);
  rs::blas::dgemm('N', 'N', n, n, n, -1.0, us.data(), us.ld, vt.data(), vt.ld, 1.0, r.data(), r.ld);
  return rstest::frobenius(r) / ((an > 0.0 ? an : 1.0) * std::max(n, 1) * kEps);
}

// || Q^T Q - I ||_F / (n eps) (trans 'T') or || Q Q^T - I ||_F / (n eps).
double orth(const rstest::Mat& q, char trans) {
  const int n = q.n;
  rstest::Mat g(n, n);
  if (trans == 'T') {
    rs::blas::dgemm('T', 'N', n, n, q.m, 1.0, q.data(), q.ld, q.data(), q.ld, 0.0, g.data(), g.ld);
  } else {
    rs::blas::dgemm('N', 'T', n, n, q.n, 1.0, q.data(), q.ld, q.data(), q.ld, 0.0, g.data(), g.ld);
  }
  for (int i = 0; i < n; ++i) g(i, i) -= 1.0;
  return rstest::frobenius(g) / (std::max(n, 1) * kEps);
}

// Largest |s - ref| over the largest value, in units of n eps.
double absolute_error_ratio(const std::vector<double>& s, const std::vector<double>& ref) {
  double smax = 0.0, worst = 0.0;
  for (double v : ref) smax = std::max(smax, std::fabs(v));
  for (size_t i = 0; i < ref.size(); ++i) worst = std::max(worst, std::fabs(s[i] - ref[i]));
  if (smax == 0.0) return worst == 0.0 ? 0.0 : INFINITY;
  return worst / (smax * static_cast<double>(std::max<size_t>(ref.size(), 1)) * kEps);
}

bool decreasing_nonnegative(const std::vector<double>& s) {
  for (size_t i = 0; i < s.size(); ++i) {
    if (!(s[i] >= 0.0)) return false;
    if (i > 0 && s[i] > s[i - 1]) return false;
  }
  return true;
}

// Every check of one 'I' run against the oracle, and 'N' against 'I'.
void check_full(const Bidiag& b, char uplo, double value_tol = 8.0) {
  SCOPED_TRACE(b.name + " uplo " + uplo);
  const int n = b.n();
  const DcRun r = run_dc(b, uplo, 'I');
  ASSERT_EQ(r.status, rs::kStatusOk);
  EXPECT_TRUE(r.guards_intact);
  EXPECT_TRUE(decreasing_nonnegative(r.d));
  const std::vector<double> ref = oracle_values(b, uplo);
  EXPECT_LE(absolute_error_ratio(r.d, ref), value_tol);
  EXPECT_LE(residual(dense_of(b, uplo), r.u, r.d, r.vt), 8.0);
  EXPECT_LE(orth(r.u, 'T'), 8.0);
  EXPECT_LE(orth(r.vt, 'N'), 8.0);
  // Rows n..ldu-1 of U are cleared, rows n..ldvt-1 of VT untouched.
  bool u_tail = true, vt_tail = true;
  for (int j = 0; j < n; ++j) {
    for (int i = n; i < r.u.ld; ++i)
      u_tail = u_tail && r.u.a[i + static_cast<size_t>(j) * r.u.ld] == 0.0;
    for (int i = n; i < r.vt.ld; ++i)
      vt_tail = vt_tail && r.vt.a[i + static_cast<size_t>(j) * r.vt.ld] == 5.0;
  }
  EXPECT_TRUE(u_tail);
  EXPECT_TRUE(vt_tail);

  const DcRun v = run_dc(b, uplo, 'N');
  ASSERT_EQ(v.status, rs::kStatusOk);
  EXPECT_TRUE(v.guards_intact);
  EXPECT_TRUE(decreasing_nonnegative(v.d));
  EXPECT_LE(absolute_error_ratio(v.d, ref), value_tol);
}

Bidiag scaled(Bidiag b, double f, const std::string& tag) {
  for (double& x : b.d) x *= f;
  for (double& x : b.e) x *= f;
  b.name += tag;
  return b;
}

// All singular values equal to 1: alternating signs, no coupling.
Bidiag equal_values(int n) {
  Bidiag b{"equal" + std::to_string(n), {}, {}};
  for (int i = 0; i < n; ++i) b.d.push_back(i % 2 ? -1.0 : 1.0);
  for (int i = 0; i < n - 1; ++i) b.e.push_back(0.0);
  return b;
}

// Constant diagonal and off-diagonal: singular values cluster towards the
// ends of [|d - e|, |d + e|].
Bidiag toeplitz(int n, double dv, double ev) {
  Bidiag b{"toeplitz" + std::to_string(n), {}, {}};
  for (int i = 0; i < n; ++i) b.d.push_back(dv);
  for (int i = 0; i < n - 1; ++i) b.e.push_back(ev);
  return b;
}

// Several exact zeros on the diagonal.
Bidiag zeros_on_diagonal(int n, uint64_t seed) {
  Bidiag b = random_bidiag(n, seed);
  b.name = "zeros" + std::to_string(n);
  for (int i = 0; i < n; i += 7) b.d[static_cast<size_t>(i)] = 0.0;
  return b;
}

// Groups of nearly equal values: a block-diagonal of repeated small blocks
// coupled by tiny entries.
Bidiag repeated_blocks(int n) {
  Bidiag b{"repeated" + std::to_string(n), {}, {}};
  for (int i = 0; i < n; ++i) b.d.push_back(1.0 + 0.25 * (i % 4));
  for (int i = 0; i < n - 1; ++i) b.e.push_back((i % 4 == 3) ? 1e-14 : 0.5);
  return b;
}

class DcOracleOrders : public ::testing::TestWithParam<int> {};

TEST_P(DcOracleOrders, RandomUpperAndLower) {
  const int n = GetParam();
  check_full(random_bidiag(n, 1000 + n), 'U');
  check_full(random_bidiag(n, 2000 + n), 'L');
}

INSTANTIATE_TEST_SUITE_P(TreeBoundaries, DcOracleOrders,
                         ::testing::Values(1, 2, 24, 25, 26, 51, 52, 103, 104, 300, 1000));

TEST(BidiagDc, HardInputs) {
  std::vector<Bidiag> cases;
  for (int n : {30, 60, 130}) {
    cases.push_back(graded_bidiag(n, 0.7, 10 + n));
    cases.push_back(graded_bidiag(n, 1.3, 20 + n));
    cases.push_back(clustered_bidiag(n, 30 + n));
    cases.push_back(near_singular_bidiag(n, 40 + n));
    cases.push_back(zero_diag_bidiag(n, 50 + n));
    cases.push_back(zeros_on_diagonal(n, 60 + n));
    cases.push_back(diagonal_bidiag(n, 70 + n));
    cases.push_back(equal_values(n));
    cases.push_back(toeplitz(n, 1.0, 1.0));
    cases.push_back(toeplitz(n, 1.0, 1e-8));
    cases.push_back(repeated_blocks(n));
  }
  for (const Bidiag& b : cases) {
    check_full(b, 'U');
    check_full(b, 'L');
  }
}

TEST(BidiagDc, ExtremeScalings) {
  for (double f : {1e300, 1e-300, 1e150, 1e-150}) {
    for (int n : {20, 70}) {
      check_full(scaled(random_bidiag(n, 300 + n), f, "_x" + std::to_string(std::log10(f))), 'U');
      check_full(scaled(graded_bidiag(n, 0.8, 400 + n), f, "_g" + std::to_string(std::log10(f))),
                 'L');
    }
  }
}

TEST(BidiagDc, OrderOneSignRule) {
  struct Case {
    double d, u, s;
  };
  for (const Case& c : {Case{-3.0, -1.0, 3.0}, Case{-0.0, 1.0, 0.0}, Case{2.0, 1.0, 2.0}}) {
    Bidiag b{"one", {c.d}, {}};
    const DcRun r = run_dc(b, 'U', 'I');
    EXPECT_EQ(r.status, rs::kStatusOk);
    EXPECT_EQ(r.d[0], c.s);
    EXPECT_FALSE(std::signbit(r.d[0]));
    EXPECT_EQ(r.u(0, 0), c.u);
    EXPECT_EQ(r.vt(0, 0), 1.0);
    const DcRun v = run_dc(b, 'L', 'N');
    EXPECT_EQ(v.d[0], c.s);
  }
}

TEST(BidiagDc, ZeroMatrixKeepsTheIdentity) {
  const int n = 40;
  Bidiag b{"zero", std::vector<double>(n, 0.0), std::vector<double>(n - 1, 0.0)};
  for (char uplo : {'U', 'L'}) {
    const DcRun r = run_dc(b, uplo, 'I');
    EXPECT_EQ(r.status, rs::kStatusOk);
    for (int j = 0; j < n; ++j) {
      EXPECT_EQ(r.d[static_cast<size_t>(j)], 0.0);
      for (int i = 0; i < r.u.ld; ++i) {
        EXPECT_EQ(r.u.a[i + static_cast<size_t>(j) * r.u.ld], i == j ? 1.0 : 0.0);
      }
      for (int i = 0; i < n; ++i) EXPECT_EQ(r.vt(i, j), i == j ? 1.0 : 0.0);
    }
  }
}

// A diagonal matrix of order >= kBidiagDcDirectBelow: every entry splits;
// the result is |d| sorted with signed permutations for vectors, and an
// exact zero comes back as kBidiagDcTiny times the largest magnitude.
TEST(BidiagDc, DiagonalSplitsAndZeroBecomesTiny) {
  for (int n : {30, rs::kBidiagDcDirectBelow}) {
    Bidiag b{"diag", {}, std::vector<double>(static_cast<size_t>(n - 1), 0.0)};
    for (int i = 0; i < n; ++i) b.d.push_back((i % 3 == 0 ? -1.0 : 1.0) * (1.0 + i * 0.125));
    b.d[5] = 0.0;
    const double dmax = 1.0 + (n - 1) * 0.125;
    const DcRun r = run_dc(b, 'U', 'I');
    ASSERT_EQ(r.status, rs::kStatusOk);
    std::vector<double> want;
    for (int i = 0; i < n; ++i) want.push_back(std::fabs(b.d[static_cast<size_t>(i)]));
    want[5] = rs::kBidiagDcTiny * dmax;
    std::sort(want.rbegin(), want.rend());
    for (int i = 0; i < n; ++i)
      EXPECT_DOUBLE_EQ(r.d[static_cast<size_t>(i)], want[static_cast<size_t>(i)]);
    EXPECT_EQ(r.d[static_cast<size_t>(n - 1)], rs::kBidiagDcTiny * dmax);
    // U and VT are signed permutations with U diag(d) VT = B.
    for (int j = 0; j < n; ++j) {
      int nz_u = 0, nz_vt = 0;
      for (int i = 0; i < n; ++i) {
        nz_u += r.u(i, j) != 0.0;
        nz_vt += r.vt(j, i) != 0.0;
      }
      EXPECT_EQ(nz_u, 1);
      EXPECT_EQ(nz_vt, 1);
    }
    EXPECT_LE(residual(dense_of(b, 'U'), r.u, r.d, r.vt), 8.0);
  }
}

// Lower input with values only gives the values of the transposed matrix.
TEST(BidiagDc, LowerValuesMatchTheTranspose) {
  for (int n : {10, 40, 90}) {
    const Bidiag b = random_bidiag(n, 900 + n);
    const DcRun lo = run_dc(b, 'L', 'N');
    const std::vector<double> ref = oracle_values(b, 'U');
    EXPECT_LE(absolute_error_ratio(lo.d, ref), 8.0);
  }
}

// Ties in the final sort: equal values keep the vectors' pairing.
TEST(BidiagDc, EqualValuesPairTheirVectors) {
  Bidiag b{"ties", {2.0, -2.0, 1.0, 2.0}, {0.0, 0.0, 0.0}};
  const DcRun r = run_dc(b, 'U', 'I');
  ASSERT_EQ(r.status, rs::kStatusOk);
  EXPECT_EQ(r.d, (std::vector<double>{2.0, 2.0, 2.0, 1.0}));
  EXPECT_LE(residual(dense_of(b, 'U'), r.u, r.d, r.vt), 1.0);
}

// Non-finite input ends with a status or a result, never with a write
// outside the arrays.
TEST(BidiagDc, NonFiniteInputEnds) {
  for (int n : {10, 60}) {
    Bidiag b = random_bidiag(n, 77 + n);
    b.d[3] = std::nan("");
    for (char compq : {'N', 'I'}) {
      const DcRun r = run_dc(b, 'U', compq);
      EXPECT_TRUE(r.guards_intact);
    }
  }
}

}  // namespace
}  // namespace svdtest
