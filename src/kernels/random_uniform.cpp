// The uniform random generator on 12-bit limbs.
#include "kernels/random_uniform.h"

#include <cstring>

#include "kernels/kernels_tuning.h"
#include "runtime/math_policy.h"

namespace rs {

namespace {

// Row k (0-based) holds a^(k+1) mod 2^48 in four 12-bit limbs for the
// multiplier a = 33952834046453, stored as four columns of 64 entries.
constexpr int32_t kMultiplierTable[4][kRandomChunk] = {
    // m0 (most significant limb)
    {
        494,  2637, 255,  2008, 1253, 3344, 4084, 1739, 3143, 3468, 688,  1657, 1238,
        3166, 1292, 3422, 1270, 2016, 154,  2862, 697,  1706, 491,  931,  1444, 444,
        3577, 3944, 2184, 1661, 3482, 657,  3023, 3618, 1267, 1828, 164,  3798, 3087,
        2400, 2870, 3876, 1905, 1593, 1797, 1234, 3460, 328,  2861, 1950, 617,  2070,
        3331, 769,  1558, 2412, 2800, 189,  287,  2045, 1227, 2838, 209,  2770,
    },
    // m1
    {
        322,  789,  1440, 752,  2859, 123,  1848, 643,  2405, 2638, 2344, 46,   3814,
        913,  3649, 339,  3808, 822,  2832, 3078, 3633, 2970, 637,  2249, 2081, 4019,
        1478, 242,  481,  2075, 4058, 622,  3376, 812,  234,  641,  4005, 1122, 3135,
        2640, 2302, 40,   1832, 2247, 2034, 2637, 1287, 1691, 496,  1597, 2394, 2584,
        1843, 336,  1472, 2407, 433,  2096, 1761, 2810, 566,  442,  41,   1238,
    },
    // m2
    {
        2508, 3754, 1766, 3572, 2893, 307,  1297, 3966, 758,  2598, 3406, 2922, 1038,
        2934, 2091, 2451, 1580, 1958, 2055, 1507, 1078, 3273, 17,   854,  2916, 3971,
        2889, 3831, 2621, 1541, 893,  736,  3992, 787,  2125, 2364, 2460, 257,  1574,
        3912, 1216, 3248, 3401, 2124, 2762, 149,  2245, 166,  466,  4018, 1399, 190,
        2879, 153,  2320, 18,   712,  2159, 2318, 2091, 3443, 1510, 449,  1956,
    },
    // m3 (least significant limb)
    {
        2549, 1145, 2253, 305,  3301, 1065, 3133, 2913, 3285, 1241, 1197, 3729, 2501,
        1673, 541,  2753, 949,  2361, 1165, 4081, 2725, 3305, 3069, 3617, 3733, 409,
        2157, 1361, 3973, 1865, 2525, 1409, 3445, 3577, 77,   3761, 2149, 1449, 3005,
        225,  85,   3673, 3117, 3089, 1349, 2057, 413,  65,   1845, 697,  3085, 3441,
        1573, 3689, 2941, 929,  533,  2841, 4077, 721,  2821, 2249, 2397, 2817,
    },
};

}  // namespace

void random_fill_uniform(int32_t n, int32_t* seed, double* x) {
  if (n <= 0) return;
  // The table is copied into this frame on every call.
  int32_t mult[4][kRandomChunk];
  std::memcpy(mult, kMultiplierTable, sizeof(mult));

  int32_t s0 = seed[0], s1 = seed[1], s2 = seed[2], s3 = seed[3];
  const int32_t base = kRandomLimbBase;
  const double scale = kRandomLimbScale;
  for (int32_t c = 0; c < n; c += kRandomChunk) {
    const int32_t len = n - c < kRandomChunk ? n - c : kRandomChunk;
    int32_t t0 = 0, t1 = 0, t2 = 0, t3 = 0;
    for (int32_t j = 0; j < len; ++j) {
      const int32_t m0 = mult[0][j], m1 = mult[1][j], m2 = mult[2][j], m3 = mult[3][j];
      for (;;) {
        // seed * a^(j+1) mod 2^48 limb by limb; no intermediate exceeds 2^27.
        t3 = s3 * m3;
        t2 = t3 / base;
        t3 -= base * t2;
        t2 += s2 * m3 + s3 * m2;
        t1 = t2 / base;
        t2 -= base * t1;
        t1 += s1 * m3 + s2 * m2 + s3 * m1;
        t0 = t1 / base;
        t1 -= base * t0;
        t0 += s0 * m3 + s1 * m2 + s2 * m1 + s3 * m0;
        t0 = static_cast<int32_t>(math_fmod(static_cast<double>(t0), static_cast<double>(base)));
        const double u =
            scale * (static_cast<double>(t0) +
                     scale * (static_cast<double>(t1) +
                              scale * (static_cast<double>(t2) + scale * static_cast<double>(t3))));
        // The nested sum is exact, so u < 1 always; the guard keeps the
        // output strictly inside (-1, 1) should it ever round to 1.
        if (u == 1.0) {
          s0 += 2;
          s1 += 2;
          s2 += 2;
          s3 += 2;
          continue;
        }
        x[c + j] = 2.0 * u - 1.0;
        break;
      }
    }
    // The chunk's last number becomes the seed of the next chunk.
    s0 = t0;
    s1 = t1;
    s2 = t2;
    s3 = t3;
  }
  seed[0] = s0;
  seed[1] = s1;
  seed[2] = s2;
  seed[3] = s3;
}

}  // namespace rs
