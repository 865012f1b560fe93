// Assembly of a split supernodal factor: the second matrix of a
// CscMatrixRecord scattered into the tiled lower and upper parts.
#pragma once

#include <cstdint>

#include "supernodal/split_factor.h"

namespace rs {

// split_factor_assemble_range: for each supernode s of [job->first_supernode,
// job->end_supernode), in order: zeroes its h_s x d_s lower values (its
// upper values are not touched, so the caller zeroes them beforehand), maps
// its rows through the job's row map, and stores (never adds) each entry
// (row r, value x) of its columns in the second matrix of job->matrix (ns
// columns in local numbering):
// - r >= first_column[s]: into the lower part of s at (map[r], j);
// - r < first_column[s]: into the upper part of q = column_supernode[r], at
//   row r - first_column[q] and at the position of column
//   first_column[s] + j in q's upper list, found by a forward search from
//   q's cursor (the cursor stays at the position found).  A column missing
//   from that list (outside the contract) drops the entry and leaves the
//   cursor where it was.
// The tiled layout of split_factor.h is used; panel_width is W.  This
// variant reads the separate upper lists (upper_row_indices).
//   job: the supernode range, the factor, the input record and the row map.
// Workspace: job->row_map of ns + S int32: [0, ns) maps a local row to its
// position in the current supernode's row list, [ns, ns + S) holds one
// cursor per supernode into its upper list.
// Jobs over disjoint supernode ranges may run at the same time, each with
// its own row map.  Statuses: always kStatusOk.
int32_t split_factor_assemble_range(SplitAssemblyTask* job);

// split_factor_assemble_range_full_rows: the same with every upper list
// taken as the external part of the lower row list (positions d_s .. h_s-1),
// whatever symmetric_structure says.  Statuses: always kStatusOk.
int32_t split_factor_assemble_range_full_rows(SplitAssemblyTask* job);

}  // namespace rs
