// Eigenpair sort: order, conjugate pairs, vector permutation, failures.
#include "api/eigenpair_sort.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "common/constants.h"

namespace {

struct SortCase {
  std::vector<double> re, im;
  std::vector<double> vectors;  // row-major n x n, vector k in column k
  std::vector<int32_t> scratch;
  rs::EigenSortRequest req{};

  SortCase(std::vector<double> r, std::vector<double> i, bool with_vectors = true) : re(r), im(i) {
    const int32_t n = static_cast<int32_t>(re.size());
    scratch.assign(static_cast<size_t>(8 * std::max(n, 1)), -7);
    if (with_vectors) {
      // Column k holds the marker k + 1 in every row, so moves are visible.
      vectors.resize(static_cast<size_t>(n) * n);
      for (int32_t t = 0; t < n; ++t)
        for (int32_t k = 0; k < n; ++k) vectors[t * n + k] = k + 1 + 0.001 * t;
    }
    req.count = n;
    req.re = re.data();
    req.im = im.data();
    req.vectors = with_vectors ? vectors.data() : nullptr;
    req.ld = with_vectors ? n : 0;
    req.layout = 0;
    req.lo = 0;
    req.hi = n;
    req.stack_capacity = n;
    req.index = scratch.data();
    req.stack = scratch.data() + n;
  }
  int32_t run() { return rs::eigenpair_sort(&req); }
  // Original position of the vector now in column k.
  int32_t column_origin(int32_t k) const { return static_cast<int32_t>(vectors[k]) - 1; }
};

TEST(EigenpairSort, RealValuesDescendingWithVectors) {
  SortCase c({1, 3, 2}, {0, 0, 0});
  ASSERT_EQ(c.run(), 0);
  EXPECT_EQ(c.re, (std::vector<double>{3, 2, 1}));
  EXPECT_EQ(c.column_origin(0), 1);
  EXPECT_EQ(c.column_origin(1), 2);
  EXPECT_EQ(c.column_origin(2), 0);
  // Every row moves the same way.
  const int32_t n = 3;
  for (int32_t t = 0; t < n; ++t)
    for (int32_t k = 0; k < n; ++k)
      EXPECT_DOUBLE_EQ(c.vectors[t * n + k], c.column_origin(k) + 1 + 0.001 * t);
}

TEST(EigenpairSort, ConjugatePairPositiveFirst) {
  SortCase c({0, 0}, {-1, 1});
  ASSERT_EQ(c.run(), 0);
  EXPECT_EQ(c.im, (std::vector<double>{1, -1}));
  EXPECT_EQ(c.column_origin(0), 1);
  EXPECT_EQ(c.column_origin(1), 0);
}

TEST(EigenpairSort, TwoPairsSameValueKeepPartners) {
  // Driver order: (a, conj a) at 0,1 and (b, conj b) at 2,3 with equal values.
  SortCase c({2, 2, 2, 2}, {3, -3, 3, -3});
  ASSERT_EQ(c.run(), 0);
  for (int q = 0; q < 4; q += 2) {
    EXPECT_GT(c.im[q], 0);
    EXPECT_LT(c.im[q + 1], 0);
    // The partner of the value that came from driver position p is p + 1.
    EXPECT_EQ(c.column_origin(q + 1), c.column_origin(q) + 1);
  }
}

TEST(EigenpairSort, OddRunOfNearEqualComplexValuesFails) {
  SortCase c({1, 1, 1}, {2, -2, 2});
  std::vector<double> before = c.vectors;
  EXPECT_EQ(c.run(), -1);
  EXPECT_EQ(c.vectors, before);
}

TEST(EigenpairSort, TinyImaginaryPartCountsAsReal) {
  SortCase c({5, 4}, {1e-16, 0});
  ASSERT_EQ(c.run(), 0);
  EXPECT_LT(c.scratch[0], 0);  // index marks it complex
  EXPECT_EQ(c.re, (std::vector<double>{5, 4}));
}

// Conjugate pairs in the driver's layout (exact conjugates at positions
// o, o + 1, the positive one first) whose imaginary parts lie below the tie
// tolerance, mixed with real values of near-equal real parts: after the
// sort each pair stands adjacent with its positive member first, followed
// by its own partner, and the vectors follow.  The quicksort (n > 8) is
// free to separate or reverse such tied members.
TEST(EigenpairSort, PairsBelowTheToleranceStayTogether) {
  const double tau = rs::kEigenSortTolerance;
  struct Case {
    const char* name;
    int pairs;
    double re_step;   // real part of pair p: re_step * ((p * 5) % pairs)
    double im;        // imaginary magnitude of pair p: im * (p + 1)
    double real_gap;  // a real value after each pair at its real part + real_gap
  };
  const Case cases[] = {
      {"zero eigenvalues of a reduced rank", 6, 1e-17, 1e-18, 3e-17},
      {"one tied cluster", 5, 0.0, 1e-16, 0.0},
      {"imaginary parts just below the tolerance", 7, 2e-16, 0.13 * tau, 5e-16},
      {"spread real parts", 9, 0.25, 1e-16, 1e-16},
      {"no reals between", 12, 3e-17, 7e-18, -1.0},
  };
  for (const Case& cs : cases) {
    SCOPED_TRACE(cs.name);
    std::vector<double> re, im;
    for (int p = 0; p < cs.pairs; ++p) {
      const double r = cs.re_step * ((p * 5) % cs.pairs), t = cs.im * (p + 1);
      ASSERT_LT(t, tau);
      re.insert(re.end(), {r, r});
      im.insert(im.end(), {t, -t});
      if (cs.real_gap >= 0) {
        re.push_back(r + cs.real_gap);
        im.push_back(0.0);
      }
    }
    const std::vector<double> re0 = re, im0 = im;
    SortCase c(re, im, true);
    ASSERT_EQ(c.run(), 0);
    const int n = static_cast<int>(re.size());
    ASSERT_GT(n, 8);
    for (int k = 1; k < n; ++k) EXPECT_GE(c.re[k - 1], c.re[k] - tau) << k;
    for (int k = 0; k < n; ++k) {
      // Every entry still carries its own vector.
      const int origin = c.column_origin(k);
      EXPECT_EQ(c.re[k], re0[origin]) << k;
      EXPECT_EQ(c.im[k], im0[origin]) << k;
    }
    for (int k = 0; k < n; ++k) {
      if (c.im[k] == 0) continue;
      const bool paired = c.im[k] > 0 && k + 1 < n && c.im[k + 1] == -c.im[k] &&
                          c.column_origin(k + 1) == c.column_origin(k) + 1;
      EXPECT_TRUE(paired) << "position " << k;
      if (!paired) break;
      ++k;
    }
  }
}

TEST(EigenpairSort, TieWithinToleranceIsStable) {
  // Real parts one ulp apart with zero imaginary parts: the plain comparison
  // of real parts still decides, so the larger comes first.
  const double up = std::nextafter(1.0, 2.0);
  SortCase c({1, up}, {0, 0});
  ASSERT_EQ(c.run(), 0);
  EXPECT_EQ(c.re[0], up);
  EXPECT_EQ(c.column_origin(0), 1);
}

TEST(EigenpairSort, StackExhaustedLeavesVectors) {
  std::vector<double> re(12), im(12, 0.0);
  for (int k = 0; k < 12; ++k) re[k] = k;
  SortCase c(re, im);
  c.req.stack_capacity = 0;
  std::vector<double> before = c.vectors;
  EXPECT_EQ(c.run(), 1000);
  EXPECT_EQ(c.vectors, before);
}

TEST(EigenpairSort, RandomValuesMatchReferenceOrder) {
  std::mt19937_64 gen(42);
  std::uniform_real_distribution<double> u(-10, 10);
  for (int n : {1, 7, 8, 9, 33, 200}) {
    std::vector<double> re(n), im(n, 0.0);
    for (auto& x : re) x = u(gen);
    SortCase c(re, im, true);
    ASSERT_EQ(c.run(), 0);
    std::vector<double> want = re;
    std::sort(want.begin(), want.end(), std::greater<double>());
    EXPECT_EQ(c.re, want) << n;
    for (int k = 0; k < n; ++k) EXPECT_EQ(re[c.column_origin(k)], c.re[k]);
  }
}

TEST(EigenpairSort, RandomConjugatePairsStayTogether) {
  std::mt19937_64 gen(7);
  std::uniform_real_distribution<double> u(-5, 5);
  for (int pairs : {1, 4, 5, 30}) {
    std::vector<double> re, im;
    for (int p = 0; p < pairs; ++p) {
      double a = u(gen), b = std::fabs(u(gen)) + 0.1;
      re.push_back(a);
      im.push_back(b);
      re.push_back(a);
      im.push_back(-b);
      re.push_back(u(gen));
      im.push_back(0.0);
    }
    SortCase c(re, im, true);
    ASSERT_EQ(c.run(), 0);
    const int n = static_cast<int>(re.size());
    for (int k = 1; k < n; ++k) EXPECT_GE(c.re[k - 1], c.re[k] - 1e-15);
    for (int k = 0; k < n; ++k) {
      if (c.im[k] > 0) {
        ASSERT_LT(k + 1, n);
        EXPECT_EQ(c.im[k + 1], -c.im[k]);
        EXPECT_EQ(c.column_origin(k + 1), c.column_origin(k) + 1);
      }
    }
  }
}

TEST(EigenpairSort, RunLayoutAndSecondMatrix) {
  // Vector k as the run of n doubles at k*ld; a second matrix permuted too.
  SortCase c({1, 3, 2}, {0, 0, 0}, false);
  const int32_t n = 3, ld = 4;
  std::vector<double> runs(static_cast<size_t>(ld) * n, -1.0), second(9);
  for (int k = 0; k < n; ++k)
    for (int t = 0; t < n; ++t) runs[k * ld + t] = 10 * k + t;
  for (int t = 0; t < n; ++t)
    for (int k = 0; k < n; ++k) second[t * n + k] = k;
  c.req.vectors = runs.data();
  c.req.ld = ld;
  c.req.layout = 1;
  c.req.vectors_2 = second.data();
  c.req.ld_2 = n;
  c.req.layout_2 = 0;
  ASSERT_EQ(c.run(), 0);
  const int origin[3] = {1, 2, 0};
  for (int k = 0; k < n; ++k) {
    for (int t = 0; t < n; ++t) EXPECT_EQ(runs[k * ld + t], 10 * origin[k] + t);
    EXPECT_EQ(runs[k * ld + 3], -1.0);  // padding untouched
    EXPECT_EQ(second[k], origin[k]);
  }
}

}  // namespace
