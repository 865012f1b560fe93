// One pass of a spin wait.
#pragma once

#include <cstdint>

namespace rs {

// spin_pause: pauses the core, and every kSpinPausesBeforeYield passes
// gives the processor away.
//   passes: in/out, the passes counted so far (start at 0 for each wait).
void spin_pause(int32_t* passes);

}  // namespace rs
