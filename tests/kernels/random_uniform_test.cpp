// The uniform generator against dlarnv with distribution 2, exactly.
#include "kernels/random_uniform.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "support/lapack_oracle.h"
#include "support/matrices.h"

namespace {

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
