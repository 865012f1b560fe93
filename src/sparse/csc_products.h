// Sparse products whose result is again a compressed-column matrix, by
// Gustavson's sparse accumulation: a dense accumulator acc and a marker
// array (the column being built, or -1) with one slot per row of the
// result.  A counting pass sizes the result exactly; the result is one
// block from the pool holding the values, then the row indices, then the
// column pointers, and the caller frees it through the values address.
// Rows of each result column come in the order in which they are first
// reached; an entry that cancels to 0.0 stays stored.  Counts are formed
// in 64 bits, so a result too large is refused instead of allocated short.
#pragma once

#include <cstdint>

#include "rynsolve.h"

namespace rs {

// C := A*B for A m by k and B k by n (k is implied by B's row indices).
// Columns are read through their own pointers.
//   colptr_out, rowind_out, values_out: out, the parts of C in one block of
//          4*(n+1) + 12*nnz(C) bytes.
//   acc:   workspace of m doubles.  marker: m int32 (preset here).
// Statuses: kStatusOk; kStatusSparseNoMemory for a byte count above
// kSparseByteLimit or a null block (nothing stays allocated).
// Flops: 2 * the number of products a(i,l)*b(l,j).
int32_t csc_multiply(int32_t m, int32_t n, const int32_t* a_colptr, const int32_t* a_rowind,
                     const double* a_values, const int32_t* b_colptr, const int32_t* b_rowind,
                     const double* b_values, int32_t** colptr_out, int32_t** rowind_out,
                     double** values_out, double* acc, int32_t* marker, HostPool* pool);

// The entries of the n by n product A*B with row >= column (the products
// of A's entries above the current column are skipped in both passes).
// Arguments, workspace, statuses and result as csc_multiply with m = n.
int32_t csc_multiply_lower(int32_t n, const int32_t* a_colptr, const int32_t* a_rowind,
                           const double* a_values, const int32_t* b_colptr, const int32_t* b_rowind,
                           const double* b_values, int32_t** colptr_out, int32_t** rowind_out,
                           double** values_out, double* acc, int32_t* marker, HostPool* pool);

// C := A*A' (m by m) for the m by n matrix A (note: column count first).
//   colptr, rowind, values: A, with colptr[0] = 0.
//   nnz_out: out, nnz(C), fewer than kSparseEntryLimit.
//   colptr_out, rowind_out, values_out: out, the parts of C in one block of
//          4*(m+1) + 12*nnz(C) bytes, a count that may exceed 2^31.
//   acc:   workspace of m doubles.  marker: m int32 (preset here).
//   pool:  gives the result block, and a temporary A' of
//          8*nnz + 4*(nnz + m + 1) bytes that is freed on every path.
// Statuses: kStatusOk; kStatusSparseNoMemory for a temporary above
// kSparseByteLimit, a result of kSparseEntryLimit entries or more, or a
// null block.
int32_t csc_multiply_by_transpose(int32_t n, int32_t m, const int32_t* colptr,
                                  const int32_t* rowind, const double* values, int32_t* nnz_out,
                                  int32_t** colptr_out, int32_t** rowind_out, double** values_out,
                                  double* acc, int32_t* marker, HostPool* pool);

}  // namespace rs
