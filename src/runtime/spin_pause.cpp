// Spin-wait pass: a pause instruction, and a yield now and then.
#include "runtime/spin_pause.h"

#include <sched.h>

#include "runtime/runtime_tuning.h"

namespace rs {

void spin_pause(int32_t* passes) {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#endif
  if (++*passes >= kSpinPausesBeforeYield) {
    *passes = 0;
    sched_yield();
  }
}

}  // namespace rs
