// SPD inverse sweep over the leading k variables.
#include "cholesky/spd_inverse.h"

#include "cholesky/chol_block_size.h"
#include "cholesky/chol_threaded.h"
#include "cholesky/tri_inverse_threaded.h"
#include "cholesky/triangle_product_threaded.h"
#include "common/blas.h"
#include "common/constants.h"
#include "common/dense_view.h"
#include "common/status.h"

namespace rs {

// Each stage overwrites the triangle with the next stage's input, so the stages cannot be
// reordered, and one nb serves all three threaded ones.
int32_t spd_inverse(int32_t n, int32_t k, int32_t lda, double* a, const double* tol_vector,
                    uint8_t* mask, SolverContext* ctx) {
  if (k < 0 || k > n) return kStatusOutOfRange;
  const bool hooked = context_uses_hook(ctx) && ctx->hook_table != nullptr;
  int32_t nb;
  if (hooked && ctx->hook_table->block_size != nullptr) {
    nb = ctx->hook_table->block_size(k, 0, ctx, ctx->hook);
  } else {
    nb = chol_table_block_size(k, 0, ctx);
  }
  // Any status but kStatusOk falls through to the built-in stages, which start from whatever a
  // then holds, so a hook that declines must leave the matrix as it found it.
  if (hooked && ctx->hook_table->spd_sweep != nullptr &&
      ctx->hook_table->spd_sweep(n, k, a, lda, ctx->hook) == kStatusOk) {
    return kStatusOk;
  }

  // A11 = L11 * L11'
  int32_t status = chol_factor_threaded(k, 0, nb, lda, a, tol_vector, ctx);
  if (status != kStatusOk) return status;

  // The markers sit on the diagonal of L11, which the inversion below overwrites, so they are read
  // here.
  if (mask != nullptr) {
    for (int32_t i = 0; i < k; ++i)
      mask[i] = is_singular_marker(a[cm_offset(i, i, lda)]) ? '0' : '1';
  }

  // L11 := inv(L11)
  status = tri_inverse_threaded(k, 0, nb, lda, a, ctx);
  if (status != kStatusOk) return status;

  // This needs inv(L11), before the final product replaces it. With A11 = 4, A21 = 2, A22 = 5,
  // inv(L11) is 0.5: A21 becomes 1, A22 becomes 4, then A21 becomes -0.5.
  if (k > 0 && k < n) {
    const int32_t m = n - k;
    double* a11 = a;
    double* a21 = a + cm_offset(k, 0, lda);
    double* a22 = a + cm_offset(k, k, lda);
    // A21 := A21 * inv(L11)'
    blas::dtrmm('R', 'L', 'T', 'N', m, k, 1.0, a11, lda, a21, lda);
    // lower(A22) := lower(A22) - A21 * A21'   (the Schur complement)
    blas::dsyrk('L', 'N', m, k, -1.0, a21, lda, 1.0, a22, lda);
    // A21 := -A21 * inv(L11)   (now -A21 * inv(A11))
    blas::dtrmm('R', 'L', 'N', 'N', m, k, -1.0, a11, lda, a21, lda);
  }

  // lower(A11) := lower(inv(L11)' * inv(L11)) = lower(inv(A11))
  return triangle_product_threaded(k, 0, nb, lda, a, ctx);
}

}  // namespace rs
