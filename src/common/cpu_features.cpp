// Processor feature check (see cpu_features.h).
#include "common/cpu_features.h"

namespace rs {

bool cpu_has_avx2_fma() {
  // The compiler's run-time check also requires the operating system to
  // save the 256-bit register state, without which AVX2 is unusable.
  static const bool has = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0 && __builtin_cpu_supports("fma") != 0;
  }();
  return has;
}

}  // namespace rs
