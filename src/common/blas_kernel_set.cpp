// The rules of the private BLAS's kernel choice (see blas_kernel_set.h);
// the binding to BLIS is in blas_binding.cpp.
#include "common/blas_kernel_set.h"

#include <cstdint>

#include "common/common_tuning.h"

namespace rs {

bool gemm_takes_avx2_set(int m, int n, int k) {
  // Widening m first keeps the whole product in 64 bits; k alone never qualifies a call, so 150 by
  // 150 with k = 16 (360000) stays on the AVX-512 set.
  return int64_t{m} * n * k <= kAvx2GemmMaxWork || m <= kAvx2GemmMaxThinSide ||
         n <= kAvx2GemmMaxThinSide;
}

BlasKernelSet kernel_set_of(int arch) {
  switch (arch) {
    case kBlisArchSkx:
      return BlasKernelSet::kAvx512;
    case kBlisArchHaswell:
    case kBlisArchZen3:
    case kBlisArchZen2:
    case kBlisArchZen:
      return BlasKernelSet::kAvx2;
    case kBlisArchGeneric:
      return BlasKernelSet::kGeneric;
    default:
      return BlasKernelSet::kOther;
  }
}

int choose_blis_arch(int blis_answer, const CpuFeatures& features) {
  const BlasKernelSet set = kernel_set_of(blis_answer);
  const bool generic = set == BlasKernelSet::kGeneric;
  // Tested before AVX2 because avx512 implies avx2_fma: the other order would give a generic
  // answer Haswell kernels on an AVX-512 processor.
  if (features.avx512 && (generic || set == BlasKernelSet::kAvx2)) return kBlisArchSkx;
  if (features.avx2_fma && generic) return kBlisArchHaswell;
  // A Zen id without AVX-512 keeps its own blocking.
  return blis_answer;
}

}  // namespace rs
