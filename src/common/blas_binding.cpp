// The binding of the library to its BLAS (see blas_kernel_set.h): with the
// private BLIS, the kernel set in use, the calls by shape through BLIS's
// expert interface and the wrappers of BLIS's processor query and
// environment lookup; otherwise (an external BLAS, or the library objects
// linked without a BLAS of their own) the plain BLAS calls.  It is compiled
// apart from the other library objects (CMakeLists.txt) so that the objects
// without a bound BLAS take the plain version.
#include <cstdint>

#include "common/blas_kernel_set.h"
#include "common/common_tuning.h"

#if RYNSOLVE_PRIVATE_BLAS
#include <blis.h>
#else
#include "common/blas.h"
#endif

namespace rs {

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
  static const BlasKernelSet set = kernel_set_of(active_arch());
  return set;
}

const char* blas_kernel_set_name() { return bli_arch_string(static_cast<arch_t>(active_arch())); }

namespace {

// The AVX2 set's context while the set in use is the AVX-512 one, else null.
cntx_t* small_call_context() {
  static cntx_t* const context = []() -> cntx_t* {
    if (active_arch() != kBlisArchSkx) return nullptr;
    cntx_t** set = bli_gks_lookup_id(static_cast<arch_t>(kBlisArchHaswell));
    return set != nullptr ? set[BLIS_NAT] : nullptr;
  }();
  return context;
}

trans_t trans_of(char t) { return t == 'N' || t == 'n' ? BLIS_NO_TRANSPOSE : BLIS_TRANSPOSE; }

}  // namespace

bool avx2_set_for_small_calls() { return small_call_context() != nullptr; }

namespace blas {

void dgemm_by_shape(char ta, char tb, int m, int n, int k, double alpha, const double* a, int lda,
                    const double* b, int ldb, double beta, double* c, int ldc) {
  cntx_t* context = small_call_context();
  if (context != nullptr && gemm_takes_avx2_set(m, n, k)) {
    bli_dgemm_ex(trans_of(ta), trans_of(tb), m, n, k, &alpha, const_cast<double*>(a), 1, lda,
                 const_cast<double*>(b), 1, ldb, &beta, c, 1, ldc, context, nullptr);
    return;
  }
  dgemm_(&ta, &tb, &m, &n, &k, &alpha, a, &lda, b, &ldb, &beta, c, &ldc);
}

namespace {

// op(A) * X = alpha * B (left) or X * op(A) = alpha * B (right), on the
// AVX2 set for a triangle of order up to kAvx2TrsmMaxOrder; a larger one is
// split after its leading o1 rows and columns (half the order, rounded up to
// kTrsmSplitAlign): the half that op(A) solves first, the product of the
// stored off-diagonal block S with it taken from the other half of B
// (dgemm_by_shape: on the AVX-512 set unless thin), then the other half.
// The letters are the BLAS's, already checked to be 'L'/'U', 'N'/'T'.
void trsm_split(cntx_t* avx2, bool left, bool lower, bool trans, diag_t diag, int m, int n,
                double alpha, const double* a, int lda, double* b, int ldb) {
  const int order = left ? m : n;
  if (order <= kAvx2TrsmMaxOrder || alpha == 0.0) {
    bli_dtrsm_ex(left ? BLIS_LEFT : BLIS_RIGHT, lower ? BLIS_LOWER : BLIS_UPPER,
                 trans ? BLIS_TRANSPOSE : BLIS_NO_TRANSPOSE, diag, m, n, &alpha,
                 const_cast<double*>(a), 1, lda, b, 1, ldb, avx2, nullptr);
    return;
  }
  const int o1 = (order / 2 + kTrsmSplitAlign - 1) / kTrsmSplitAlign * kTrsmSplitAlign;
  const int o2 = order - o1;
  const double* a11 = a;
  const double* a22 = a + o1 + int64_t{o1} * lda;
  // The stored off-diagonal block: A21 (o2 by o1) or A12 (o1 by o2).
  const double* s = lower ? a + o1 : a + int64_t{o1} * lda;
  const char ts = trans ? 'T' : 'N';
  // op(A) lower: its leading half is solved first on the left, its
  // trailing half on the right.
  const bool lower_op = lower != trans;
  const bool leading_first = left ? lower_op : !lower_op;
  const int f = leading_first ? o1 : o2, g = leading_first ? o2 : o1;
  const double* af = leading_first ? a11 : a22;
  const double* ag = leading_first ? a22 : a11;
  if (left) {
    double* bf = leading_first ? b : b + o1;
    double* bg = leading_first ? b + o1 : b;
    trsm_split(avx2, left, lower, trans, diag, f, n, alpha, af, lda, bf, ldb);
    // B_g := alpha * B_g - op(S) * X_f
    blas::dgemm_by_shape(ts, 'N', g, n, f, -1.0, s, lda, bf, ldb, alpha, bg, ldb);
    trsm_split(avx2, left, lower, trans, diag, g, n, 1.0, ag, lda, bg, ldb);
  } else {
    double* bf = leading_first ? b : b + int64_t{o1} * ldb;
    double* bg = leading_first ? b + int64_t{o1} * ldb : b;
    trsm_split(avx2, left, lower, trans, diag, m, f, alpha, af, lda, bf, ldb);
    // B_g := alpha * B_g - X_f * op(S)
    blas::dgemm_by_shape('N', ts, m, g, f, -1.0, bf, ldb, s, lda, alpha, bg, ldb);
    trsm_split(avx2, left, lower, trans, diag, m, g, 1.0, ag, lda, bg, ldb);
  }
}

}  // namespace

void dtrsm_by_shape(char side, char uplo, char ta, char diag, int m, int n, double alpha,
                    const double* a, int lda, double* b, int ldb) {
  cntx_t* context = small_call_context();
  if (context != nullptr && m > 0 && n > 0) {
    trsm_split(context, side == 'L' || side == 'l', uplo == 'L' || uplo == 'l',
               !(ta == 'N' || ta == 'n'),
               diag == 'U' || diag == 'u' ? BLIS_UNIT_DIAG : BLIS_NONUNIT_DIAG, m, n, alpha, a, lda,
               b, ldb);
    return;
  }
  dtrsm_(&side, &uplo, &ta, &diag, &m, &n, &alpha, a, &lda, b, &ldb);
}

}  // namespace blas

#else

BlasKernelSet blas_kernel_set() { return BlasKernelSet::kExternal; }
const char* blas_kernel_set_name() { return "external BLAS"; }
bool avx2_set_for_small_calls() { return false; }

namespace blas {

void dgemm_by_shape(char ta, char tb, int m, int n, int k, double alpha, const double* a, int lda,
                    const double* b, int ldb, double beta, double* c, int ldc) {
  dgemm_(&ta, &tb, &m, &n, &k, &alpha, a, &lda, b, &ldb, &beta, c, &ldc, 1, 1);
}

void dtrsm_by_shape(char side, char uplo, char ta, char diag, int m, int n, double alpha,
                    const double* a, int lda, double* b, int ldb) {
  dtrsm_(&side, &uplo, &ta, &diag, &m, &n, &alpha, a, &lda, b, &ldb, 1, 1, 1, 1);
}

}  // namespace blas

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
