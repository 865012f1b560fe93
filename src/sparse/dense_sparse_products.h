// Products of a compressed-column matrix A with a dense matrix, written into
// a dense result, and the weighted sum of selected dense columns.
//
// A is passed as colptr (absolute offsets), rowind (0-based rows, any
// order, repeats adding up) and values; every column is read through its
// own pair of pointers, so colptr[0] need not be 0.  Dense operands are
// column-major with a leading dimension.  job points at a letter whose
// first byte alone is read: 'N' uses B as stored, any other byte (also
// 'n') uses B'.  beta is only a switch: +0.0 or -0.0 overwrites C with the
// product, any other value (NaN included) adds the product to C; C is never
// scaled.  Empty A: when the last column pointer is 0, B is not read, C is
// zeroed for beta == 0 and left untouched otherwise.
// No allocation, no status.
#pragma once

#include <cstdint>

namespace rs {

// C (m by n) := op(B)*A, or C + op(B)*A, for A with n columns and r rows.
//   b, ldb: B, m by r for job 'N', otherwise r by m.
// Flops: 2*m*nnz(A).
void dense_times_csc(const char* job, int32_t m, int32_t n, const double* b, int32_t ldb,
                     const int32_t* colptr, const int32_t* rowind, const double* values,
                     double beta, double* c, int32_t ldc);

// C (m by n) := A*op(B), or C + A*op(B), for A of m rows and k columns.
//   b, ldb: B, k by n for job 'N', otherwise n by k.
// Flops: 2*n*nnz(A).
void csc_times_dense(const char* job, int32_t m, int32_t n, int32_t k, const int32_t* colptr,
                     const int32_t* rowind, const double* values, const double* b, int32_t ldb,
                     double beta, double* c, int32_t ldc);

// C (m by n) := A'*op(B), or C + A'*op(B), for A of r rows and m columns.
// The transposed form, for A with at least kBlockedChunkMinColumns columns
// and kBlockedChunkDensity entries per column on average, first copies
// kBlockedChunkWidth (or, from kBlockedChunkDenseDensity entries per
// column, kBlockedChunkWidthDense) rows of B at a time into contiguous
// columns of work.
//   b, ldb: B, r by n for job 'N', otherwise n by r.
//   work:  csc_times_dense_blocked_work(n, r) doubles, used only by that
//          chunked form (may be null when it cannot run).
// Flops: 2*n*nnz(A).
void csc_times_dense_blocked(const char* job, int32_t m, int32_t n, int32_t r,
                             const int32_t* colptr, const int32_t* rowind, const double* values,
                             const double* b, int32_t ldb, double beta, double* c, int32_t ldc,
                             double* work);

// Doubles of workspace csc_times_dense_blocked needs:
// r*min(n, kBlockedChunkWidthDense), the widest chunk of rows of B.
int64_t csc_times_dense_blocked_work(int32_t n, int32_t r);

// y := sum over l < k of coef[list[l]] * B(:, list[l]); a column listed
// twice counts twice.  k < 1 zeroes y.
//   b, ldb: B, m rows.
//   list:  k column numbers.
//   coef:  the factors, indexed by column number.
//   y:     out, m doubles.
// Flops: 2*m*k.
void dense_combine_columns(int32_t m, const double* b, int32_t ldb, int32_t k, const int32_t* list,
                           const double* coef, double* y);

}  // namespace rs
