// Inverse of a symmetric positive definite matrix in one call on the
// calling thread: factor, invert the factor, form the product.
#pragma once

#include <cstdint>

namespace rs {

// spd_inverse_fused: the lower triangle of A := the lower triangle of
// inv(A).
//
//   n:     the order (n <= 0 returns kStatusOk, nothing touched).
//   A:     column-major with leading dimension lda >= n, only the lower
//          triangle with the diagonal read and written.
//   tol:   the absolute pivot tolerance of the recursive Cholesky kernel
//          (no tolerance vector).
//   strict: non-zero for strict mode.
//
// Steps: chol_factor_lower_recursive, then tri_inverse('L') and
// triangle_product('L') on the factor.  Outside strict mode a pivot at or
// below the tolerance is marked and its variable drops out of the result
// (its row and column become negligible).
//
// Workspace: none.  Statuses: kStatusOk; kStatusNotPositive or
// kStatusPivotOverflow (a pivot magnitude of kPivotOverflow or more) from the factorisation, in
// either mode, with A left partly factored and no inverse step run.  Flops: n^3.
int32_t spd_inverse_fused(int32_t n, double* a, int32_t lda, double tol, int32_t strict);

}  // namespace rs
