// One triangle of a symmetrically permuted sparse matrix P A P', and the
// split of its off-diagonal pattern into the parts above and below the
// diagonal.
//
// A is given in compressed-column form (n columns, absolute column
// pointers, row indices, values); a permutation as two int32 arrays: perm
// (for each new column its old column) and inverse (for each old index its
// new one, inverse[perm[j]] = j).  Nothing here allocates.
#pragma once

#include <cstdint>

#include "supernodal/supernodal_factor.h"

namespace rs {

// csc_permuted_lower: the lower triangle (diagonal included) of P A P' into
// the first matrix of out.  For each new column j, the entries of old column
// perm[j] are taken in stored order; an entry whose new row inverse[row] is
// >= j is appended (row to first_rowind, value copied bit for bit to
// first_values); first_colptr[j+1] = the number of entries found so far
// (first_colptr[0] = 0), also for entries beyond out->entry_count.
//   n:              order of A.
//   colptr, rowind, values: A (colptr n + 1 absolute offsets); read only.
//   out:            its entry_count is read; its first matrix written:
//                   first_colptr n + 1 entries, first_rowind and
//                   first_values room for entry_count entries only (at most
//                   that many are written).
//   perm, inverse:  the permutation, as above.
// Statuses: kStatusOk when the total equals entry_count;
// kStatusPatternMismatch when it differs, with no entry beyond entry_count
// written (first_colptr[n] then holds the true total).
int32_t csc_permuted_lower(int32_t n, const int32_t* colptr, const int32_t* rowind,
                           const double* values, CscMatrixRecord* out, const int32_t* perm,
                           const int32_t* inverse);

// csc_permuted_upper: the same for the upper triangle (new row <= j).
int32_t csc_permuted_upper(int32_t n, const int32_t* colptr, const int32_t* rowind,
                           const double* values, CscMatrixRecord* out, const int32_t* perm,
                           const int32_t* inverse);

// csc_sym_permute_lower: A holds one triangle of a symmetric matrix (each
// off-diagonal pair stored once, in either triangle); writes the lower
// triangle of P A P' with values.  An entry (old row r, old column c) goes to
// new column min(inverse[r], inverse[c]) with row max(...), columns filled in
// the order of the old columns and their stored entries.
//   n, colptr, rowind, values: A; read only.
//   inverse:    for each old index its new one.
//   out_colptr: out, n + 1 absolute offsets (out_colptr[0] = 0).
//   out_rowind, out_values: out, room for the entry count of A.
void csc_sym_permute_lower(int32_t n, const int32_t* colptr, const int32_t* rowind,
                           const double* values, const int32_t* inverse, int32_t* out_colptr,
                           int32_t* out_rowind, double* out_values);

// csc_permuted_split_pattern: pattern only.  mode 1: for each new column k
// (old column perm[k]) and each of its entries with new row h = inverse[row]:
// h < k is appended to upper's first_rowind, h > k to lower's, h = k is
// dropped; first_colptr[k+1] of each record is its count so far
// (first_colptr[0] = 0) and each record's entry_count its total.  mode 0:
// only the upper part (lower is not touched).  Any other mode does nothing.
//   n, colptr, rowind: the pattern of A; read only.
//   mode:          1 both parts, 0 the upper part only.
//   upper, lower:  out, their first_colptr (n + 1), first_rowind (room for
//                  the part's entries) and entry_count.
//   perm, inverse: the permutation, as above.
void csc_permuted_split_pattern(int32_t n, const int32_t* colptr, const int32_t* rowind,
                                int32_t mode, CscMatrixRecord* upper, CscMatrixRecord* lower,
                                const int32_t* perm, const int32_t* inverse);

}  // namespace rs
