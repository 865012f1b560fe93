// Transposes and the symmetrised pattern of a compressed-column matrix, by
// counting sorts into arrays that the caller sizes.  These routines read
// the entries at positions 0 up to colptr[n] and require colptr[0] = 0.
// No allocation, no status.
#pragma once

#include <cstdint>

namespace rs {

// C := A' (n by m) for the m by n matrix A, rows of C ascending in each
// column; plain != 0 copies the values, otherwise job 'R' gives
// C = diag(w)*A' and any other job C = A'*diag(w).
//   job:   a character value; only upper-case 'R' selects the first form.
//   w:     n doubles for 'R', otherwise m; not read when plain != 0.
//   colptr_out: out, m+1 entries.  rowind_out, values_out: out, nnz
//          entries each.
void csc_transpose(int32_t m, int32_t n, const int32_t* colptr, const int32_t* rowind,
                   const double* values, int32_t plain, char job, const double* w,
                   int32_t* colptr_out, int32_t* rowind_out, double* values_out);

// The pattern of A' (no values).
void csc_transpose_pattern(int32_t m, int32_t n, const int32_t* colptr, const int32_t* rowind,
                           int32_t* colptr_out, int32_t* rowind_out);

// The pattern of A + A' without the diagonal for a square A: column j lists
// the rows of A's column j in stored order, then those of A''s column j
// ascending, each once.
//   colptr_out: out, n+1 entries.  rowind_out: out, up to 2*nnz entries.
//   work_colptr, work_rowind: workspace of n+1 and nnz int32 (the pattern
//          of A').
//   marker: workspace of n int32.
void csc_symmetrize_pattern(int32_t n, const int32_t* colptr, const int32_t* rowind,
                            int32_t* colptr_out, int32_t* rowind_out, int32_t* work_colptr,
                            int32_t* work_rowind, int32_t* marker);

}  // namespace rs
