// Tuning constants of the dense Cholesky family, kept in one place.
#pragma once

#include <cstdint>

namespace rs {

// The recursive kernels split a block in halves above this many columns and
// factor blocks of at most this many columns by the left-looking sweep.
inline constexpr int32_t kCholRecursiveBase = 96;

// Number of task kinds the dense blocked factorisation serves from the pool
// (0 factor diagonal block, 1 solve, 2 update).
inline constexpr int32_t kCholTaskKinds = 3;

// Added to the finished counter by a worker whose kernel failed; a value of
// 1 or more tells the dynamic workers to stop.
inline constexpr int64_t kCholFinishedFailure = 1000000;

// Spin waits (completion flags of the static schedule, the idle poller of
// the dynamic one) pause the core on every pass and give the processor
// away after this many passes, so that a waiter does not starve the thread
// it waits for when the host runs more threads than it has free cores.
inline constexpr int32_t kCholSpinPausesBeforeYield = 256;

}  // namespace rs
