// The sum of two compressed-column matrices.
#pragma once

#include <cstdint>

#include "rynsolve.h"

namespace rs {

// C := alpha*A + beta*B for A and B of m rows and n columns.  Each column
// of C holds B's entries in stored order (sums with A placed where B has
// them), then the rest of A's column in stored order.  Only a sum of an
// entry present in both is tested: one that compares equal to 0.0 is
// dropped (a NaN sum is kept).
//   a_*, b_*: A and B, each with colptr[0] = 0 and no row repeated within a
//          column.
//   pool:  gives C's values and row indices as two blocks of
//          nnz(A) + nnz(B) entries, shrunk to the final count (where the
//          pool refuses to shrink, the larger block stays in use); the
//          caller frees both.
//   colptr_out: out, C's n+1 column pointers (the caller's array).
//   rowind_out, values_out: out, the two blocks.
//   marker: workspace of m int32, every entry negative on entry (the
//          caller presets -1).
//   acc:   workspace of m doubles.
// Statuses: kStatusOk; kStatusSparseNoMemory when the byte count
// 8*(nnz(A) + nnz(B)) exceeds kSparseByteLimit or a block is null (nothing
// stays allocated).
int32_t csc_add(int32_t n, double alpha, double beta, const int32_t* a_colptr,
                const int32_t* a_rowind, const double* a_values, const int32_t* b_colptr,
                const int32_t* b_rowind, const double* b_values, HostPool* pool,
                int32_t* colptr_out, int32_t** rowind_out, double** values_out, int32_t* marker,
                double* acc);

}  // namespace rs
