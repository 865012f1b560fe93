// Conversions between compressed-column storage and triplets, per-column
// linked lists and dense column-major arrays.
//
// A compressed-column matrix is passed as its parts m, n, colptr (n+1
// absolute offsets), rowind (0-based rows, any order, repeats allowed) and
// values.  The builders that allocate return one block from the pool: the
// values at its start, then the row indices; the caller frees the matrix
// by handing the values address to the pool.
#pragma once

#include <cstdint>

#include "rynsolve.h"

namespace rs {

// Stable counting sort of count triplets (cols[t], rows[t], vals[t]) by
// column.  Within a column the triplets keep their input order; a repeated
// (row, column) pair gives two entries.
//   cols:  count column indices, each in [0, n).
//   colptr, rowind, values: out, n+1, count and count entries (the
//          caller's arrays).
void triplets_to_csc(int32_t n, int32_t count, const int32_t* cols, const int32_t* rows,
                     const double* vals, int32_t* colptr, int32_t* rowind, double* values);

// Gathers per-column linked lists into a new matrix; each column keeps the
// order of its list.
//   list_heads: n entries, the first entry of column l's list (-1 for an
//          empty column).
//   list_next: the next entry of each entry's list (-1 ends it).
//   list_rows, list_values: the row and the value of each entry.
//   pool:  gives the result block of 12*nnz bytes (possibly 0).
//   colptr: out, n+1 entries (the caller's array).
//   rowind_out, values_out: out, the row indices and values in that block.
// Statuses: kStatusOk; kStatusSparseNoMemory for a byte count above
// kSparseByteLimit or a null block (nothing allocated, colptr untouched).
int32_t lists_to_csc(int32_t n, const double* list_values, const int32_t* list_rows,
                     const int32_t* list_next, const int32_t* list_heads, HostPool* pool,
                     int32_t* colptr, int32_t** rowind_out, double** values_out);

// Keeps the entries of the m by n column-major array A that compare
// unequal to 0.0 (NaN kept, +0.0 and -0.0 dropped), rows ascending in each
// column.
//   a:     m by n, leading dimension m.
//   pool:  gives the result block of 8*nnz + 4*(nnz + n + 1) bytes, the
//          last 4*(n+1) left unwritten.
//   colptr: out, n+1 entries (the caller's array).
//   rowind_out, values_out: out, the row indices and values in that block.
// Statuses: kStatusOk; kStatusEmptySelection when m < 1, n < 1 or no entry
// is kept; kStatusSparseNoMemory for a byte count above kSparseByteLimit or
// a null block.  On failure nothing is allocated and colptr is untouched.
int32_t dense_to_csc(int32_t m, int32_t n, const double* a, HostPool* pool, int32_t* colptr,
                     int32_t** rowind_out, double** values_out);

// D := the m by n dense form of A.  Of two entries with the same row in one
// column the later one stands.
//   d:     out, m by n column-major, leading dimension m.
void csc_to_dense(int32_t m, int32_t n, const int32_t* colptr, const int32_t* rowind,
                  const double* values, double* d);

}  // namespace rs
