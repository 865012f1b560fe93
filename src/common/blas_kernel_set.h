// The kernel set of the private BLAS.
//
// BLIS picks its kernels from a table of processor models and falls back to
// its portable 'generic' kernels on a processor outside the table.  The
// library links BLIS with two of its internal functions wrapped (ld
// --wrap, see cmake/Blas.cmake) and decides itself:
//   - its processor query: BLIS's answer stands where its table knows the
//     processor; where it answers generic, or files a processor with
//     AVX-512 under one of its AVX2 sets, the set comes from the
//     instruction set that the processor and the operating system support
//     (choose_blis_arch);
//   - its environment lookup answers every name with the caller's fallback,
//     so no variable of the host's environment (BLIS_ARCH_TYPE,
//     BLIS_ARCH_DEBUG, BLIS_PACK_A, BLIS_PACK_B) changes the kernels,
//     prints into the host's output or aborts the host.
// The benchmarks' variant of the library keeps BLIS's environment lookup
// (so BLIS_ARCH_TYPE forces a set there) and the same processor choice.
#pragma once

#include "common/cpu_features.h"

namespace rs {

// BLIS 0.9's architecture ids (its arch_t) that the choice names; checked
// against the installed BLIS header where the wrappers are compiled.
inline constexpr int kBlisArchSkx = 0;       // AVX-512 kernels
inline constexpr int kBlisArchHaswell = 3;   // AVX2 kernels
inline constexpr int kBlisArchZen3 = 6;      // AVX2 kernels, AMD blocking
inline constexpr int kBlisArchZen2 = 7;      // AVX2 kernels, AMD blocking
inline constexpr int kBlisArchZen = 8;       // AVX2 kernels, AMD blocking
inline constexpr int kBlisArchGeneric = 25;  // portable C kernels

// The set the library runs, given BLIS's own answer for this processor and
// the processor's features:
//   AVX-512 (with its register state) and BLIS answers generic or an AVX2
//     set: the AVX-512 set;
//   AVX2 and FMA (with the 256-bit state) and BLIS answers generic: the
//     AVX2 set kBlisArchHaswell;
//   otherwise BLIS's answer.
int choose_blis_arch(int blis_answer, const CpuFeatures& features);

// What the library's BLAS calls run on, read once.
enum class BlasKernelSet {
  kAvx512,    // BLIS's AVX-512 set
  kAvx2,      // one of BLIS's AVX2 sets
  kGeneric,   // BLIS's portable kernels
  kOther,     // another of BLIS's sets (older x86 processors)
  kExternal,  // an external BLAS, chosen at configure time
};
// The set that BLIS's architecture id arch names: kBlisArchSkx the AVX-512
// set, kBlisArchHaswell and the Zen ids an AVX2 set, kBlisArchGeneric the
// portable kernels, any other id kOther.
BlasKernelSet kernel_set_of(int arch);
BlasKernelSet blas_kernel_set();
// BLIS's name of its set ("skx", "zen3", "haswell", "generic", ...), or
// "external BLAS".
const char* blas_kernel_set_name();

// Where the library runs BLIS's AVX-512 set, the calls below that suit its
// AVX2 set better (common/common_tuning.h) run on the AVX2 set, through
// BLIS's expert interface with that set's context; on every other set, and
// with an external BLAS, they are the plain BLAS calls.  A product takes
// the AVX2 set by this rule of its shape:
bool gemm_takes_avx2_set(int m, int n, int k);
// A triangular solve on the AVX-512 set runs on the AVX2 set while the
// triangle's order is at most kAvx2TrsmMaxOrder; a larger triangle is split
// in two, recursively, and its off-diagonal block applied as a product
// (the AVX-512 set's own solve runs portable C on its diagonal tiles).
// True when the rules above are in force (the set in use is BLIS's AVX-512
// set and its AVX2 set is in the archive).
bool avx2_set_for_small_calls();

namespace blas {
// dgemm_ and dtrsm_ (common/blas.h) on the private BLIS's kernel set that
// suits the call's shape; same arguments and results.  The library's BLAS
// wrappers call them; code outside the library (tests, benchmarks) calls
// its own program's BLAS.
void dgemm_by_shape(char ta, char tb, int m, int n, int k, double alpha, const double* a, int lda,
                    const double* b, int ldb, double beta, double* c, int ldc);
void dtrsm_by_shape(char side, char uplo, char ta, char diag, int m, int n, double alpha,
                    const double* a, int lda, double* b, int ldb);
}  // namespace blas

}  // namespace rs
