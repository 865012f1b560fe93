// Value sort in both directions: orders and multisets over lengths around
// its crossovers, ties and signed zeros, sorted input left untouched, NaN
// input ends with every element kept; and the budgeted insertion pass.
#include "kernels/value_sort.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "kernels/kernels_tuning.h"
#include "support/guarded.h"
#include "support/matrices.h"

namespace {

using rs::SortDirection;

constexpr SortDirection kDirections[] = {SortDirection::kAscending, SortDirection::kDescending};

const char* direction_name(SortDirection d) {
  return d == SortDirection::kAscending ? "ascending" : "descending";
}

// x comes strictly before y in the direction's order.
bool comes_before(SortDirection d, double x, double y) {
  return d == SortDirection::kAscending ? x < y : x > y;
}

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
const int kLengths[] = {0,
                        1,
                        2,
                        3,
                        rs::kValueSortSmallRange - 1,
                        rs::kValueSortSmallRange,
                        rs::kValueSortSmallRange + 1,
                        rs::kValueSortNintherAbove,
                        rs::kValueSortNintherAbove + 1,
                        100,
                        1000};

TEST(ValueSort, OrderedPermutationOfInput) {
  for (SortDirection dir : kDirections) {
    for (const Pattern& p : kPatterns) {
      for (int n : kLengths) {
        for (uint64_t seed = 1; seed <= 4; ++seed) {
          std::mt19937_64 gen(seed * 1000 + n);
          const std::vector<double> in = p.make(n, gen);
          std::vector<double> v = in;
          rs::value_sort(n, v.data(), dir);
          for (int i = 1; i < n; ++i) {
            ASSERT_FALSE(comes_before(dir, v[i], v[i - 1]))
                << direction_name(dir) << " " << p.name << " n=" << n << " at " << i;
          }
          ASSERT_EQ(sorted_bits(v), sorted_bits(in)) << direction_name(dir) << " " << p.name;
        }
      }
    }
  }
}

// Input already in the direction's order is not touched (one scan, no
// exchange): +0 and -0 tie and keep their places.
TEST(ValueSort, SortedInputUnchangedBitForBit) {
  for (SortDirection dir : kDirections) {
    for (int n : kLengths) {
      std::vector<double> v;
      for (int i = 0; i < n; ++i) v.push_back(i % 4 == 1 ? -0.0 : i % 4 == 2 ? 0.0 : (n - i) / 3);
      std::sort(v.begin(), v.end(), [dir](double a, double b) { return comes_before(dir, a, b); });
      // Interleave signed zeros inside the run of zeros.
      for (int i = 0; i < n; ++i) {
        if (v[i] == 0.0) v[i] = (i % 2) ? -0.0 : 0.0;
      }
      const std::vector<double> in = v;
      rs::value_sort(n, v.data(), dir);
      for (int i = 0; i < n; ++i) {
        ASSERT_TRUE(rstest::same_bits(v[i], in[i]))
            << direction_name(dir) << " " << n << " at " << i;
      }
    }
  }
}

TEST(ValueSort, HandCases) {
  std::vector<double> a = {1, 3, 2, -0.0, 3, 0.0, -1};
  rs::value_sort(7, a.data(), SortDirection::kDescending);
  EXPECT_EQ(a, (std::vector<double>{3, 3, 2, 1, 0, 0, -1}));
  a = {1, 3, 2, -0.0, 3, 0.0, -1};
  rs::value_sort(7, a.data(), SortDirection::kAscending);
  EXPECT_EQ(a, (std::vector<double>{-1, 0, 0, 1, 2, 3, 3}));
  for (SortDirection dir : kDirections) {
    double one = -4.0;
    rs::value_sort(1, &one, dir);
    EXPECT_EQ(one, -4.0);
    rs::value_sort(0, nullptr, dir);
  }
}

// Random data with many duplicates and signed zeros, presorted, reversed,
// constant and organ-pipe data, at sizes around the insertion and
// median-of-medians crossovers, against std::sort; nothing written outside
// the array.
TEST(ValueSort, OrdersAnyData) {
  std::mt19937_64 gen(9);
  const int sizes[] = {0,
                       1,
                       2,
                       rs::kValueSortSmallRange - 1,
                       rs::kValueSortSmallRange,
                       rs::kValueSortSmallRange + 1,
                       rs::kValueSortNintherAbove - 1,
                       rs::kValueSortNintherAbove,
                       rs::kValueSortNintherAbove + 1,
                       100,
                       1000,
                       5000};
  for (SortDirection dir : kDirections) {
    for (int n : sizes) {
      for (int kind = 0; kind < 6; ++kind) {
        std::vector<double> a(n);
        std::uniform_int_distribution<int> few(-3, 3);
        std::uniform_real_distribution<double> u(-1.0, 1.0);
        for (int i = 0; i < n; ++i) {
          switch (kind) {
            case 0:
              a[i] = u(gen);
              break;
            case 1:
              a[i] = few(gen) == 0 ? (i % 2 ? 0.0 : -0.0) : few(gen);
              break;
            case 2:
              a[i] = i;
              break;
            case 3:
              a[i] = n - i;
              break;
            case 4:
              a[i] = 5.0;
              break;
            default:
              a[i] = std::min(i, n - i);
              break;
          }
        }
        std::vector<double> want = a;
        std::sort(want.begin(), want.end(),
                  [dir](double x, double y) { return comes_before(dir, x, y); });
        rstest::GuardedVec g(n, 0.0);
        std::copy(a.begin(), a.end(), g.data());
        rs::value_sort(n, g.data(), dir);
        ASSERT_TRUE(g.guards_intact());
        for (int i = 0; i < n; ++i) {
          ASSERT_EQ(g.data()[i], want[i]) << direction_name(dir) << " n=" << n << " kind=" << kind;
        }
      }
    }
  }
}

// NaNs compare as equal to everything: the sort ends and keeps every
// element (the NaNs and the multiset of the others), whether the NaNs lie
// at the ends of sorted data or among random values.
TEST(ValueSort, NaNsAreKept) {
  for (SortDirection dir : kDirections) {
    for (int n : {5, 7, 8, 41, 50, 100, 700}) {
      std::mt19937_64 gen(n);
      std::vector<double> a = random_distinct(n, gen);
      for (int i = 0; i < n; i += 7) a[i] = std::nan("");
      std::vector<double> ends = random_distinct(n, gen);
      std::sort(ends.begin(), ends.end(),
                [dir](double x, double y) { return comes_before(dir, x, y); });
      ends[0] = ends[n - 1] = std::nan("");
      for (const std::vector<double>& in : {a, ends}) {
        std::vector<double> v = in;
        rs::value_sort(n, v.data(), dir);
        ASSERT_EQ(sorted_bits(v), sorted_bits(in)) << direction_name(dir) << " n=" << n;
      }
    }
  }
}

// Items that count their exchanges.
struct CountingItems {
  std::vector<int> v;
  int64_t exchanges = 0;
  bool before(int64_t i, int64_t j) const { return v[i] < v[j]; }
  void swap(int64_t i, int64_t j) {
    std::swap(v[i], v[j]);
    ++exchanges;
  }
};

// The pass stops at once when its budget reaches 0 (also when that is the
// exchange that completes the order), completes within a larger budget,
// and touches nothing outside its range.
TEST(ValueSortInsertion, BudgetStopsThePass) {
  struct Case {
    const char* name;
    std::vector<int> in;
    int64_t lo, count, budget;
    bool completed;
    std::vector<int> out;
  };
  const Case cases[] = {
      {"no budget", {9, 4, 3, 2, 1, 0}, 1, 5, rs::kValueSortNoBudget, true, {9, 0, 1, 2, 3, 4}},
      {"budget above the need", {5, 4, 3, 2, 1}, 0, 5, 11, true, {1, 2, 3, 4, 5}},
      {"budget of exactly the need", {5, 4, 3, 2, 1}, 0, 5, 10, false, {1, 2, 3, 4, 5}},
      {"budget of three", {5, 4, 3, 2, 1}, 0, 5, 3, false, {3, 4, 5, 2, 1}},
      {"ordered range, budget of one", {1, 2, 3, 4}, 0, 4, 1, true, {1, 2, 3, 4}},
      {"range of one", {3, 2, 1}, 1, 1, 1, true, {3, 2, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CountingItems items{c.in};
    EXPECT_EQ(rs::value_sort_insertion(items, c.lo, c.count, c.budget), c.completed);
    EXPECT_EQ(items.v, c.out);
    if (!c.completed) {
      EXPECT_EQ(items.exchanges, c.budget);
    }
  }
}

}  // namespace
