// The eigen operation's symmetric method: the host's row-major arrays,
// values descending, vectors as columns, the input taken from the vectors
// array, failures passed through untouched, the 64-bit size limit and every
// allocation failure.
#include "api/op_eigen.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <utility>
#include <vector>

#include "common/constants.h"
#include "common/status.h"
#include "kernels/kernels_tuning.h"
#include "reference_host.h"
#include "support/lapack_reduction_oracle.h"
#include "support/matrices.h"
#include "support/test_host.h"
#include "symeig/symeig_driver.h"
#include "symeig/symeig_tuning.h"

namespace {

using rshost::Service;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kGuard = rs::from_bits(0x7FF8DEADBEEF0003ull);

using rstest::same_bits;

bool all_guard(const std::vector<double>& v) {
  return std::all_of(v.begin(), v.end(), [](double x) { return same_bits(x, kGuard); });
}

// Row-major symmetric host matrix (both triangles).
std::vector<double> random_symmetric(int32_t n, uint64_t seed) {
  rstest::Mat r = rstest::random_matrix(n, n, seed);
  std::vector<double> h(static_cast<size_t>(n) * n);
  for (int32_t i = 0; i < n; ++i)
    for (int32_t j = i; j < n; ++j) h[i * n + j] = h[j * n + i] = r(i, j);
  return h;
}

std::vector<double> from_mat(const rstest::Mat& m) {
  const int32_t n = m.n;
  std::vector<double> h(static_cast<size_t>(n) * n);
  for (int32_t i = 0; i < n; ++i)
    for (int32_t j = 0; j < n; ++j) h[i * n + j] = m(i, j);
  return h;
}

// Descending eigenvalues by dsyevd.
std::vector<double> reference_descending(const std::vector<double>& host, int32_t n) {
  std::vector<double> c = host, w(static_cast<size_t>(n));
  EXPECT_EQ(rstest::oracle_dsyevd('N', n, c.data(), n, w.data()), 0);
  std::reverse(w.begin(), w.end());
  return w;
}

class OpEigen : public ::testing::Test {
 protected:
  OpEigen() { fixture_.solver()->options[0] = 1; }
  rshost::ReferenceHost& host() { return fixture_.host(); }
  SolverObject* solver() { return fixture_.solver(); }
  int32_t eigen(double* a, int32_t n, double* values, double* vectors) {
    return solver()->op_eigen(solver(), a, n, values, vectors);
  }
  rstest::SolverFixture fixture_;
};

// ---------------------------------------------------------------------------

TEST_F(OpEigen, ExampleWithVectorsLeavesATouched) {
  std::vector<double> a(4, kGuard), values(2, kGuard), vectors = {2, 1, 1, 2};
  ASSERT_EQ(eigen(a.data(), 2, values.data(), vectors.data()), 0);
  EXPECT_NEAR(values[0], 3.0, 1e-15);
  EXPECT_NEAR(values[1], 1.0, 1e-15);
  const double r = std::sqrt(0.5);
  // Column 0 = +-(1, 1)/sqrt(2), column 1 = +-(1, -1)/sqrt(2) (row-major).
  EXPECT_NEAR(std::fabs(vectors[0]), r, 1e-15);
  EXPECT_NEAR(vectors[2], vectors[0], 1e-15);
  EXPECT_NEAR(std::fabs(vectors[1]), r, 1e-15);
  EXPECT_NEAR(vectors[3], -vectors[1], 1e-15);
  EXPECT_TRUE(all_guard(a));
}

TEST_F(OpEigen, ValuesOnlyDescendingAndAChanged) {
  const int32_t n = 30;
  std::vector<double> a = random_symmetric(n, 8), before = a, values(n + 4, kGuard);
  std::vector<double> ref = reference_descending(a, n);
  ASSERT_EQ(eigen(a.data(), n, values.data(), nullptr), 0);
  for (int32_t i = 0; i < n; ++i) EXPECT_NEAR(values[i], ref[i], 16 * n * rstest::kEps) << i;
  for (int32_t i = n; i < n + 4; ++i) EXPECT_TRUE(same_bits(values[i], kGuard));
  EXPECT_NE(a, before);
}

TEST_F(OpEigen, EmptyMatrix) {
  double a = kGuard, values = kGuard, vectors = kGuard;
  EXPECT_EQ(eigen(&a, 0, &values, &vectors), 0);
  EXPECT_EQ(eigen(&a, 0, &values, nullptr), 0);
  EXPECT_TRUE(same_bits(a, kGuard) && same_bits(values, kGuard) && same_bits(vectors, kGuard));
}

// Residuals, orthogonality and values against dsyevd over the matrix
// families, on both vector routes (QL/QR at 12, divide and conquer at 60).
TEST_F(OpEigen, FamiliesWithVectors) {
  struct Family {
    const char* name;
    std::vector<double> (*make)(int32_t n);
  };
  const Family families[] = {
      {"random", [](int32_t n) { return random_symmetric(n, 17 + n); }},
      {"clustered", [](int32_t n) { return from_mat(rstest::graded_spd(n, 1.0 + 1e-12, 5)); }},
      {"graded", [](int32_t n) { return from_mat(rstest::graded_spd(n, 1e14, 6)); }},
      {"zero", [](int32_t n) { return std::vector<double>(static_cast<size_t>(n) * n, 0.0); }},
      {"diagonal",
       [](int32_t n) {
         std::vector<double> h(static_cast<size_t>(n) * n, 0.0);
         for (int32_t i = 0; i < n; ++i) h[i * n + i] = std::cos(1.0 + i) * (i % 3 ? 1 : -4);
         return h;
       }},
      {"tiny",
       [](int32_t n) {
         std::vector<double> h = random_symmetric(n, 23);
         for (double& x : h) x *= 1e-300;
         return h;
       }},
      {"huge",
       [](int32_t n) {
         std::vector<double> h = random_symmetric(n, 29);
         for (double& x : h) x *= 1e300;
         return h;
       }},
  };
  for (int32_t n : {12, 60}) {
    for (const Family& f : families) {
      SCOPED_TRACE(testing::Message() << f.name << " n " << n);
      const std::vector<double> input = f.make(n);
      double scale = 0;
      for (double x : input) scale = std::max(scale, std::fabs(x));
      // Residuals are measured on the matrix brought to unit scale.
      const double unit = scale > 0 ? scale : 1.0;
      std::vector<double> full(input.size());
      for (size_t k = 0; k < input.size(); ++k) full[k] = input[k] / unit;
      std::vector<double> ref = reference_descending(full, n);

      std::vector<double> a(input.size(), kGuard), values(n, kGuard), vectors = input;
      ASSERT_EQ(eigen(a.data(), n, values.data(), vectors.data()), 0);
      EXPECT_TRUE(all_guard(a));
      for (int32_t i = 0; i < n; ++i) values[i] /= unit;
      for (int32_t i = 0; i < n; ++i)
        EXPECT_NEAR(values[i], ref[i], 16 * n * rstest::kEps) << "value " << i;
      for (int32_t i = 0; i + 1 < n; ++i) EXPECT_GE(values[i], values[i + 1]) << i;
      // Row-major with vector k in column k is column-major V' : transpose.
      std::vector<double> v(vectors.size());
      for (int32_t i = 0; i < n; ++i)
        for (int32_t k = 0; k < n; ++k) v[i + k * n] = vectors[i * n + k];
      if (scale > 0) {
        EXPECT_LE(rstest::eigen_residual(n, full.data(), v.data(), n, values.data()), 10.0);
      }
      EXPECT_LE(rstest::eigen_orthogonality(n, v.data(), n), 10.0);

      // Values only, from A, by the root-free route.
      std::vector<double> a2 = input, values2(n, kGuard);
      ASSERT_EQ(eigen(a2.data(), n, values2.data(), nullptr), 0);
      for (int32_t i = 0; i < n; ++i)
        EXPECT_NEAR(values2[i] / unit, ref[i], 16 * n * rstest::kEps) << "value only " << i;
    }
  }
}

// A host matrix whose row-major upper triangle (the part the driver reads)
// is zero gets zero values and, as vectors, the identity whatever its lower
// triangle holds; among the n equal values the sort may order the columns
// in any way, so the result is a permutation matrix.
TEST_F(OpEigen, ZeroReadTriangleGivesTheIdentity) {
  for (int32_t n : {3, 40}) {
    SCOPED_TRACE(n);
    std::vector<double> a(static_cast<size_t>(n) * n, kGuard), values(n, kGuard),
        vectors(static_cast<size_t>(n) * n, 0.0);
    for (int32_t i = 0; i < n; ++i)
      for (int32_t j = 0; j < i; ++j) vectors[i * n + j] = 1.0 + i + j;
    ASSERT_EQ(eigen(a.data(), n, values.data(), vectors.data()), 0);
    std::vector<int> hits_row(n, 0), hits_col(n, 0);
    for (int32_t i = 0; i < n; ++i) {
      EXPECT_EQ(values[i], 0.0);
      for (int32_t j = 0; j < n; ++j) {
        const double x = vectors[i * n + j];
        ASSERT_TRUE(x == 0.0 || x == 1.0) << i << "," << j << " holds " << x;
        if (x == 1.0) ++hits_row[i], ++hits_col[j];
      }
    }
    for (int32_t i = 0; i < n; ++i) EXPECT_TRUE(hits_row[i] == 1 && hits_col[i] == 1) << i;
    EXPECT_TRUE(all_guard(a));
  }
}

// A NaN coupling, on which the driver alone runs to its sweep limit and
// fails with 10, is stopped by the input screen before the driver: the same
// status, with nothing made and nothing written.
TEST_F(OpEigen, NaNCouplingStoppedBeforeTheDriver) {
  for (int32_t n : {10, 40}) {
    SCOPED_TRACE(n);
    std::vector<double> input = random_symmetric(n, 31);
    input[1] = input[n] = kNaN;  // a NaN coupling that never converges
    for (bool with_vectors : {true, false}) {
      const int64_t blocks = host().live_blocks();
      const int64_t calls = host().calls(Service::kAllocate);
      std::vector<double> a = input, values(n, kGuard), vectors = input;
      const int32_t status =
          eigen(a.data(), n, values.data(), with_vectors ? vectors.data() : nullptr);
      // The same call on the driver alone.
      std::vector<double> m = input, w(n, kGuard);
      std::vector<double> work(
          static_cast<size_t>(rs::op_eigen_symmetric_work(with_vectors ? 'V' : 'N', n)));
      std::vector<int32_t> iwork(static_cast<size_t>(5 * n + 3));
      const int32_t direct = rs::symeig_driver(with_vectors ? 'V' : 'N', n, m.data(), n, w.data(),
                                               work.data(), iwork.data());
      ASSERT_EQ(direct, rs::kStatusNoConvergence);
      EXPECT_EQ(status, rs::kStatusNonFiniteInput);
      EXPECT_TRUE(all_guard(values));
      for (size_t k = 0; k < input.size(); ++k) {
        ASSERT_TRUE(same_bits(a[k], input[k])) << k;
        ASSERT_TRUE(same_bits(vectors[k], input[k])) << k;
      }
      EXPECT_EQ(host().calls(Service::kAllocate), calls);
      EXPECT_EQ(host().live_blocks(), blocks);
    }
  }
}

// NaN, +Inf or -Inf anywhere in the triangle the driver reads (the host's
// row-major upper triangle with the diagonal) gives 10 at once: nothing is
// made, A, the vectors array and values keep every bit.  The order-1 route
// and the zero shortcut are screened too.
TEST_F(OpEigen, NonFiniteReadTriangleGives10AtOnce) {
  const double inf = std::numeric_limits<double>::infinity();
  for (int32_t n : {1, 2, 3, 26, 300}) {
    const std::vector<double> base = random_symmetric(n, 70 + n);
    const std::vector<double> zero(static_cast<size_t>(n) * n, 0.0);
    // Positions (row, column) in the read triangle.
    const std::pair<int32_t, int32_t> spots[] = {
        {0, 0}, {n - 1, n - 1}, {0, n - 1}, {n / 2, n / 2}};
    for (double bad : {kNaN, inf, -inf}) {
      for (const auto& spot : spots) {
        for (const std::vector<double>* start : {&base, &zero}) {
          std::vector<double> input = *start;
          input[static_cast<size_t>(spot.first) * n + spot.second] = bad;
          for (bool with_vectors : {true, false}) {
            SCOPED_TRACE(testing::Message()
                         << "n " << n << " entry " << bad << " at (" << spot.first << ","
                         << spot.second << ") vectors " << with_vectors
                         << (start == &zero ? " zero" : " random"));
            const int64_t blocks = host().live_blocks();
            const int64_t calls = host().calls(Service::kAllocate);
            std::vector<double> a = input, values(n, kGuard), vectors = input;
            const int32_t status =
                eigen(a.data(), n, values.data(), with_vectors ? vectors.data() : nullptr);
            EXPECT_EQ(status, rs::kStatusNonFiniteInput);
            EXPECT_TRUE(all_guard(values));
            for (size_t k = 0; k < input.size(); ++k) {
              ASSERT_TRUE(same_bits(a[k], input[k])) << k;
              ASSERT_TRUE(same_bits(vectors[k], input[k])) << k;
            }
            EXPECT_EQ(host().calls(Service::kAllocate), calls);
            EXPECT_EQ(host().live_blocks(), blocks);
          }
        }
      }
    }
  }
}

// The screen reads only that triangle: NaN and Inf in the strictly lower
// triangle change nothing (values only; with vectors the array is
// overwritten anyway), bit for bit.
TEST_F(OpEigen, NonFiniteUnreadTriangleIsIgnored) {
  for (int32_t n : {3, 26}) {
    SCOPED_TRACE(n);
    const std::vector<double> input = random_symmetric(n, 5 + n);
    std::vector<double> clean = input, values_clean(n), vectors_clean = input;
    ASSERT_EQ(eigen(clean.data(), n, values_clean.data(), nullptr), 0);
    std::vector<double> dirty = input, values_dirty(n);
    dirty[static_cast<size_t>(n - 1) * n] = kNaN;
    dirty[static_cast<size_t>(n - 1) * n + 1] = std::numeric_limits<double>::infinity();
    ASSERT_EQ(eigen(dirty.data(), n, values_dirty.data(), nullptr), 0);
    for (int32_t i = 0; i < n; ++i) EXPECT_TRUE(same_bits(values_dirty[i], values_clean[i])) << i;

    std::vector<double> vectors_dirty = input, v_clean(n), v_dirty(n), a(input.size(), kGuard);
    vectors_dirty[static_cast<size_t>(n - 1) * n] = kNaN;
    ASSERT_EQ(eigen(a.data(), n, v_clean.data(), vectors_clean.data()), 0);
    ASSERT_EQ(eigen(a.data(), n, v_dirty.data(), vectors_dirty.data()), 0);
    for (int32_t i = 0; i < n; ++i) EXPECT_TRUE(same_bits(v_dirty[i], v_clean[i])) << i;
    for (size_t k = 0; k < input.size(); ++k)
      EXPECT_TRUE(same_bits(vectors_dirty[k], vectors_clean[k])) << k;
  }
}

// Three 4 by 4 matrices, each with one pair of huge off-diagonal entries
// among O(1) entries, with vectors: non-orthogonal vectors, a bad residual
// and status 10 before the mend of the implicit QL/QR block scaling.
// Checked against dsyevd on the matrix brought to unit scale.
TEST_F(OpEigen, HugePairAmongUnitEntriesWithVectors) {
  const std::vector<std::vector<double>> cases = {
      {-0.4, 0, 1e237, 0, 0, 0, 0, 2, 1e237, 0, 0, -0.2, 0, 2, -0.2, 0},
      {0, 1e233, 0, 0, 1e233, 0, -0.4, 0, 0, -0.4, -2, 0.4, 0, 0, 0.4, 0},
      {0, 1e300, 0, 0, 1e300, 0, 0, -0.9, 0, 0, 0, -1, 0, -0.9, -1, 0}};
  const int32_t n = 4;
  for (size_t c = 0; c < cases.size(); ++c) {
    SCOPED_TRACE(c);
    const std::vector<double>& input = cases[c];
    double scale = 0;
    for (double x : input) scale = std::max(scale, std::fabs(x));
    std::vector<double> full(input.size());
    for (size_t k = 0; k < input.size(); ++k) full[k] = input[k] / scale;
    std::vector<double> ref = reference_descending(input, n);
    for (double& x : ref) x /= scale;

    std::vector<double> a(input.size(), kGuard), values(n, kGuard), vectors = input;
    ASSERT_EQ(eigen(a.data(), n, values.data(), vectors.data()), 0);
    EXPECT_TRUE(all_guard(a));
    for (int32_t i = 0; i < n; ++i) values[i] /= scale;
    for (int32_t i = 0; i < n; ++i) EXPECT_NEAR(values[i], ref[i], 16 * n * rstest::kEps) << i;
    std::vector<double> v(vectors.size());
    for (int32_t i = 0; i < n; ++i)
      for (int32_t k = 0; k < n; ++k) v[i + k * n] = vectors[i * n + k];
    EXPECT_LE(rstest::eigen_residual(n, full.data(), v.data(), n, values.data()), 10.0);
    EXPECT_LE(rstest::eigen_orthogonality(n, v.data(), n), 10.0);
  }
}

// Every allocation of the call (four arrays, then the context) failing in
// turn gives -1 with nothing written and nothing left allocated; the next
// index lets the call through.
TEST_F(OpEigen, AllocationFailureAtEveryIndex) {
  const int32_t n = 8;
  const std::vector<double> input = random_symmetric(n, 3);
  for (bool with_vectors : {true, false}) {
    for (int64_t k = 1; k <= 6; ++k) {
      SCOPED_TRACE(testing::Message() << "vectors " << with_vectors << " k " << k);
      const int64_t blocks = host().live_blocks();
      std::vector<double> a = input, values(n, kGuard), vectors = input;
      host().fail_call(Service::kAllocate, k);
      const int32_t status =
          eigen(a.data(), n, values.data(), with_vectors ? vectors.data() : nullptr);
      host().fail_call(Service::kAllocate, 0);
      EXPECT_EQ(host().live_blocks(), blocks);
      if (k <= 5) {
        EXPECT_EQ(status, rs::kStatusRejected);
        EXPECT_TRUE(all_guard(values));
        EXPECT_EQ(a, input);
        EXPECT_EQ(vectors, input);
      } else {
        EXPECT_EQ(status, 0);
      }
    }
  }
}

// Sizes out of range are rejected before anything is made or written: a
// negative order, and working arrays of 2^31 bytes or more (with vectors
// from n = 11584, values only from n = 932068), formed in 64 bits.
TEST_F(OpEigen, OutOfRangeSizesRejectedBeforeAnything) {
  std::vector<double> a(16, kGuard), values(16, kGuard), vectors(16, kGuard);
  const int64_t calls = host().calls(Service::kAllocate);
  EXPECT_EQ(eigen(a.data(), -1, values.data(), vectors.data()), rs::kStatusRejected);
  EXPECT_EQ(eigen(a.data(), -3, values.data(), nullptr), rs::kStatusRejected);
  EXPECT_EQ(eigen(a.data(), 11584, values.data(), vectors.data()), rs::kStatusRejected);
  EXPECT_EQ(eigen(a.data(), 932068, values.data(), nullptr), rs::kStatusRejected);
  EXPECT_EQ(eigen(a.data(), std::numeric_limits<int32_t>::max(), values.data(), vectors.data()),
            rs::kStatusRejected);
  EXPECT_EQ(host().calls(Service::kAllocate), calls);
  EXPECT_TRUE(all_guard(a) && all_guard(values) && all_guard(vectors));
}

// The symmetric method's fixed driver allotment holds what the driver needs
// at every order, on both sides of every crossover the driver's workspace
// depends on: a tuning change that outgrows the allotment fails here.
TEST(OpEigenAllotment, SymmetricCoversTheDriverWorkspace) {
  std::vector<int32_t> orders;
  for (int32_t n = 0; n <= 300; ++n) orders.push_back(n);
  for (int32_t c : {rs::kSymeigTwoStageCrossover, rs::kTwoStageFrom48, rs::kTwoStageUpTo48,
                    rs::kTridiagReduceFrom48, rs::kTridiagReduceUpTo48, rs::kTridiagReduceFrom80,
                    rs::kTridiagReduceFrom96, rs::kQrApplyLargeFrom, rs::kQrApplyLargeFrom + 1}) {
    for (int32_t d = -2; d <= 2; ++d) orders.push_back(c + d);
  }
  for (int32_t n : {5000, 10000, 30000, 100000, 932067}) orders.push_back(n);
  for (int32_t n : orders) {
    for (char job : {'N', 'V', 'X'}) {
      EXPECT_GE(rs::op_eigen_symmetric_work(job, n), rs::symeig_driver_work(job, n))
          << "job " << job << " n " << n;
    }
  }
}

// The entry of the symmetric method by itself behaves as the slot does.
TEST_F(OpEigen, SymmetricEntryMatchesTheSlot) {
  const int32_t n = 6;
  std::vector<double> input = random_symmetric(n, 12);
  std::vector<double> a1(36, kGuard), v1 = input, w1(n), a2(36, kGuard), v2 = input, w2(n);
  ASSERT_EQ(eigen(a1.data(), n, w1.data(), v1.data()), 0);
  ASSERT_EQ(rs::op_eigen_symmetric(solver(), a2.data(), n, w2.data(), v2.data()), 0);
  EXPECT_EQ(w1, w2);
  EXPECT_EQ(v1, v2);
}

}  // namespace
