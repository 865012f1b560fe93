// Column selection with row renumbering, and in-place row renumbering, of
// a compressed-column matrix.  Columns are read through their own
// pointers; the outputs are the caller's.  No allocation, no status.
#pragma once

#include <cstdint>

namespace rs {

// C(:, i) := A(:, colperm[i]) for i < n with every row r renumbered to
// rowmap[r], rows in the source column's order.  With colperm = q and
// rowmap = q^-1 this is the symmetric permutation of a square matrix.
//   rowmap: a new number per row of A; need not be one-to-one.
//   colperm: n source columns; need not be a permutation.
//   colptr_out: out, n+1 column pointers starting at 0.
//   rowind_out: out, the selected entries' rows.
void csc_permute_columns_pattern(int32_t n, const int32_t* colptr, const int32_t* rowind,
                                 const int32_t* rowmap, const int32_t* colperm, int32_t* colptr_out,
                                 int32_t* rowind_out);

// The same with values.
//   values_out: out, the selected entries' values.
void csc_permute_columns(int32_t n, const int32_t* colptr, const int32_t* rowind,
                         const double* values, const int32_t* rowmap, const int32_t* colperm,
                         int32_t* colptr_out, int32_t* rowind_out, double* values_out);

// rowind[p] := map[rowind[p]] for every entry of columns 0 to n-1; entries
// outside the window colptr[0]..colptr[n]-1 are untouched.
void csc_renumber_rows(int32_t n, const int32_t* colptr, int32_t* rowind, const int32_t* map);

}  // namespace rs
