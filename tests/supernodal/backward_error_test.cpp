// Normwise backward error of a sparse system stored by rows, against the
// dense formula.
#include "supernodal/backward_error.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

namespace {

struct Csr {
  std::vector<int32_t> rowptr{0};
  std::vector<int32_t> colidx;
  std::vector<double> values;
};

// Rows of the non-zero entries of a row-major dense n x n matrix.
Csr csr_of(const std::vector<double>& a, int32_t n) {
  Csr m;
  for (int32_t i = 0; i < n; ++i) {
    for (int32_t j = n - 1; j >= 0; --j) {  // descending columns: any order is allowed
      const double v = a[static_cast<size_t>(i) * n + j];
      if (v != 0.0) {
        m.colidx.push_back(j);
        m.values.push_back(v);
      }
    }
    m.rowptr.push_back(static_cast<int32_t>(m.colidx.size()));
  }
  return m;
}

// max_i |(A x)_i - b_i| / (max |b| + max_i sum_j |a_ij| * max |x|), or 0
// when b = 0; x read at stride incx for the product, its first n elements
// for the norm.
double dense_backward_error(const std::vector<double>& a, int32_t n, const std::vector<double>& x,
                            int32_t incx, const std::vector<double>& b) {
  double r = 0.0, s = 0.0, bn = 0.0, xn = 0.0;
  for (int32_t i = 0; i < n; ++i) {
    double ax = 0.0, row = 0.0;
    for (int32_t j = 0; j < n; ++j) {
      ax += a[static_cast<size_t>(i) * n + j] * x[static_cast<size_t>(j) * incx];
      row += std::fabs(a[static_cast<size_t>(i) * n + j]);
    }
    r = std::fmax(r, std::fabs(ax - b[i]));
    s = std::fmax(s, row);
    bn = std::fmax(bn, std::fabs(b[i]));
    xn = std::fmax(xn, std::fabs(x[i]));
  }
  return bn == 0.0 ? 0.0 : r / (bn + s * xn);
}

struct Case {
  const char* name;
  int32_t n;
  std::vector<double> a;  // row-major
  std::vector<double> x;
  int32_t incx;
  std::vector<double> b;
  double expected;  // exact, from the dense formula worked by hand
};

// Small exact cases (dyadic values, so every sum is exact).
const Case kCases[] = {
    // A x = (1, 3), b = (1, 2): R = 1, B = 2, S = 3, X = 1.
    {"residual_in_one_row", 2, {1, 0, 1, 2}, {1, 1}, 1, {1, 2}, 1.0 / (2.0 + 3.0 * 1.0)},
    // b = 0 gives 0 although A x = (2, 1) is not 0.
    {"zero_b", 2, {2, 0, 0, 1}, {1, 1}, 1, {0, 0}, 0.0},
    // An empty second row: r_1 = |b_1| = 4, s_1 = 0.  A x = (2), R = 4,
    // B = 4, S = 2, X = 1.
    {"empty_row", 2, {2, 0, 0, 0}, {1, 0.5}, 1, {2, 4}, 4.0 / (4.0 + 2.0 * 1.0)},
    // incx = 2: the product reads x[0] = 1, x[2] = 3 (A x = (1 + 3, 3) =
    // (4, 3)), X runs over x[0], x[1] = 1, 8 only (x[3] = 100 is not read).
    // b = (4, 2): R = 1, B = 4, S = 2, X = 8.
    {"stride_two", 2, {1, 1, 0, 1}, {1, 8, 3, 100}, 2, {4, 2}, 1.0 / (4.0 + 2.0 * 8.0)},
    // The exact solution: R = 0.
    {"exact_solution", 3, {4, 1, 0, 1, 4, 1, 0, 1, 4}, {1, 2, 3}, 1, {6, 12, 14}, 0.0},
};

TEST(CsrBackwardError, SmallCasesAgainstTheDenseFormula) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const Csr m = csr_of(c.a, c.n);
    const double got = rs::csr_backward_error(c.n, m.rowptr.data(), m.colidx.data(),
                                              m.values.data(), c.x.data(), c.incx, c.b.data());
    EXPECT_EQ(got, c.expected);
    EXPECT_EQ(got, dense_backward_error(c.a, c.n, c.x, c.incx, c.b));
  }
}

TEST(CsrBackwardError, RandomSystemsAgainstTheDenseFormula) {
  std::mt19937_64 gen(24);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  for (int32_t n : {1, 5, 17, 40}) {
    for (int32_t incx : {1, 3}) {
      SCOPED_TRACE(testing::Message() << "n " << n << " incx " << incx);
      std::vector<double> a(static_cast<size_t>(n) * n, 0.0);
      for (double& v : a) v = u(gen) < -0.4 ? u(gen) : 0.0;
      std::vector<double> x(static_cast<size_t>(n) * incx);
      for (double& v : x) v = u(gen);
      std::vector<double> b(n);
      for (double& v : b) v = u(gen);
      const Csr m = csr_of(a, n);
      const double got = rs::csr_backward_error(n, m.rowptr.data(), m.colidx.data(),
                                                m.values.data(), x.data(), incx, b.data());
      const double want = dense_backward_error(a, n, x, incx, b);
      EXPECT_NEAR(got, want, 8.0 * n * std::numeric_limits<double>::epsilon() * want);
    }
  }
}

TEST(CsrBackwardError, NanRightHandSideGivesNan) {
  const std::vector<int32_t> rowptr{0, 1};
  const std::vector<int32_t> colidx{0};
  const std::vector<double> values{1.0};
  const std::vector<double> x{1.0};
  const std::vector<double> b{std::numeric_limits<double>::quiet_NaN()};
  EXPECT_TRUE(std::isnan(rs::csr_backward_error(1, rowptr.data(), colidx.data(), values.data(),
                                                x.data(), 1, b.data())));
}

}  // namespace
