// The split supernodal factor: a second factor layout in which each
// supernode keeps a lower part (its columns, from its first row down) and a
// separate upper part (its rows, to the right of its columns), with
// pivoting recorded inside each supernode and a leading block of columns
// held outside the supernodes in compressed-column form.
//
// Columns.  The factor has n columns.  The last ns form the supernodal part;
// the first N0 = n - ns are the leading part, held as the first matrix of a
// CscMatrixRecord (per column its entries, the diagonal among them).  Inside
// the supernodal part columns and rows are numbered 0 .. ns-1 (global
// number = N0 + local number).
//
// Supernode s: local columns first_column[s] .. first_column[s+1]-1 (d_s of
// them); lower row list lower_row_indices[lower_row_pointers[s] ..
// lower_row_pointers[s+1]) of h_s local rows, its own d_s columns first;
// upper list of column positions upper_row_indices[upper_row_pointers[s] ..
// upper_row_pointers[s+1]), or, when symmetric_structure is 1.0, the
// external part of the lower row list (positions d_s .. h_s-1).  The lower
// part holds h_s x d_s values at lower_value_offsets[s] in lower_values, the
// upper part d_s x u_s values (u_s upper positions) at upper_value_offsets[s]
// in upper_values.
//
// Value storage, chosen by panel_layout:
// - tiled (non-zero), as the assembly writes it.  Lower part: panels of W
//   columns (the last narrower), each over all h_s rows, panel t at
//   t*W*h_s; inside a panel of width c the rows are cut into row tiles of W
//   rows (the last shorter), the tile starting at local row v (height b)
//   at v*c, column-major with leading dimension b.  Upper part: the upper
//   positions are cut into blocks of W positions (the last narrower, width
//   e), the block whose first position is E at E*d_s; inside a block the
//   d_s rows are cut into row tiles of W rows (height b), the tile starting
//   at row w at w*e, column-major with leading dimension b.
// - plain (0), as the export reads it: the lower part column-major with
//   leading dimension h_s, the upper part column-major with leading
//   dimension d_s.
//
// Every element offset is formed in 64 bits.
#pragma once

#include <cstdint>

#include "supernodal/supernodal_factor.h"

namespace rs {

struct SupernodalSplitFactor {
  int32_t order;               // n
  int32_t supernodal_columns;  // ns
  int32_t export_value;        // handed back unchanged by the export
  int32_t leading_columns;     // k0 <= n - ns: copied whole into the export's row part
  int32_t supernode_count;     // S
  int32_t panel_layout;        // non-zero: tiled values
  int32_t panel_width;         // W
  double cached_lower_count;   // entry statistics when the structure is not symmetric
  double cached_upper_count;
  double symmetric_structure;    // 1.0: every upper list is the external part of the lower list
  double singular_marker;        // pivot value that marks a singular pivot
  int32_t* row_permutation;      // n, composed into the export's first permutation
  int32_t* inverse_pivot_order;  // ns, written by the export
  int32_t* column_permutation;   // n, copied out by the export
  // For each local column, the position (relative to its supernode's first
  // column) of the row exchanged with it.
  int32_t* pivot_indices;       // ns
  int32_t* first_column;        // S + 1, local numbering
  int32_t* column_supernode;    // ns
  int64_t* lower_row_pointers;  // S + 1
  int64_t* upper_row_pointers;  // S + 1
  int32_t* lower_row_indices;
  int32_t* upper_row_indices;
  int64_t* lower_value_offsets;  // S
  int64_t* upper_value_offsets;  // S
  double* lower_values;
  double* upper_values;
  // Further words the creation sets and nothing in the library reads: an
  // n-entry array carved with the others, and two flags (1 and 0).
  int32_t* column_work;
  int32_t state_flag;
  int32_t state_word;
};

// One assembly job: supernodes [first, end) of factor, scattering the second
// matrix of matrix, with its own row map of at least ns + S int32.
struct SplitAssemblyTask {
  int32_t first_supernode;
  int32_t end_supernode;
  SupernodalSplitFactor* factor;
  CscMatrixRecord* matrix;
  int32_t* row_map;
};

// --- geometry ----------------------------------------------------------------

inline int32_t split_columns(const SupernodalSplitFactor* f, int32_t s) {
  return f->first_column[s + 1] - f->first_column[s];
}
inline int32_t split_rows(const SupernodalSplitFactor* f, int32_t s) {
  return static_cast<int32_t>(f->lower_row_pointers[s + 1] - f->lower_row_pointers[s]);
}
// Start of the upper list of s: in upper_row_indices, or (full rows) in
// lower_row_indices just after the d_s own rows.
inline int64_t split_upper_begin(const SupernodalSplitFactor* f, int32_t s, bool full_rows) {
  return full_rows ? f->lower_row_pointers[s] + split_columns(f, s) : f->upper_row_pointers[s];
}
inline int64_t split_upper_end(const SupernodalSplitFactor* f, int32_t s, bool full_rows) {
  return full_rows ? f->lower_row_pointers[s + 1] : f->upper_row_pointers[s + 1];
}
inline const int32_t* split_upper_list(const SupernodalSplitFactor* f, bool full_rows) {
  return full_rows ? f->lower_row_indices : f->upper_row_indices;
}

// Tiled offset, from the supernode's first lower value, of local row r and
// column j of a supernode with h rows and d columns, panel width w.
inline int64_t split_lower_tiled_offset(int32_t h, int32_t d, int32_t w, int32_t r, int32_t j) {
  const int64_t t = j / w;
  const int64_t c = (d - t * w) < w ? d - t * w : w;    // panel width
  const int64_t v = static_cast<int64_t>(w) * (r / w);  // first row of the tile
  const int64_t b = (h - v) < w ? h - v : w;            // tile height
  return t * w * h + v * c + (j - t * w) * b + (r - v);
}
// Tiled offset, from the supernode's first upper value, of row r and upper
// position p of a supernode with d rows and u upper positions.
inline int64_t split_upper_tiled_offset(int32_t d, int64_t u, int32_t w, int32_t r, int64_t p) {
  const int64_t e0 = w * (p / w);                        // first position of the block
  const int64_t e = (u - e0) < w ? u - e0 : w;           // block width
  const int64_t rw = static_cast<int64_t>(w) * (r / w);  // first row of the tile
  const int64_t b = (d - rw) < w ? d - rw : w;           // tile height
  return e0 * d + rw * e + (p - e0) * b + (r - rw);
}

}  // namespace rs
