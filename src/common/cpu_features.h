// What the processor offers beyond the x86-64 baseline the library is
// compiled for.
//
// A few kernels have a second body compiled for AVX2 with fused
// multiply-add (function-level target attributes); they take it only when
// cpu_has_avx2_fma() is true, so the library still runs on any x86-64
// processor.  The answer is read once (the processor and the operating
// system's support for the 256-bit registers) and then only returned.
#pragma once

namespace rs {

bool cpu_has_avx2_fma();

}  // namespace rs
