// Products of compressed-column operands into dense column-major storage:
// the product of two sparse matrices, and the weighted cross products
// A'*diag(w)*A and A*diag(w)*A' of one sparse matrix (lower triangles).
//
// Sparse operands are colptr (absolute offsets), rowind (0-based rows, any
// order, repeats adding up) and values.  beta is only a switch: +0.0 or
// -0.0 overwrites the part of C that the routine writes, any other value
// (NaN included) adds to it unscaled.
// No allocation, no status.
#pragma once

#include <cstdint>

namespace rs {

// C (m by n) := A*B, or C + A*B, for A (m by k) and B (k by n), both
// sparse.  When the last column pointer of A or of B is 0, C is zeroed for
// beta == 0 and left untouched otherwise.
//   a_*, b_*: A and B; columns are read through their own pointers
//          (colptr[0] need not be 0).
// Flops: 2 * the number of products a(r, l)*b(l, j).
void csc_times_csc_dense(int32_t m, int32_t n, int32_t k, const int32_t* a_colptr,
                         const int32_t* a_rowind, const double* a_values, const int32_t* b_colptr,
                         const int32_t* b_rowind, const double* b_values, double beta, double* c,
                         int32_t ldc);

// Lower triangle (diagonal included) of the n by n C := A'*diag(w)*A, or
// C + A'*diag(w)*A, for A of m rows and n columns (note: order of C first).
// The strict upper triangle of C is neither read nor written.
//   colptr, rowind, values: A, with colptr[0] = 0.
//   w:     m weights; not read when unweighted != 0 (then C = A'*A).
//   work:  8*nnz + 4*(m + 1 + nnz) bytes (nnz = colptr[n]), aligned as a
//          double: nnz doubles, m+1 int32 row pointers and nnz int32 column
//          indices; out, a row-ordered copy of the weighted A.
// Flops: 2 * the number of products a(rho, j)*a(rho, o), o >= j.
void csc_gram_columns(int32_t n, int32_t m, const int32_t* colptr, const int32_t* rowind,
                      const double* values, int32_t unweighted, const double* w, double beta,
                      double* c, int32_t ldc, void* work);

// Lower triangle (diagonal included) of the m by m C := A*diag(w)*A', or
// C + A*diag(w)*A', for A of m rows and n columns.  The strict upper
// triangle of C is neither read nor written.
//   colptr, rowind, values: A, with colptr[0] = 0.
//   w:     n weights; not read when unweighted != 0 (then C = A*A').
//   work:  8*nnz + 4*(m + 1 + nnz) bytes (nnz = colptr[n]), laid out as
//          for csc_gram_columns; out, a row-ordered copy of A weighted by
//          columns.
// Flops: 2 * the number of products a(i, j)*a(rho, j), rho >= i.
void csc_gram_rows(int32_t m, int32_t n, const int32_t* colptr, const int32_t* rowind,
                   const double* values, int32_t unweighted, const double* w, double beta,
                   double* c, int32_t ldc, void* work);

}  // namespace rs
