// Dense matrix helpers: exact results on guarded blocks.  Every block sits in
// a larger array with lda > m, the rest filled with a sentinel that must
// survive bit for bit.
#include "kernels/dense_helpers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

constexpr double kSentinel = -777.25;

struct Guarded {
  int32_t rows, cols, ld;
  std::vector<double> a;
  Guarded(int32_t r, int32_t c, int32_t l, double fill = kSentinel)
      : rows(r), cols(c), ld(l), a(static_cast<size_t>(l) * (c > 0 ? c : 1) + 16, fill) {}
  double* p() { return a.data() + 8; }
  double& at(int32_t i, int32_t j) { return a[8 + static_cast<size_t>(i) + static_cast<size_t>(j) * ld]; }
  bool is_sentinel(size_t idx) const { return std::memcmp(&a[idx], &kSentinel, sizeof(double)) == 0; }
};

double val(int32_t i, int32_t j) { return 1.0 + i + 100.0 * j + 0.125; }

Guarded filled(int32_t m, int32_t n, int32_t ld) {
  Guarded g(m, n, ld);
  for (int32_t j = 0; j < n; ++j)
    for (int32_t i = 0; i < m; ++i) g.at(i, j) = val(i, j);
  return g;
}

// Checks that B holds `expect(i, j)` where `inside(i, j)` and the sentinel
// everywhere else (including the guard words in front and behind).
template <typename In, typename Ex>
void expect_block(Guarded& b, In inside, Ex expect) {
  for (size_t idx = 0; idx < b.a.size(); ++idx) {
    const int64_t off = static_cast<int64_t>(idx) - 8;
    bool in = false;
    int32_t i = 0, j = 0;
    if (off >= 0 && off < static_cast<int64_t>(b.ld) * b.cols) {
      i = static_cast<int32_t>(off % b.ld);
      j = static_cast<int32_t>(off / b.ld);
      in = i < b.rows && inside(i, j);
    }
    if (in) {
      ASSERT_EQ(b.a[idx], expect(i, j)) << "at (" << i << "," << j << ")";
    } else {
      ASSERT_TRUE(b.is_sentinel(idx)) << "outside write at offset " << off;
    }
  }
}

TEST(DenseHelpers, CopyAcrossGroupAndMemcpyThresholds) {
  const int32_t shapes[][2] = {{12, 5}, {13, 5}, {1, 1}, {3, 4}, {20, 9}, {13, 3}, {7, 8}};
  for (auto& s : shapes) {
    const int32_t m = s[0], n = s[1];
    Guarded a = filled(m, n, m + 3);
    Guarded b(m, n, m + 2);
    rs::matrix_copy(m, n, a.p(), a.ld, b.p(), b.ld);
    expect_block(b, [](int32_t, int32_t) { return true; }, val);
  }
}

TEST(DenseHelpers, TransposedCopy) {
  const int32_t shapes[][2] = {{1, 6}, {6, 1}, {4, 4}, {5, 7}, {11, 3}};
  for (auto& s : shapes) {
    const int32_t m = s[0], n = s[1];
    Guarded a = filled(m, n, m + 1);
    Guarded b(n, m, n + 2);
    rs::matrix_copy_transposed(m, n, a.p(), a.ld, b.p(), b.ld);
    expect_block(b, [](int32_t, int32_t) { return true; },
                 [](int32_t i, int32_t j) { return val(j, i); });
  }
}

TEST(DenseHelpers, TriangleCopiesLeaveOtherTriangle) {
  for (int32_t n : {1, 2, 5, 12, 13, 17}) {
    Guarded a = filled(n, n, n + 1);
    Guarded lo(n, n, n + 2), up(n, n, n + 2);
    rs::matrix_copy_lower(n, a.p(), a.ld, lo.p(), lo.ld);
    rs::matrix_copy_upper(n, a.p(), a.ld, up.p(), up.ld);
    expect_block(lo, [](int32_t i, int32_t j) { return i >= j; }, val);
    expect_block(up, [](int32_t i, int32_t j) { return i <= j; }, val);
  }
}

TEST(DenseHelpers, IdentityAndZero) {
  for (int32_t n : {1, 2, 12, 13, 14, 30}) {
    Guarded a(n, n, n + 3);
    rs::matrix_set_identity(n, a.p(), a.ld);
    expect_block(a, [](int32_t, int32_t) { return true; },
                 [](int32_t i, int32_t j) { return i == j ? 1.0 : 0.0; });
    Guarded z(n, n + 1, n + 2);
    rs::matrix_set_zero(n, n + 1, z.p(), z.ld);
    expect_block(z, [](int32_t, int32_t) { return true; }, [](int32_t, int32_t) { return 0.0; });
  }
}

TEST(DenseHelpers, SubtractAndOuterProduct) {
  for (int32_t n : {1, 4, 7}) {
    const int32_t m = 5;
    Guarded a = filled(m, n, m + 1);
    Guarded b(m, n, m + 2);
    for (int32_t j = 0; j < n; ++j)
      for (int32_t i = 0; i < m; ++i) b.at(i, j) = 3.0 * val(i, j);
    rs::matrix_subtract(m, n, a.p(), a.ld, b.p(), b.ld);
    expect_block(b, [](int32_t, int32_t) { return true; },
                 [](int32_t i, int32_t j) { return 3.0 * val(i, j) - val(i, j); });

    std::vector<double> x(m), y(n);
    for (int32_t i = 0; i < m; ++i) x[i] = 0.5 + i;
    for (int32_t j = 0; j < n; ++j) y[j] = -1.25 * (j + 1);
    Guarded c(m, n, m, 99.0);  // old contents must vanish
    rs::matrix_outer_product(m, n, x.data(), y.data(), c.p());
    for (int32_t j = 0; j < n; ++j)
      for (int32_t i = 0; i < m; ++i) ASSERT_EQ(c.at(i, j), y[j] * x[i]);
    ASSERT_EQ(c.a[7], 99.0);
    ASSERT_EQ(c.a[8 + m * n], 99.0);
  }
}

TEST(DenseHelpers, Rank1UpdateLower) {
  for (int32_t n : {1, 5, 9}) {
    const double alpha = 0.75;
    Guarded a = filled(n, n, n + 1);
    std::vector<double> v(n), v0(n);
    for (int32_t i = 0; i < n; ++i) v[i] = v0[i] = 1.0 / (i + 2.0);
    rs::matrix_rank1_update_lower(n, alpha, v.data(), a.p(), a.ld);
    for (int32_t j = 0; j < n; ++j) {
      EXPECT_EQ(v[j], alpha * v0[j]);
      for (int32_t i = 0; i < n; ++i) {
        const double want = i >= j ? val(i, j) - (alpha * v0[j]) * v0[i] : val(i, j);
        ASSERT_EQ(a.at(i, j), want);
      }
    }
  }
}

TEST(DenseHelpers, VdvtMultiply) {
  for (int32_t n : {0, 1, 3, 8, 11, 17}) {
    const int32_t m = 6;
    Guarded v = filled(m, n > 0 ? n : 1, m + 2);
    std::vector<double> d(n > 0 ? n : 1), x(m), y(m, kSentinel);
    for (int32_t j = 0; j < n; ++j) d[j] = 0.5 * (j + 1);
    for (int32_t i = 0; i < m; ++i) x[i] = 1.0 - 0.25 * i;
    rs::matrix_vdvt_multiply(m, n, v.p(), v.ld, d.data(), x.data(), y.data());
    for (int32_t i = 0; i < m; ++i) {
      if (n == 0) {
        ASSERT_EQ(y[i], kSentinel);
        continue;
      }
      double want = 0.0, scale = 0.0;
      for (int32_t k = 0; k < n; ++k) {
        double t = 0.0;
        for (int32_t r = 0; r < m; ++r) t += x[r] * val(r, k);
        want += t * d[k] * val(i, k);
        scale += std::fabs(t * d[k] * val(i, k));
      }
      ASSERT_NEAR(y[i], want, 1e-14 * scale);
    }
  }
}

TEST(DenseHelpers, ZeroSizesTouchNothing) {
  Guarded a = filled(4, 4, 5);
  Guarded b(4, 4, 5);
  std::vector<double> x(4, 1.0);
  rs::matrix_copy(0, 3, a.p(), a.ld, b.p(), b.ld);
  rs::matrix_copy(3, 0, a.p(), a.ld, b.p(), b.ld);
  rs::matrix_copy_transposed(0, 3, a.p(), a.ld, b.p(), b.ld);
  rs::matrix_copy_lower(0, a.p(), a.ld, b.p(), b.ld);
  rs::matrix_copy_upper(0, a.p(), a.ld, b.p(), b.ld);
  rs::matrix_set_identity(0, b.p(), b.ld);
  rs::matrix_set_zero(0, 4, b.p(), b.ld);
  rs::matrix_set_zero(4, 0, b.p(), b.ld);
  rs::matrix_subtract(4, 0, a.p(), a.ld, b.p(), b.ld);
  rs::matrix_rank1_update_lower(0, 2.0, x.data(), b.p(), b.ld);
  rs::matrix_outer_product(0, 4, x.data(), x.data(), b.p());
  rs::matrix_outer_product(4, 0, x.data(), x.data(), b.p());
  rs::matrix_vdvt_multiply(4, 0, a.p(), a.ld, x.data(), x.data(), b.p());
  expect_block(b, [](int32_t, int32_t) { return false; }, val);
}

}  // namespace
