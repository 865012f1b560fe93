// The rules of the private BLAS's kernel choice (see blas_kernel_set.h);
// the binding to BLIS is in blas_binding.cpp.
#include "common/blas_kernel_set.h"

#include <cstdint>

#include "common/common_tuning.h"

namespace rs {

bool gemm_takes_avx2_set(int m, int n, int k) {
  return int64_t{m} * n * k <= kAvx2GemmMaxWork || m <= kAvx2GemmMaxThinSide ||
         n <= kAvx2GemmMaxThinSide;
}

int choose_blis_arch(int blis_answer, const CpuFeatures& features) {
  const bool avx2_set = blis_answer == kBlisArchHaswell || blis_answer == kBlisArchZen3 ||
                        blis_answer == kBlisArchZen2 || blis_answer == kBlisArchZen;
  if (features.avx512 && (blis_answer == kBlisArchGeneric || avx2_set)) return kBlisArchSkx;
  if (features.avx2_fma && blis_answer == kBlisArchGeneric) return kBlisArchHaswell;
  return blis_answer;
}

}  // namespace rs
