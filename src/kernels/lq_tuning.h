// Block sizes and crossovers of the LQ family (row-stored Householder
// reflectors).  They are fixed by the problem size, never asked of the
// environment; every rule of the LQ routines lives here.
#pragma once

#include <cstdint>

namespace rs::lq_tuning {

// Panels and T factors of at most this many rows (reflectors) go to the
// unrolled base code; larger ones split recursively.
inline constexpr int32_t kSmallBlock = 4;

// Recursive split of a block of n > 4 rows or reflectors: the top part takes
// nl = 4 * floor((floor(n / 4) + 1) / 2), the multiple of four nearest to n/2
// (the upper one on a tie), formed as the truncated double n * 0.25 + 1.0.
inline int32_t split_top(int32_t n) {
  return 4 * (static_cast<int32_t>(static_cast<double>(n) * 0.25 + 1.0) / 2);
}

// lq_factor: panel height by k = min(m, n).  There is no unblocked crossover.
inline constexpr int32_t kFactorSmallK = 512;    // k <= 512: 32
inline constexpr int32_t kFactorMediumK = 1024;  // 513 <= k <= 1024: 64, else 96
inline constexpr int32_t factor_block(int32_t k) {
  return k <= kFactorSmallK ? 32 : (k <= kFactorMediumK ? 64 : 96);
}

// lq_apply_q: reflectors per block by k; blocked as soon as k >= nb.
inline constexpr int32_t kApplySmallK = 320;  // k <= 320: 64, else 96
inline constexpr int32_t apply_block(int32_t k) { return k <= kApplySmallK ? 64 : 96; }

// lq_min_norm_solve: reflectors per block by m; blocked as soon as m >= nb.
inline constexpr int32_t kSolveSmallM = 320;  // m <= 320: 64, else 96
inline constexpr int32_t solve_block(int32_t m) { return m <= kSolveSmallM ? 64 : 96; }

// lq_generate_q: block size, equal to the crossover, by k; blocked when k > nb.
inline constexpr int32_t kGenerateSmallK = 400;    // k <= 400: 16
inline constexpr int32_t kGenerateMediumK = 1024;  // 401 <= k <= 1024: 32, else 96
inline constexpr int32_t generate_block(int32_t k) {
  return k <= kGenerateSmallK ? 16 : (k <= kGenerateMediumK ? 32 : 96);
}

}  // namespace rs::lq_tuning
