// Recursive Cholesky kernels on one dense block.
#pragma once

#include <cstdint>

namespace rs {

// chol_factor_lower_recursive: A = L*L' in place on the lower triangle.
// chol_factor_upper_recursive: A = U'*U in place on the upper triangle.
//
//   n:     order (n <= 0 returns kStatusOk and touches nothing).
//   A:     column-major n by n with leading dimension lda >= n, only the
//          chosen triangle with its diagonal read and written.
//   tol:   the absolute pivot tolerance, compared with the magnitude of the
//          updated diagonal value d (the squared pivot).
//   tol_vector: n per-column tolerances replacing tol, or null.
//   strict: non-zero for strict mode.
//
// Pivot rules per column (row): |d| >= kPivotOverflow gives
// kStatusPivotOverflow; |d| > tol with d < 0 gives kStatusNotPositive;
// |d| > tol with d > 0 is factored; otherwise (NaN included) strict mode
// gives kStatusNotPositive, and outside strict mode the singular-pivot marker is written
// on the diagonal and the rest of the column (row) becomes zero.
//
// Above kCholRecursiveBase columns the block splits at k = n/2: the leading
// k columns are factored first (a failure there is returned at once), then
// solved into and subtracted from the trailing part by DTRSM and DSYRK,
// which is factored recursively with the tolerance vector advanced by k.
// Blocks of at most kCholRecursiveBase columns are factored by a
// left-looking sweep, one DGEMV per column.
//
// Workspace: none.  Statuses: kStatusOk, kStatusNotPositive,
// kStatusPivotOverflow; on a failure the block is left partly factored.  Flops: n^3/3.  Reentrant
// on disjoint blocks.
int32_t chol_factor_lower_recursive(int32_t n, double* a, int32_t lda, double tol,
                                    const double* tol_vector, int32_t strict);
int32_t chol_factor_upper_recursive(int32_t n, double* a, int32_t lda, double tol,
                                    const double* tol_vector, int32_t strict);

}  // namespace rs
