// The merge permutation against dlamrg (0-based) and the uniform generator
// against dlarnv with distribution 2, both exactly.
#include "kernels/merge_random.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "support/lapack_oracle.h"
#include "support/matrices.h"

namespace {

std::vector<int32_t> merge(const std::vector<double>& a, int len1, int s1, int s2) {
  const int len2 = static_cast<int>(a.size()) - len1;
  std::vector<int32_t> idx(a.size() + 1, -99);  // one guard entry
  rs::sort_merge_runs(len1, len2, a.data(), s1, s2, idx.data());
  EXPECT_EQ(idx.back(), -99);
  idx.pop_back();
  return idx;
}

std::vector<int32_t> oracle_merge(const std::vector<double>& a, int len1, int s1, int s2) {
  const int len2 = static_cast<int>(a.size()) - len1;
  std::vector<int> idx(a.size());
  if (!a.empty()) dlamrg_(&len1, &len2, a.data(), &s1, &s2, idx.data());
  std::vector<int32_t> r(idx.begin(), idx.end());
  for (auto& v : r) v -= 1;
  return r;
}

TEST(SortMergeRuns, HandCases) {
  EXPECT_EQ(merge({1, 3, 2, 3}, 2, 1, 1), (std::vector<int32_t>{0, 2, 1, 3}));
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
        if (t % 17 == 0 && !a.empty()) a[t % a.size()] = std::nan("");
        ASSERT_EQ(merge(a, len1, s1, s2), oracle_merge(a, len1, s1, s2))
            << "len1=" << len1 << " len2=" << len2 << " strides " << s1 << s2;
      }
    }
  }
}

using rstest::same_bits;

// The same numbers, bit for bit, as the oracle for several seeds, whatever
// the chunking of the calls; the seeds advance identically.
TEST(RandomFillUniform, MatchesDlarnvForAnyChunking) {
  const int seeds[][4] = {{1, 1, 1, 1},
                          {0, 0, 0, 1},
                          {4095, 4095, 4095, 4095},
                          {123, 2345, 3456, 77},
                          {2048, 0, 4095, 3}};
  const std::vector<std::vector<int>> chunkings = {
      {1}, {63}, {64}, {65}, {200}, {50, 50}, {1, 63, 64, 65, 7}, {64, 64, 64}};
  const int idist = 2;
  for (const auto& sd : seeds) {
    for (const auto& chunks : chunkings) {
      int total = 0;
      for (int c : chunks) total += c;
      // Oracle: one call for the whole sequence.
      int oseed[4] = {sd[0], sd[1], sd[2], sd[3]};
      std::vector<double> ref(total);
      dlarnv_(&idist, oseed, &total, ref.data());
      // Ours: one call per chunk, a NaN guard behind every chunk.
      int32_t seed[4] = {sd[0], sd[1], sd[2], sd[3]};
      std::vector<double> got(total + 1);
      int pos = 0;
      for (int c : chunks) {
        got[pos + c] = std::nan("");
        rs::random_fill_uniform(c, seed, got.data() + pos);
        if (pos + c == total) {
          EXPECT_TRUE(std::isnan(got[total]));
        }
        pos += c;
      }
      for (int i = 0; i < total; ++i) {
        ASSERT_TRUE(same_bits(got[i], ref[i])) << "seed " << sd[0] << " number " << i;
        ASSERT_GT(got[i], -1.0);
        ASSERT_LT(got[i], 1.0);
      }
      for (int k = 0; k < 4; ++k) EXPECT_EQ(seed[k], oseed[k]);
    }
  }
}

TEST(RandomFillUniform, EmptyCallKeepsSeed) {
  int32_t seed[4] = {1, 2, 3, 5};
  double x = 42.0;
  rs::random_fill_uniform(0, seed, &x);
  rs::random_fill_uniform(-3, seed, &x);
  EXPECT_EQ(seed[0], 1);
  EXPECT_EQ(seed[1], 2);
  EXPECT_EQ(seed[2], 3);
  EXPECT_EQ(seed[3], 5);
  EXPECT_EQ(x, 42.0);
}

// Number k of the sequence is the seed times the k-th power of the
// multiplier: with seed 1 the k-th number is 2*(a^k mod 2^48)/2^48 - 1.
TEST(RandomFillUniform, PowersOfTheMultiplier) {
  int32_t seed[4] = {0, 0, 0, 1};
  std::vector<double> x(130);
  rs::random_fill_uniform(130, seed, x.data());
  const unsigned __int128 a = 33952834046453ull;
  unsigned __int128 p = 1;
  for (int k = 0; k < 130; ++k) {
    p = (p * a) % (static_cast<unsigned __int128>(1) << 48);
    const double u = std::ldexp(static_cast<double>(static_cast<uint64_t>(p)), -48);
    ASSERT_EQ(x[k], 2.0 * u - 1.0) << k;
  }
}

}  // namespace
