// Kernels beside the double-precision recursive Cholesky: the lower
// recursive Cholesky on single-precision data, and the in-place product of
// a lower triangular factor with its transpose.
#pragma once

#include <cstdint>

namespace rs {

// chol_factor_lower_recursive_single: A = L*L' in place on the lower
// triangle of a single-precision block.
//
//   n:     the order (n <= 0 returns kStatusOk, nothing touched).
//   A:     column-major floats, leading dimension lda >= n, only the lower
//          triangle with the diagonal read and written.
//   tol:   the absolute pivot tolerance, compared with the magnitude of the
//          updated diagonal value d.
//   tol_vector: n per-column tolerances replacing tol, or null.
//   strict: non-zero for strict mode.
//
// Pivot rules per column: |d| >= kSinglePivotOverflow gives
// kStatusPivotOverflow; |d| > tol with d < 0 gives kStatusNotPositive;
// |d| > tol with d > 0 is factored; otherwise (NaN included) strict mode
// gives kStatusNotPositive, and outside strict mode the diagonal becomes
// kSingleSingularMarker and the rest of the column zero.  Above
// kSingleRecursiveBase columns the block splits at k = n/2 (leading half
// first, a failure there returned at once; STRSM and SSYRK onto the
// trailing half, which is factored with the tolerance vector advanced by
// k); at most kSingleRecursiveBase columns are factored by a left-looking
// sweep with one SGEMV per column.
//
// Workspace: none.  Statuses: kStatusOk, kStatusNotPositive,
// kStatusPivotOverflow (the block is left partly factored).
// Flops: n^3/3.
int32_t chol_factor_lower_recursive_single(int32_t n, float* a, int32_t lda, float tol,
                                           const float* tol_vector, int32_t strict);

// chol_product_lower: the lower triangle of A := the lower triangle of
// L*L', L the lower triangle on entry.
//
//   n:     the order (n <= 0 returns at once).
//   A:     column-major with leading dimension lda >= n; the strictly upper
//          part is never touched.
// Blocks of kProductLowerBlock columns from the right end, with DTRMM, DSYRK and DGEMM
// around an unblocked DDOT/DGEMV/DSCAL sweep on each diagonal block; the
// columns left of a block still hold L when it is reached.
//
// Workspace: none.  Statuses: none.  Flops: n^3/3.
void chol_product_lower(int32_t n, double* a, int32_t lda);

}  // namespace rs
