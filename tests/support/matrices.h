// Test matrices and measures shared by the test programs.
#pragma once

#include <bit>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

namespace rstest {

inline constexpr double kEps = std::numeric_limits<double>::epsilon();  // 2^-52

// True when a and b have the same bits (NaNs by payload, -0 apart from +0).
inline bool same_bits(double a, double b) {
  return std::bit_cast<uint64_t>(a) == std::bit_cast<uint64_t>(b);
}

// Column-major m by n matrix with leading dimension ld (>= m).
struct Mat {
  int32_t m = 0, n = 0, ld = 0;
  std::vector<double> a;
  Mat() = default;
  Mat(int32_t rows, int32_t cols, int32_t lead = 0, double fill = 0.0)
      : m(rows),
        n(cols),
        ld(lead > 0 ? lead : (rows > 0 ? rows : 1)),
        a(static_cast<size_t>(ld) * static_cast<size_t>(cols > 0 ? cols : 0), fill) {}
  double& operator()(int32_t i, int32_t j) {
    return a[static_cast<size_t>(i) + static_cast<size_t>(j) * ld];
  }
  double operator()(int32_t i, int32_t j) const {
    return a[static_cast<size_t>(i) + static_cast<size_t>(j) * ld];
  }
  double* data() { return a.data(); }
  const double* data() const { return a.data(); }
};

// Uniform entries in [-1, 1).
Mat random_matrix(int32_t m, int32_t n, uint64_t seed, int32_t ld = 0);
// Random symmetric positive definite matrix: B B' + n I (full, both triangles).
// The m by n random_matrix(m, n, seed) times scale, stored row-major.
std::vector<double> random_rowmajor(int32_t m, int32_t n, uint64_t seed, double scale = 1.0);

Mat random_spd(int32_t n, uint64_t seed, int32_t ld = 0);
// random_spd(n, seed) stored row-major (symmetric: the same array either way).
std::vector<double> random_spd_rowmajor(int32_t n, uint64_t seed);
// Symmetric positive definite with eigenvalues graded from 1 down to cond^-1.
Mat graded_spd(int32_t n, double cond, uint64_t seed);
// C = op(A) op(B) with plain loops (reference for small sizes).
Mat multiply(const Mat& a, bool ta, const Mat& b, bool tb);
double frobenius(const Mat& a);
double max_abs(const Mat& a);
// || A - B ||_F over the leading m by n block.
double diff_frobenius(const Mat& a, const Mat& b);
// || Q'Q - I ||_F for the n columns of Q.
double orthogonality(const Mat& q);

}  // namespace rstest
