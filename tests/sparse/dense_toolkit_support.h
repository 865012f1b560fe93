// Helpers of the dense-layout, dense-product, accuracy and basis tests
// (their LAPACK oracle is declared in support/lapack_oracle.h): exactly
// sized heap buffers (so that the sanitizer build catches any access past
// the stated size), BLAS-based dense references and guard checks.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "common/blas.h"
#include "sparse_test_support.h"
#include "support/lapack_oracle.h"
#include "support/matrices.h"

namespace dktest {

using rstest::Mat;

// A heap array of exactly `count` doubles (count may be 0): no slack, so an
// access past its end is a heap overflow under AddressSanitizer.
class Exact {
 public:
  explicit Exact(int64_t count, double fill = 0.0)
      : n_(count), p_(new double[static_cast<size_t>(count > 0 ? count : 0)]) {
    for (int64_t i = 0; i < n_; ++i) p_[i] = fill;
  }
  double* data() { return p_.get(); }
  const double* data() const { return p_.get(); }
  double& operator[](int64_t i) { return p_[i]; }
  double operator[](int64_t i) const { return p_[i]; }
  int64_t size() const { return n_; }

 private:
  int64_t n_;
  std::unique_ptr<double[]> p_;
};

// C := op(A)*op(B) by dgemm on dense copies (m by n result, inner k).
inline Mat gemm(bool ta, bool tb, const Mat& a, const Mat& b) {
  const int32_t m = ta ? a.n : a.m;
  const int32_t k = ta ? a.m : a.n;
  const int32_t n = tb ? b.m : b.n;
  Mat c(m, n);
  if (m > 0 && n > 0) {
    rs::blas::dgemm(ta ? 'T' : 'N', tb ? 'T' : 'N', m, n, k, 1.0, a.data(), a.ld, b.data(), b.ld,
                    0.0, c.data(), c.ld);
  }
  return c;
}

inline Mat absolute(const Mat& a) {
  Mat r = a;
  for (double& v : r.a) v = std::fabs(v);
  return r;
}

// Dense form of |A| with repeated rows adding their magnitudes: the bound
// of a product in which the repeats are summed separately.
inline Mat magnitudes(const sptest::Csc& a) {
  Mat d(a.m, a.n);
  for (int32_t j = 0; j < a.n; ++j)
    for (int32_t k = a.colptr[j]; k < a.colptr[j + 1]; ++k)
      d(a.rowind[k], j) += std::fabs(a.values[k]);
  return d;
}

// Every entry of `got` (m by n view with leading dimension ldc) equals
// base + ref within (terms + 2)*eps*(bound + |base|), where base is the
// prior content when the routine adds and 0 otherwise.
inline void expect_product(const double* got, int32_t ldc, const Mat& ref, const Mat& bound,
                           const double* prior, bool add, int64_t terms, const char* what) {
  for (int32_t j = 0; j < ref.n; ++j) {
    for (int32_t i = 0; i < ref.m; ++i) {
      const int64_t at = static_cast<int64_t>(j) * ldc + i;
      const double base = add ? prior[at] : 0.0;
      const double want = base + ref(i, j);
      const double tol =
          static_cast<double>(terms + 2) * rstest::kEps * (bound(i, j) + std::fabs(base)) + 1e-300;
      ASSERT_LE(std::fabs(got[at] - want), tol) << what << " at (" << i << ", " << j << ")";
    }
  }
}

// The rows m..ld-1 of each of n columns still hold `fill` (by bits).
inline void expect_padding(const double* c, int32_t m, int32_t n, int32_t ld, double fill) {
  for (int32_t j = 0; j < n; ++j)
    for (int32_t i = m; i < ld; ++i)
      ASSERT_TRUE(rstest::same_bits(c[static_cast<int64_t>(j) * ld + i], fill))
          << "padding (" << i << ", " << j << ") written";
}

// The beta values of the switch tests: overwrite, overwrite, add, add, add.
struct BetaCase {
  double beta;
  bool adds;
};
inline const std::vector<BetaCase>& beta_cases() {
  static const std::vector<BetaCase> cases = {
      {0.0, false}, {-0.0, false}, {1.0, true}, {std::nan(""), true}, {2.0, true}};
  return cases;
}

}  // namespace dktest
