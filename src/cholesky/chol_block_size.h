// Block size of the blocked Cholesky driver.
#pragma once

#include <cstdint>

#include "runtime/context.h"

namespace rs {

// Block size of the blocked Cholesky driver for order n and triangle
// (upper 0 lower, 1 upper): min(n, f) with f from the tuning table by thread
// count band, schedule and triangle, or the hook's answer.
int32_t chol_block_size(int32_t n, int32_t upper, SolverContext* context);

}  // namespace rs
