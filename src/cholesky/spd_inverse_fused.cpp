// Fused SPD inverse on the calling thread.
#include "cholesky/spd_inverse_fused.h"

#include "cholesky/chol_recursive.h"
#include "cholesky/tri_inverse_kernels.h"
#include "common/letters.h"
#include "common/status.h"

namespace rs {

int32_t spd_inverse_fused(int32_t n, double* a, int32_t lda, double tol, int32_t strict) {
  if (n <= 0) return kStatusOk;
  // A = L*L' in the lower triangle.
  const int32_t status = chol_factor_lower_recursive(n, a, lda, tol, nullptr, strict);
  // A failed factorisation is reported in both modes: outside strict mode a
  // 5 means a negative pivot beyond the tolerance, and the partly factored
  // triangle is no factor to invert.
  if (status != kStatusOk) return status;
  // L := inv(L)
  tri_inverse(kLower, n, a, lda);
  // lower(A) := lower(inv(L)' * inv(L)) = lower(inv(A))
  triangle_product(kLower, n, a, lda);
  return kStatusOk;
}

}  // namespace rs
