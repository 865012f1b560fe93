// Processor feature check (see cpu_features.h).
#include "common/cpu_features.h"

#include <cpuid.h>

namespace rs {
namespace {

// cpuid leaf 1, ECX.
constexpr uint32_t kFmaBit = 1u << 12;
constexpr uint32_t kOsXsaveBit = 1u << 27;
constexpr uint32_t kAvxBit = 1u << 28;
// cpuid leaf 7, EBX.
constexpr uint32_t kAvx2Bit = 1u << 5;
constexpr uint32_t kAvx512Bits = (1u << 16) | (1u << 17) | (1u << 30) | (1u << 31);  // F DQ BW VL
// XCR0: SSE and AVX state; opmask, upper halves of zmm0-15, zmm16-31.
constexpr uint64_t kYmmState = 0x6;
constexpr uint64_t kZmmState = 0xE0;

bool all(uint64_t word, uint64_t bits) { return (word & bits) == bits; }

}  // namespace

CpuFeatures decode_cpu_features(const CpuIdWords& w) {
  CpuFeatures f;
  const bool ymm = all(w.leaf1_ecx, kOsXsaveBit | kAvxBit) && all(w.xcr0, kYmmState);
  f.avx2_fma = ymm && all(w.leaf1_ecx, kFmaBit) && all(w.leaf7_ebx, kAvx2Bit);
  f.avx512 = f.avx2_fma && all(w.leaf7_ebx, kAvx512Bits) && all(w.xcr0, kZmmState);
  return f;
}

CpuIdWords read_cpu_id_words() {
  CpuIdWords w;
  unsigned a = 0, b = 0, c = 0, d = 0;
  if (__get_cpuid(1, &a, &b, &c, &d) == 0) return w;
  w.leaf1_ecx = c;
  if (__get_cpuid_count(7, 0, &a, &b, &c, &d) != 0) w.leaf7_ebx = b;
  if (all(w.leaf1_ecx, kOsXsaveBit)) {
    uint32_t lo = 0, hi = 0;
    __asm__("xgetbv" : "=a"(lo), "=d"(hi) : "c"(0));
    w.xcr0 = (uint64_t{hi} << 32) | lo;
  }
  return w;
}

const CpuFeatures& cpu_features() {
  static const CpuFeatures features = decode_cpu_features(read_cpu_id_words());
  return features;
}

}  // namespace rs
