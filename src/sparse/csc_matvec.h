// Matrix-vector products and the 1-norm of a compressed-column matrix.
//
// Every routine reads each column through its own pair of pointers, so
// colptr may be a window into a larger matrix (colptr[0] != 0).  A beta
// argument is only a switch: +0.0 or -0.0 overwrites y, any other value
// (NaN included) adds the product to y; y is never scaled.
// No allocation, no status, no workspace.
#pragma once

#include <cstdint>

namespace rs {

// y := A*x (beta == 0) or y := y + A*x for the m by n A.
//   x:     n doubles.  y: m doubles.
// Flops: 2*nnz.
void csc_matvec(int32_t m, int32_t n, const int32_t* colptr, const int32_t* rowind,
                const double* values, double beta, const double* x, double* y);

// csc_matvec with 64-bit column pointers.
void csc_matvec_wide(int32_t m, int32_t n, const int64_t* colptr, const int32_t* rowind,
                     const double* values, double beta, const double* x, double* y);

// y := A'*x (beta == 0) or y := y + A'*x for A of n columns.
//   x:     a double per row of A.  y: n doubles.
// Flops: 2*nnz.
void csc_matvec_transposed(int32_t n, const int32_t* colptr, const int32_t* rowind,
                           const double* values, double beta, const double* x, double* y);

// y := A'*x with 64-bit column pointers; always overwrites y.
void csc_matvec_transposed_wide(int32_t n, const int64_t* colptr, const int32_t* rowind,
                                const double* values, const double* x, double* y);

// y := A*A'*x for the m by n matrix A (note: column count first), in
// column chunks, A*A' never formed.  n < 1 leaves y as it was.
//   x, y:  m doubles each; y is overwritten.
// Workspace: a stack vector of kNormalChunkWide doubles.  Flops: 4*nnz.
void csc_normal_matvec(int32_t n, int32_t m, const int32_t* colptr, const int32_t* rowind,
                       const double* values, const double* x, double* y);

// Largest column sum of magnitudes (0.0 for n < 1).  The running maximum
// is (max > s) ? max : s, so a NaN column sum is taken and the next
// column's sum replaces it.
double csc_norm1(int32_t n, const int32_t* colptr, const double* values);

}  // namespace rs
