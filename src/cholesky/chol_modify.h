// Modification of a lower Cholesky factor L (A = L*L') in place when a
// variable is appended or variables are removed, instead of factoring the
// new matrix again.
//
// Factor storage: a factor of order m occupies the first m*m doubles of
// the array, column-major with leading dimension m.  Only the lower
// triangle with the diagonal is meaningful; the strictly upper positions are
// never read, and after a modification they hold whatever the moves left
// there.
#pragma once

#include <cstdint>

namespace rs {

// chol_append_variable: L becomes the factor of order n + 1 of A extended by
// one last row and column.
//
//   n:     the order before (0 for an empty factor).
//   L:     the factor, room for (n+1)^2 doubles.
//   v:     n + 1 entries: on entry the new column of A against the existing
//          variables and, last, its diagonal entry; on return v(0:n) holds
//          w = inv(L) * v(0:n) and v(n) holds w'w.
//   tol:   the absolute tolerance of the squared new pivot
//          d = A(n,n) - w'w.
//
// DTRSV for w, an in-place move of the columns from leading dimension n to
// n + 1, DCOPY of w' into the new last row, DDOT for w'w.  An empty factor
// makes no BLAS call.
//
// Workspace: none.  Statuses: kStatusOk; kStatusNotPositive when d is not
// above tol (a NaN d included), with the new layout in place, row n holding
// w' and L(n,n) the diagonal entry of A; kStatusOutOfRange for n < 0
// (nothing touched).  Flops: n^2 + 2n.
int32_t chol_append_variable(int32_t n, double* l, double* v, double tol);

// chol_remove_variable: L becomes the factor of order n - 1 of A without
// its row and column k.
//
//   n:     the order before.
//   k:     the index to remove, 0 <= k < n.
//   L:     the factor.
//   tol:   the absolute tolerance of the new diagonal entries themselves.
//
// Row k is deleted in one compaction pass, and one plane rotation per later
// row (rotation_generate), applied to the rows below it, restores the
// lower triangular form.  Removing the last index only compacts.  A factor
// of order 1 becomes empty.
//
// Workspace: none.  Statuses: kStatusOk; kStatusNotPositive when a new
// diagonal entry is not above tol (a NaN included), tested right after its
// rotation is generated and before it is applied below, with the factor
// left compacted and partly rotated; kStatusOutOfRange when k is outside
// 0 .. n-1 (nothing touched).
// Flops: about 3(n-k)^2.
int32_t chol_remove_variable(int32_t n, int32_t k, double* l, double tol);

// chol_remove_variables: L becomes the factor of order n - r of A without
// the rows and columns in idx.
//
//   n:     the order before.
//   r:     the number of indices, 0 <= r <= n (0 changes nothing, n leaves an
//          empty factor).
//   idx:   r strictly increasing indices in 0 .. n-1.
//   L:     the factor.
//   tol:   as for chol_remove_variable.
//
// All rows are deleted in one compaction pass; each later row then gets one
// rotation per removed index below its old index, each applied to the rows
// below it in one sweep over a column pair.
//
// Workspace: none.  Statuses: kStatusOk; kStatusNotPositive when a new
// diagonal entry is not above tol (a NaN included), tested after the
// rotations of its row; kStatusOutOfRange when r is
// outside 0 .. n or idx is not a strictly increasing list of indices below
// n (nothing touched).  Flops: about 3 r (n - idx(0))^2.
int32_t chol_remove_variables(int32_t n, int32_t r, const int32_t* idx, double* l, double tol);

}  // namespace rs
