// The inverse operations through the solver's slots: results against
// LAPACK dpotrf + dpotri with mirroring, the checked inverse's missing-value
// and symmetry checks (rejections before anything is made), the stand-alone
// checker, and the statuses.
#include "api/op_spd_inverse.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "common/constants.h"
#include "reference_host.h"
#include "rynsolve.h"
#include "support/lapack_cholesky_oracle.h"
#include "support/matrices.h"
#include "support/test_host.h"

namespace {

using rshost::Service;

// The inverse of the symmetric matrix held row-major in a (its upper
// triangle), by the oracle, as a full symmetric row-major array.
std::vector<double> oracle_inverse(std::vector<double> a, int n) {
  if (n == 0) return a;
  // Row-major upper = column-major lower.
  EXPECT_EQ(invoracle::dpotrf('L', n, a.data(), n), 0);
  EXPECT_EQ(invoracle::dpotri('L', n, a.data(), n), 0);
  for (int j = 0; j < n; ++j)
    for (int i = j + 1; i < n; ++i)
      a[j + static_cast<size_t>(i) * n] = a[i + static_cast<size_t>(j) * n];
  return a;
}

std::vector<double> spd_rowmajor(int32_t n, uint64_t seed) {
  const rstest::Mat m = rstest::random_spd(n, seed);
  return std::vector<double>(m.a.begin(), m.a.end());  // symmetric: both readings agree
}

double missing_value() { return rs::from_bits(0xFFFF000000000000ull); }

class OpSpdInverse : public ::testing::Test {
 protected:
  void SetUp() override { blocks0_ = host().live_blocks(); }
  int64_t blocks_made() { return host().live_blocks() - blocks0_; }
  SolverObject* solver() { return fixture_.solver(); }
  int32_t inverse(std::vector<double>& a, int32_t n) {
    return solver()->op_spd_inverse(solver(), a.data(), n);
  }
  int32_t checked(std::vector<double>& a, int32_t n) {
    return solver()->op_spd_inverse_checked(solver(), a.data(), n);
  }
  rshost::ReferenceHost& host() { return fixture_.host(); }
  rstest::SolverFixture fixture_;
  int64_t blocks0_ = 0;
};

TEST_F(OpSpdInverse, SmallExample) {
  for (const bool check : {false, true}) {
    std::vector<double> a{4.0, 2.0, 2.0, 5.0};
    EXPECT_EQ(check ? checked(a, 2) : inverse(a, 2), 0);
    EXPECT_EQ(a, (std::vector<double>{0.3125, -0.125, -0.125, 0.25}));
    std::vector<double> one{4.0};
    EXPECT_EQ(check ? checked(one, 1) : inverse(one, 1), 0);
    EXPECT_EQ(one[0], 0.25);
  }
  EXPECT_EQ(blocks_made(), 0);
}

TEST_F(OpSpdInverse, MatchesOracleWithExactSymmetry) {
  for (const int32_t n : {0, 1, 3, 96, 97, 257}) {
    for (const bool check : {false, true}) {
      SCOPED_TRACE(::testing::Message() << "n=" << n << " checked=" << check);
      std::vector<double> a = spd_rowmajor(n, 60 + n);
      const std::vector<double> want = oracle_inverse(a, n);
      ASSERT_EQ(check ? checked(a, n) : inverse(a, n), 0);
      double worst = 0.0, scale = 0.0;
      for (int32_t i = 0; i < n; ++i)
        for (int32_t j = 0; j < n; ++j) {
          const double x = a[static_cast<size_t>(i) * n + j];
          EXPECT_EQ(rs::to_bits(x), rs::to_bits(a[static_cast<size_t>(j) * n + i]));
          worst = std::max(worst, std::fabs(x - want[static_cast<size_t>(i) * n + j]));
          scale = std::max(scale, std::fabs(want[static_cast<size_t>(i) * n + j]));
        }
      if (n > 0) {
        EXPECT_LT(worst / (scale * n * rstest::kEps), 20.0);
      }
      EXPECT_EQ(blocks_made(), 0);
    }
  }
}

// The unchecked inverse reads only the host's upper triangle.
TEST_F(OpSpdInverse, UncheckedReadsTheUpperTriangleOnly) {
  const int32_t n = 5;
  std::vector<double> clean = spd_rowmajor(n, 4);
  std::vector<double> dirty = clean;
  for (int32_t i = 1; i < n; ++i)
    for (int32_t j = 0; j < i; ++j) dirty[static_cast<size_t>(i) * n + j] = missing_value();
  ASSERT_EQ(inverse(clean, n), 0);
  ASSERT_EQ(inverse(dirty, n), 0);
  EXPECT_EQ(std::memcmp(clean.data(), dirty.data(), clean.size() * sizeof(double)), 0);
}

TEST_F(OpSpdInverse, StatusesAndRejections) {
  // Not positive definite: 5, and the result is not mirrored.
  std::vector<double> indefinite{1.0, 2.0, 2.0, 1.0};
  EXPECT_EQ(inverse(indefinite, 2), 5);
  EXPECT_EQ(indefinite[2], 2.0);
  std::vector<double> huge{1e38, 0.0, 0.0, 1.0};
  EXPECT_EQ(checked(huge, 2), 8);

  // Negative order: -1 before anything is made; order 0 does nothing.
  std::vector<double> a{7.0, 7.0};
  const int64_t allocs = host().calls(Service::kAllocate);
  EXPECT_EQ(inverse(a, -1), -1);
  EXPECT_EQ(checked(a, -4), -1);
  EXPECT_EQ(host().calls(Service::kAllocate), allocs);
  EXPECT_EQ(inverse(a, 0), 0);
  EXPECT_EQ(checked(a, 0), 0);
  EXPECT_EQ(a, (std::vector<double>{7.0, 7.0}));

  // The context cannot be made: -1 with A unchanged.
  for (const bool check : {false, true}) {
    std::vector<double> b{4.0, 2.0, 2.0, 5.0};
    host().fail_call(Service::kAllocate, 1);
    EXPECT_EQ(check ? checked(b, 2) : inverse(b, 2), -1);
    host().fail_call(Service::kAllocate, 0);
    EXPECT_EQ(b, (std::vector<double>{4.0, 2.0, 2.0, 5.0}));
    EXPECT_EQ(blocks_made(), 0);
  }
}

// A missing value anywhere, the strictly lower part and the diagonal
// included: -1, A unchanged, nothing allocated.
TEST_F(OpSpdInverse, CheckedRejectsAMissingValueAnywhere) {
  const int32_t n = 4;
  const std::vector<double> base = spd_rowmajor(n, 9);
  for (int32_t pos = 0; pos < n * n; ++pos) {
    SCOPED_TRACE(pos);
    std::vector<double> a = base;
    a[pos] = pos % 2 == 0 ? missing_value() : rs::from_bits(0xFFFF00000000ABCDull);
    const std::vector<double> before = a;
    const int64_t allocs = host().calls(Service::kAllocate);
    EXPECT_EQ(checked(a, n), -1);
    EXPECT_EQ(host().calls(Service::kAllocate), allocs);
    EXPECT_EQ(std::memcmp(a.data(), before.data(), a.size() * sizeof(double)), 0);
  }
  // A negative quiet NaN whose top 16 bits are not all ones is no marker.
  std::vector<double> a = base;
  a[5] = rs::from_bits(0xFFF8000000000000ull);
  EXPECT_NE(checked(a, n), -1);
}

TEST_F(OpSpdInverse, CheckedSymmetryThreshold) {
  // The largest magnitude is 5, the threshold fl(5 * tol); a difference of
  // exactly the threshold passes, the next double above it fails.
  const double t = 5.0 * rs::kPivotTolerance;
  std::vector<double> at{5.0, 0.0, t, 5.0};
  EXPECT_EQ(checked(at, 2), 0);
  std::vector<double> above{5.0, 0.0, std::nextafter(t, 1.0), 5.0};
  const std::vector<double> before = above;
  const int64_t allocs = host().calls(Service::kAllocate);
  EXPECT_EQ(checked(above, 2), -1);
  EXPECT_EQ(above, before);
  EXPECT_EQ(host().calls(Service::kAllocate), allocs);

  std::vector<double> example{1.0, 2.0, 2.0000001, 5.0};
  EXPECT_EQ(checked(example, 2), -1);
  EXPECT_EQ(example, (std::vector<double>{1.0, 2.0, 2.0000001, 5.0}));

  // A NaN difference passes the checks; the sweep decides the status.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  std::vector<double> lower_nan{4.0, 2.0, nan, 5.0};  // never read by the sweep
  EXPECT_EQ(checked(lower_nan, 2), 0);
  EXPECT_EQ(lower_nan, (std::vector<double>{0.3125, -0.125, -0.125, 0.25}));
  std::vector<double> upper_nan{4.0, nan, 2.0, 5.0};
  EXPECT_EQ(checked(upper_nan, 2), 5);
  EXPECT_EQ(blocks_made(), 0);
}

TEST(OpCheckSymmetricInput, StatusesAndDifferenceCounts) {
  int32_t diff = -1;
  const double a1[4] = {1.0, 2.0, 2.0, 1.0};
  EXPECT_EQ(rs::check_symmetric_input(a1, 2, &diff), 0);
  EXPECT_EQ(diff, 0);
  const double a2[4] = {1.0, 2.0, 2.00000000001, 1.0};
  EXPECT_EQ(rs::check_symmetric_input(a2, 2, &diff), 0);
  EXPECT_EQ(diff, 1);
  const double a3[4] = {1.0, 2.0, missing_value(), 1.0};
  EXPECT_EQ(rs::check_symmetric_input(a3, 2, &diff), 17);
  EXPECT_EQ(diff, 0);
  // 3 by 3, pairs visited (1,0), (2,0), (2,1): a small difference, then one
  // beyond the threshold.
  const double a4[9] = {4.0, 1.0, 2.0, 1.0 + 1e-12, 4.0, 3.0, 2.0, 3.5, 4.0};
  EXPECT_EQ(rs::check_symmetric_input(a4, 3, &diff), 10);
  EXPECT_EQ(diff, 1);
  EXPECT_EQ(rs::check_symmetric_input(a4, 0, &diff), 0);
  EXPECT_EQ(diff, 0);
}

}  // namespace
