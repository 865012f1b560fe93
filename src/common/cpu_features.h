// What the processor offers beyond the x86-64 baseline the library is
// compiled for.
//
// A few kernels have a second body compiled for AVX2 with fused
// multiply-add (function-level target attributes); they take it only when
// cpu_has_avx2_fma() is true, so the library still runs on any x86-64
// processor.  The private BLAS's kernel set is chosen from the same answers
// (common/blas_kernel_set.h).  An instruction set counts only when the
// processor has it and the operating system saves its register state
// (XCR0): without that state the instructions fault.  The answer is read
// once and then only returned.
#pragma once

#include <cstdint>

namespace rs {

// The processor's identification words that the feature answers depend on.
struct CpuIdWords {
  uint32_t leaf1_ecx = 0;  // cpuid leaf 1: FMA, OSXSAVE, AVX
  uint32_t leaf7_ebx = 0;  // cpuid leaf 7, subleaf 0: AVX2, AVX-512 F/DQ/BW/VL
  uint64_t xcr0 = 0;       // the register state the operating system saves
};

struct CpuFeatures {
  bool avx2_fma = false;  // AVX2 and FMA, with the 256-bit state saved
  bool avx512 = false;    // AVX-512 F, DQ, BW and VL, with the 512-bit and opmask state saved
};

// The features that the identification words grant.
CpuFeatures decode_cpu_features(const CpuIdWords& words);

// The words of the processor running the caller (xcr0 read only when the
// operating system enables XGETBV).
CpuIdWords read_cpu_id_words();

// decode_cpu_features(read_cpu_id_words()), read once.
const CpuFeatures& cpu_features();

inline bool cpu_has_avx2_fma() { return cpu_features().avx2_fma; }
inline bool cpu_has_avx512() { return cpu_features().avx512; }

}  // namespace rs
