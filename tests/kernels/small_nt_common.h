// Helpers of the tests of the AVX2 register kernels (gemm_nt, syrk, trsm,
// gemv): random guarded operands and the skip on processors without AVX2.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <string>

#include "common/cpu_features.h"
#include "support/guarded.h"

namespace nttest {

using rstest::GuardedMat;

// Skips the calling test when the AVX2 bodies may not be called.
#define SKIP_WITHOUT_AVX2()                                                    \
  do {                                                                         \
    if (!rs::cpu_has_avx2_fma()) GTEST_SKIP() << "processor without AVX2/FMA"; \
  } while (0)

// m by n guarded block (leading dimension m + gap) with uniform entries in
// [-1, 1).
inline GuardedMat random_block(int32_t m, int32_t n, int32_t gap, uint64_t seed) {
  GuardedMat g(m, n, gap);
  std::mt19937_64 gen(seed);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  for (int32_t j = 0; j < n; ++j)
    for (int32_t i = 0; i < m; ++i) g(i, j) = u(gen);
  return g;
}

inline std::string shape(int32_t m, int32_t n, int32_t k, double alpha, double beta) {
  return "m " + std::to_string(m) + " n " + std::to_string(n) + " k " + std::to_string(k) +
         " alpha " + std::to_string(alpha) + " beta " + std::to_string(beta);
}

}  // namespace nttest
