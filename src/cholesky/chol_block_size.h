// Block size of the blocked Cholesky driver and of the SPD inverse sweep.
#pragma once

#include <cstdint>

#include "runtime/context.h"

namespace rs {

// The table's block size for order n: min(n, f) with f from
// kCholBlockSizes by the context's thread count band and schedule.  The SPD
// inverse sweep uses the lower-triangle entry.
//   upper: 0 for the lower triangle, 1 for the upper.
int32_t chol_table_block_size(int32_t n, int32_t upper, const SolverContext* context);

// Block size of the blocked Cholesky driver: the hook's answer when the
// alternative implementation is in use, otherwise chol_table_block_size.
int32_t chol_block_size(int32_t n, int32_t upper, SolverContext* context);

}  // namespace rs
