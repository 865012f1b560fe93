// A symmetric n by n matrix held as a compressed-column matrix of one
// triangle: norm, expansion, dense and packed forms, the split into a
// strictly upper part plus a diagonal and its product with a vector; and
// the exact symmetry test of a matrix that stores both triangles.
// Lower storage: every entry has row >= column; upper storage: row <=
// column.  Columns are read through their own pointers except in
// csc_split_matvec.
#pragma once

#include <cstdint>

#include "rynsolve.h"

namespace rs {

// 1-norm (= infinity-norm) of the symmetric matrix whose LOWER triangle is
// stored, in one backward pass; n < 1 gives 0.0.
//   work:  out, n doubles: the absolute row sums of the full matrix
//          (untouched for n < 1).
double csc_sym_norm1(int32_t n, const int32_t* colptr, const int32_t* rowind, const double* values,
                     double* work);

// Both triangles of the symmetric matrix whose UPPER triangle is stored:
// each column holds its stored entries (stored order), then the mirrored
// ones in ascending order of their source column; the diagonal once.
//   colptr_out, rowind_out, values_out: out, the parts of the result in one
//          block from pool (values, row indices, column pointers;
//          4*(n+1) + 12*nnz bytes), freed by the caller through the values
//          address.
//   work:  workspace of n int32.
// Statuses: kStatusOk; kStatusSparseNoMemory for a byte count above
// kSparseByteLimit or a null block (nothing stays allocated).
int32_t csc_sym_expand(int32_t n, const int32_t* colptr, const int32_t* rowind,
                       const double* values, int32_t** colptr_out, int32_t** rowind_out,
                       double** values_out, int32_t* work, HostPool* pool);

// D(i..n-1, i) := column i of the LOWER storage, zero where it has no
// entry; entries above the diagonal are ignored.
//   d:     out, n by n with leading dimension n; above the diagonal neither
//          read nor written.
void csc_lower_to_dense(int32_t n, const int32_t* colptr, const int32_t* rowind,
                        const double* values, double* d);

// P := the packed upper form of the UPPER storage; entries below the
// diagonal are ignored.
//   p:     out, n*(n+1)/2 doubles, entry (r, c), r <= c, at c*(c+1)/2 + r.
void csc_upper_to_packed(int32_t n, const int32_t* colptr, const int32_t* rowind,
                         const double* values, double* p);

// In place: keeps the strictly upper entries of each column (stored order),
// moves the diagonal out and drops entries below it.
//   colptr, rowind, values: in, the matrix; out, its strictly upper part,
//          with colptr[0] = 0.
//   diag:  out, n doubles; 0.0 where a column has none, the later of two
//          standing.
void csc_split_upper_diagonal(int32_t n, int32_t* colptr, int32_t* rowind, double* values,
                              double* diag);

// y := (U + D + U')*x for the strictly upper U and the diagonal D.
//   colptr, rowind, values: U, with colptr[0] = 0.
//   diag:  the n diagonal entries.
//   y:     out, n doubles (overwritten, never added to).
// Flops: 4*nnz(U) + n.
void csc_split_matvec(int32_t n, const int32_t* colptr, const int32_t* rowind, const double* values,
                      const double* diag, const double* x, double* y);

// 1 when the m by n matrix is square and every off-diagonal entry (i, j)
// has a first partner (j, i) in column i with an equal value (==: NaN never
// matches, +0.0 matches -0.0); 0 otherwise, also for a row index outside
// [0, m).  Exact and structural: no tolerance, diagonal values not
// compared.
int32_t csc_is_symmetric(int32_t m, int32_t n, const int32_t* colptr, const int32_t* rowind,
                         const double* values);

}  // namespace rs
