// In-place kernels on one triangle of a dense block: the inverse of a
// non-unit triangular matrix, and the product of a triangle with its own
// transpose.  Applied in turn to the lower Cholesky factor L of A they leave
// the lower triangle of inv(A) = inv(L)' * inv(L).
#pragma once

#include <cstdint>

namespace rs {

// tri_inverse: the chosen triangle of A := its inverse.
//
//   uplo:  'L' for the lower triangle, any other value for the upper one.
//   n:     the order (n <= 0 returns at once, nothing touched).
//   A:     column-major with leading dimension lda >= n.  Only the chosen
//          triangle with its diagonal is read and written; the other strict
//          triangle is never touched.  The diagonal is always read
//          (non-unit).
//
// Orders up to kTriKernelBlock run the unblocked column sweep (one DTRMV
// per column); larger ones work in panels of kTriKernelBlock columns, from the top-left for the
// upper triangle and from the bottom-right for the lower one (the remainder panel is the last one
// handled), with DTRMM and DTRSM for the part of each panel outside its diagonal block.
//
// Workspace: none.  Statuses: none; no diagonal element is tested, so a
// zero gives an infinite reciprocal that spreads through the result.
// Flops: n^3/3.  Reentrant on disjoint blocks.
void tri_inverse(char uplo, int32_t n, double* a, int32_t lda);

// triangle_product: 'L': the lower triangle of A := the lower triangle of
// L'*L, L the lower triangle on entry; otherwise the upper triangle of A :=
// the upper triangle of U*U'.
//
// Arguments as for tri_inverse.  Orders up to kTriKernelBlock run the
// unblocked row (column) sweep with DDOT, DGEMV and DSCAL; larger ones work
// in panels of kTriKernelBlock from the top-left with DTRMM, DGEMM and DSYRK around it.
//
// Workspace: none.  Statuses: none.  Flops: n^3/3.  Reentrant on disjoint
// blocks.
void triangle_product(char uplo, int32_t n, double* a, int32_t lda);

}  // namespace rs
