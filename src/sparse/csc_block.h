// Extraction of a rectangular block of a compressed-column matrix, and the
// column scaling of a dense matrix.
#pragma once

#include <cstdint>

#include "rynsolve.h"

namespace rs {

// The entries of A (m by n) with r0 <= row < r1 in the columns c0 <= j <
// c1, rows renumbered from r0, as a new matrix of r1-r0 rows and c1-c0
// columns after clamping the range to A.  Each column keeps its stored
// order.
//   colptr, rowind, values: A; columns are read through their own pointers
//          (colptr[0] may be non-zero).
//   pool:  gives the result block of 12*count bytes (values, then row
//          indices).
//   colptr_out: out, c1-c0+1 column pointers (the caller's array).
//   rowind_out, values_out: out, the row indices and values in that block.
// Statuses: kStatusOk; kStatusEmptySelection for an empty or inverted range
// (r0 >= r1, c0 >= c1, r0 >= m or c0 >= n before clamping, c0 >= c1 after)
// or a block without entries; kStatusSparseNoMemory for a byte count above
// kSparseByteLimit or a null block.  On failure nothing is allocated or
// written.
int32_t csc_extract_block(int32_t m, int32_t n, int32_t r0, int32_t r1, int32_t c0, int32_t c1,
                          const int32_t* colptr, const int32_t* rowind, const double* values,
                          HostPool* pool, int32_t* colptr_out, int32_t** rowind_out,
                          double** values_out);

// C(i, j) := A(i, j)*d[j] for the m by n column-major A; nothing for
// m <= 0.
//   a, lda: A and its leading dimension.
//   d:     n factors.
//   c:     out, leading dimension m; may be A itself when lda = m.
void dense_scale_columns(int32_t m, int32_t n, const double* a, int32_t lda, const double* d,
                         double* c);

}  // namespace rs
