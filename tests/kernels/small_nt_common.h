// Helpers of the tests of the AVX2 register kernels (gemm_nt, syrk, trsm,
// gemv): random guarded operands and the skip on processors without AVX2.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>

#include "common/cpu_features.h"
#include "support/guarded.h"
#include "support/matrices.h"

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
  return GuardedMat(rstest::random_matrix(m, n, seed), gap);
}

inline std::string shape(int32_t m, int32_t n, int32_t k, double alpha, double beta) {
  return "m " + std::to_string(m) + " n " + std::to_string(n) + " k " + std::to_string(k) +
         " alpha " + std::to_string(alpha) + " beta " + std::to_string(beta);
}

}  // namespace nttest
