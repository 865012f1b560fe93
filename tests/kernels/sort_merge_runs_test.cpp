// The merge permutation against dlamrg (0-based), exactly.
#include "kernels/sort_merge_runs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "support/lapack_oracle.h"

namespace {

// The two runs lie back to back in a, each ascending when read along its stride: from its front
// for 1, from its end for -1.
std::vector<int32_t> merge(const std::vector<double>& a, int len1, int s1, int s2) {
  const int len2 = static_cast<int>(a.size()) - len1;
  std::vector<int32_t> idx(a.size() + 1, -99);  // one guard entry
  rs::sort_merge_runs(len1, len2, a.data(), s1, s2, idx.data());
  // EXPECT rather than ASSERT, since a fatal assertion cannot be used in a function that returns a
  // value.
  EXPECT_EQ(idx.back(), -99);
  idx.pop_back();
  return idx;
}

// dlamrg counts from 1, so each index is lowered by one before the comparison.
std::vector<int32_t> oracle_merge(const std::vector<double>& a, int len1, int s1, int s2) {
  const int len2 = static_cast<int>(a.size()) - len1;
  std::vector<int> idx(a.size());
  if (!a.empty()) dlamrg_(&len1, &len2, a.data(), &s1, &s2, idx.data());
  std::vector<int32_t> r(idx.begin(), idx.end());
  for (auto& v : r) v -= 1;
  return r;
}

TEST(SortMergeRuns, HandCases) {
  // The two 3s tie, and the first run's (index 1) comes before the second's (index 3).
  EXPECT_EQ(merge({1, 3, 2, 3}, 2, 1, 1), (std::vector<int32_t>{0, 2, 1, 3}));
  // Run {3, 1} is read backwards: 1 at index 1, then 2 from the other run, then 3 at index 0.
  EXPECT_EQ(merge({3, 1, 2}, 2, -1, 1), (std::vector<int32_t>{1, 2, 0}));
  EXPECT_EQ(merge({5, 6, 7}, 0, 1, 1), (std::vector<int32_t>{0, 1, 2}));
  EXPECT_EQ(merge({7, 6, 5}, 0, 1, -1), (std::vector<int32_t>{2, 1, 0}));
  EXPECT_EQ(merge({5, 6, 7}, 3, 1, 1), (std::vector<int32_t>{0, 1, 2}));
  EXPECT_EQ(merge({7, 6, 5}, 3, -1, 1), (std::vector<int32_t>{2, 1, 0}));
  EXPECT_TRUE(merge({}, 0, 1, 1).empty());
}

// Every stride pair, lengths 0.., ties between and within runs, and NaNs.
TEST(SortMergeRuns, MatchesDlamrg) {
  std::mt19937_64 gen(3);
  std::uniform_int_distribution<int> small(0, 5);
  for (int t = 0; t < 400; ++t) {
    // Lengths 0 to 8 and 0 to 7: 72 successive t cover every pair, so 400 rounds meet each at
    // least five times.
    const int len1 = t % 9, len2 = (t / 9) % 8;
    for (int s1 : {1, -1}) {
      for (int s2 : {1, -1}) {
        std::vector<double> r1(len1), r2(len2);
        for (auto& v : r1) v = small(gen);  // small integers: many ties
        for (auto& v : r2) v = small(gen);
        std::sort(r1.begin(), r1.end());
        std::sort(r2.begin(), r2.end());
        if (s1 < 0) std::reverse(r1.begin(), r1.end());
        if (s2 < 0) std::reverse(r2.begin(), r2.end());
        std::vector<double> a(r1);
        a.insert(a.end(), r2.begin(), r2.end());
        // Placed only after sorting, because std::sort needs a strict weak ordering, which NaN
        // breaks. At t = 17 the lengths are 8 and 1, and the NaN lands at index 8, the whole
        // second run.
        if (t % 17 == 0 && !a.empty()) a[t % a.size()] = std::nan("");
        ASSERT_EQ(merge(a, len1, s1, s2), oracle_merge(a, len1, s1, s2))
            << "len1=" << len1 << " len2=" << len2 << " strides " << s1 << s2;
      }
    }
  }
}

}  // namespace
