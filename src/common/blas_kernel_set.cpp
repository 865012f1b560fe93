// The private BLAS's kernel choice (see blas_kernel_set.h).
#include "common/blas_kernel_set.h"

#if RYNSOLVE_PRIVATE_BLAS
#include <blis.h>
#endif

namespace rs {

int choose_blis_arch(int blis_answer, const CpuFeatures& features) {
  const bool avx2_set = blis_answer == kBlisArchHaswell || blis_answer == kBlisArchZen3 ||
                        blis_answer == kBlisArchZen2 || blis_answer == kBlisArchZen;
  if (features.avx512 && (blis_answer == kBlisArchGeneric || avx2_set)) return kBlisArchSkx;
  if (features.avx2_fma && blis_answer == kBlisArchGeneric) return kBlisArchHaswell;
  return blis_answer;
}

#if RYNSOLVE_PRIVATE_BLAS

static_assert(kBlisArchSkx == BLIS_ARCH_SKX && kBlisArchHaswell == BLIS_ARCH_HASWELL &&
                  kBlisArchZen3 == BLIS_ARCH_ZEN3 && kBlisArchZen2 == BLIS_ARCH_ZEN2 &&
                  kBlisArchZen == BLIS_ARCH_ZEN && kBlisArchGeneric == BLIS_ARCH_GENERIC,
              "BLIS's architecture ids differ from the ones the kernel choice names");

namespace {

int active_arch() {
  // BLIS settles its set on its first initialisation; bli_init is a no-op
  // after that.
  static const int id = [] {
    bli_init();
    return static_cast<int>(bli_arch_query_id());
  }();
  return id;
}

}  // namespace

BlasKernelSet blas_kernel_set() {
  switch (active_arch()) {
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

const char* blas_kernel_set_name() { return bli_arch_string(static_cast<arch_t>(active_arch())); }

#else

BlasKernelSet blas_kernel_set() { return BlasKernelSet::kExternal; }
const char* blas_kernel_set_name() { return "external BLAS"; }

#endif

}  // namespace rs

#if RYNSOLVE_PRIVATE_BLAS
// The wrapped BLIS functions.  The linker sends BLIS's own calls of
// bli_cpuid_query_id and bli_env_get_var here, and __real_* to BLIS's
// definitions.
extern "C" {

arch_t __real_bli_cpuid_query_id(void);

// BLIS asks this once, on its first initialisation.
arch_t __wrap_bli_cpuid_query_id(void) {
  const int blis_answer = static_cast<int>(__real_bli_cpuid_query_id());
  return static_cast<arch_t>(rs::choose_blis_arch(blis_answer, rs::cpu_features()));
}

// Every variable BLIS would read from the environment keeps BLIS's default.
gint_t __wrap_bli_env_get_var(const char*, gint_t fallback) { return fallback; }

}  // extern "C"
#endif
