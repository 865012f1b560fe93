// Decreasing sort: orders and multisets over lengths around its crossovers,
// ties and signed zeros, sorted input left untouched, NaN input ends.
#include "svd/svd_sort.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "support/matrices.h"
#include "svd/svd_tuning.h"

namespace {

std::vector<uint64_t> sorted_bits(const std::vector<double>& v) {
  std::vector<uint64_t> b;
  for (double x : v) b.push_back(std::bit_cast<uint64_t>(x));
  std::sort(b.begin(), b.end());
  return b;
}

struct Pattern {
  std::string name;
  std::vector<double> (*make)(int n, std::mt19937_64& gen);
};

std::vector<double> random_ties(int n, std::mt19937_64& gen) {
  std::uniform_int_distribution<int> u(-5, 5);
  std::vector<double> v;
  for (int i = 0; i < n; ++i) v.push_back(0.5 * u(gen));
  return v;
}
std::vector<double> random_distinct(int n, std::mt19937_64& gen) {
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  std::vector<double> v;
  for (int i = 0; i < n; ++i) v.push_back(u(gen));
  return v;
}
std::vector<double> increasing(int n, std::mt19937_64&) {
  std::vector<double> v;
  for (int i = 0; i < n; ++i) v.push_back(i);
  return v;
}
std::vector<double> decreasing_ties(int n, std::mt19937_64&) {
  std::vector<double> v;
  for (int i = 0; i < n; ++i) v.push_back(-(i / 3));
  return v;
}
std::vector<double> all_equal(int n, std::mt19937_64&) { return std::vector<double>(n, 2.5); }
// Signed zeros among positive and negative values.
std::vector<double> signed_zeros(int n, std::mt19937_64& gen) {
  std::uniform_int_distribution<int> u(0, 4);
  std::vector<double> v;
  for (int i = 0; i < n; ++i) {
    const int k = u(gen);
    v.push_back(k == 0 ? -0.0 : k == 1 ? 0.0 : k == 2 ? 1.0 : k == 3 ? -1.0 : 0.25 * i);
  }
  return v;
}
std::vector<double> organ_pipe(int n, std::mt19937_64&) {
  std::vector<double> v;
  for (int i = 0; i < n; ++i) v.push_back(std::min(i, n - 1 - i));
  return v;
}
std::vector<double> nearly_sorted(int n, std::mt19937_64& gen) {
  std::vector<double> v;
  for (int i = 0; i < n; ++i) v.push_back(n - i);
  if (n < 2) return v;
  std::uniform_int_distribution<int> u(0, n - 1);
  for (int k = 0; k < 3; ++k) std::swap(v[u(gen)], v[u(gen)]);
  return v;
}

const Pattern kPatterns[] = {
    {"random_ties", random_ties}, {"random_distinct", random_distinct},
    {"increasing", increasing},   {"decreasing_ties", decreasing_ties},
    {"all_equal", all_equal},     {"signed_zeros", signed_zeros},
    {"organ_pipe", organ_pipe},   {"nearly_sorted", nearly_sorted},
};

// Lengths on both sides of the insertion-only limit and of the
// median-of-medians limit.
const int kLengths[] = {0, 1, 2, 3, 7, 8, 9, 40, 41, 100, 1000};

TEST(SvdSortDecreasing, NonIncreasingPermutationOfInput) {
  static_assert(rs::kSvdSortSmallRange == 8 && rs::kSvdSortNintherAbove == 40);
  for (const Pattern& p : kPatterns) {
    for (int n : kLengths) {
      for (uint64_t seed = 1; seed <= 4; ++seed) {
        std::mt19937_64 gen(seed * 1000 + n);
        const std::vector<double> in = p.make(n, gen);
        std::vector<double> v = in;
        rs::svd_sort_decreasing(n, v.data());
        for (int i = 1; i < n; ++i) {
          ASSERT_FALSE(v[i - 1] < v[i]) << p.name << " n=" << n << " at " << i;
        }
        ASSERT_EQ(sorted_bits(v), sorted_bits(in)) << p.name << " n=" << n;
      }
    }
  }
}

// Input already in decreasing order is not touched (one scan, no exchange):
// +0 and -0 tie and keep their places.
TEST(SvdSortDecreasing, SortedInputUnchangedBitForBit) {
  for (int n : kLengths) {
    std::vector<double> v;
    for (int i = 0; i < n; ++i) v.push_back(i % 4 == 1 ? -0.0 : i % 4 == 2 ? 0.0 : (n - i) / 3);
    std::sort(v.begin(), v.end(), [](double a, double b) { return a > b; });
    // Interleave signed zeros inside the run of zeros.
    for (int i = 0; i < n; ++i) {
      if (v[i] == 0.0) v[i] = (i % 2) ? -0.0 : 0.0;
    }
    const std::vector<double> in = v;
    rs::svd_sort_decreasing(n, v.data());
    for (int i = 0; i < n; ++i) ASSERT_TRUE(rstest::same_bits(v[i], in[i])) << n << " at " << i;
  }
}

TEST(SvdSortDecreasing, HandCases) {
  std::vector<double> a = {1, 3, 2, -0.0, 3, 0.0, -1};
  rs::svd_sort_decreasing(7, a.data());
  const double want[] = {3, 3, 2, 1, 0, 0, -1};
  for (int i = 0; i < 7; ++i) EXPECT_EQ(a[i], want[i]);
  double one = -4.0;
  rs::svd_sort_decreasing(1, &one);
  EXPECT_EQ(one, -4.0);
  rs::svd_sort_decreasing(0, nullptr);
}

// NaNs compare equal to everything: the sort ends, keeps the multiset, and
// leaves the finite values around each NaN in order when the NaN is moved
// out (here: NaNs only at the ends of otherwise sorted data).
TEST(SvdSortDecreasing, NanInputEnds) {
  for (int n : {7, 8, 41, 100}) {
    std::mt19937_64 gen(n);
    std::vector<double> v = random_distinct(n, gen);
    v[n / 2] = std::nan("");
    v[0] = std::nan("");
    const std::vector<double> in = v;
    rs::svd_sort_decreasing(n, v.data());
    ASSERT_EQ(sorted_bits(v), sorted_bits(in));
  }
}

}  // namespace
