// Tuning constants of the runtime layer, kept in one place.
#pragma once

#include <cstdint>

namespace rs {

// Spin waits (completion flags of the static schedules, the idle pollers of
// the dynamic ones) pause the core on every pass and give the processor
// away after this many passes, so that a waiter does not starve the thread
// it waits for when the host runs more threads than it has free cores.
inline constexpr int32_t kSpinPausesBeforeYield = 256;

}  // namespace rs
