// Export of a split supernodal factor to compressed structures.
#pragma once

#include <cstdint>

#include "supernodal/split_factor.h"

namespace rs {

// split_factor_export_csc: writes the factor (its plain form) and the
// leading part held in record's first matrix as two structures over all n
// columns:
// - a row part: row i at row_start[i], row_count[i] entries reserved, its
//   pivot first as (i, 1/pivot), then the entries to its right as (column,
//   value) in row_part_index / row_part_value, and kSplitExportFreeEntries
//   free entries after every row;
// - a column part in compressed-column form (column_part_colptr of n + 1,
//   column_part_rowind, column_part_values) holding the entries below the
//   pivots.
// With N0 = n - ns and k0 = leading_columns:
// 1. *export_value and *leading_columns are handed out.
// 2. The pivot order (record->pivot_order[0 .. ns)) is the identity with the
//    exchanges of pivot_indices applied supernode by supernode, column by
//    column; inverse_pivot_order is its inverse.
// 3. Leading columns j < k0 go whole into row j of the row part (pivot
//    first, the others in stored order); their column-part columns are
//    empty.
// 4. Leading columns k0 <= j < N0 keep only the pivot in the row part (one
//    entry reserved); the other entries go to column j of the column part,
//    rows r >= N0 renumbered to N0 + inverse_pivot_order[r - N0], scaled by
//    the stored reciprocal.
// 5. Supernodal columns: an entry x is kept when |x| > kSplitExportDropTolerance
//    (a NaN is dropped).  Row l of supernode s reserves its pivot plus its
//    kept entries right of the diagonal in the lower part and its kept
//    upper entries; a dropped pivot keeps its reserved entry (the row then
//    holds one entry fewer than row_count says).  Entries below the
//    diagonal go to the column part, rows >= d_s renumbered through
//    inverse_pivot_order.  Upper entries name the column N0 + the upper
//    list entry (the external part of the lower row list when
//    symmetric_structure is 1.0).
// 6. permutation = row_permutation with the pivot order composed into its
//    supernodal part; column_permutation is copied.
// Precondition: every leading column holds an entry on its own row.  A
// missing one (outside the contract) stays within the sizes: step 3 then
// writes the column's entries without a reciprocal, step 4 writes (j, +inf)
// and scales by +inf.
//   factor:  read only (its plain form); inverse_pivot_order written.
//   record:  its first matrix (the leading part) read; pivot_order, ns + max
//            d_s entries, written.
//   row_start, row_count:           out, n entries.
//   row_part_index, row_part_value: out, every row's reserved entries plus
//                                   kSplitExportFreeEntries a row.
//   column_part_colptr:             out, n + 1 entries.
//   column_part_rowind, column_part_values: out, every entry below the
//                                   pivots.
//   export_value, leading_columns:  out, one value each.
//   permutation, column_permutation: out, n entries.
// No status.
void split_factor_export_csc(SupernodalSplitFactor* factor, CscMatrixRecord* record,
                             int32_t* row_start, int32_t* row_count, int32_t* row_part_index,
                             double* row_part_value, int32_t* column_part_colptr,
                             int32_t* column_part_rowind, double* column_part_values,
                             int32_t* export_value, int32_t* leading_columns, int32_t* permutation,
                             int32_t* column_permutation);

}  // namespace rs
