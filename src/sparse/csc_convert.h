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
// column into the caller's colptr (n+1), rowind (count) and values (count).
// Within a column the triplets keep their input order; a repeated (row,
// column) pair gives two entries.  Column indices must lie in [0, n).
void triplets_to_csc(int32_t n, int32_t count, const int32_t* cols, const int32_t* rows,
                     const double* vals, int32_t* colptr, int32_t* rowind, double* values);

// Gathers per-column linked lists into a new matrix: the list of column l
// starts at list_heads[l] (-1 for an empty column) and follows list_next
// (-1 ends it); entry e carries list_rows[e] and list_values[e].  Each
// column keeps the order of its list.  colptr (n+1) is the caller's; the
// block of 12*nnz bytes (possibly 0) comes from pool.
// Statuses: kStatusOk; kStatusSparseNoMemory for a byte count above
// kSparseByteLimit or a null block (nothing allocated, colptr untouched).
int32_t lists_to_csc(int32_t n, const double* list_values, const int32_t* list_rows,
                     const int32_t* list_next, const int32_t* list_heads, HostPool* pool,
                     int32_t* colptr, int32_t** rowind_out, double** values_out);

// Keeps the entries of the m by n column-major array A (leading dimension
// m) that compare unequal to 0.0 (NaN kept, +0.0 and -0.0 dropped), rows
// ascending in each column.  colptr (n+1) is the caller's; the block holds
// 8*nnz + 4*(nnz + n + 1) bytes, the last 4*(n+1) left unwritten.
// Statuses: kStatusOk; kStatusEmptySelection when m < 1, n < 1 or no entry
// is kept; kStatusSparseNoMemory for a byte count above kSparseByteLimit or
// a null block.  On failure nothing is allocated and colptr is untouched.
int32_t dense_to_csc(int32_t m, int32_t n, const double* a, HostPool* pool, int32_t* colptr,
                     int32_t** rowind_out, double** values_out);

// D := the m by n dense form of A (column-major, leading dimension m).  Of
// two entries with the same row in one column the later one stands.
void csc_to_dense(int32_t m, int32_t n, const int32_t* colptr, const int32_t* rowind,
                  const double* values, double* d);

}  // namespace rs
