// Log-determinant and rank of a split supernodal factor.
#pragma once

#include <cstdint>

#include "supernodal/split_factor.h"

namespace rs {

// split_factor_log_determinant: sums the natural logarithms of the regular
// pivots and counts them.
// - Leading part, columns i < n - ns of record's first matrix: the first
//   entry of column i on row i; when |value| is not 0 (a NaN counts as not
//   0) log |value| is added and counted; mask[i] = (|value| != 0).  A column
//   without its diagonal entry adds nothing and leaves mask[i] unwritten.
// - Supernodal part, mask index continuing from n - ns: each pivot p with
//   |p| != singular_marker adds log |p| and is counted (mask byte 1), any
//   other gets mask byte 0.  Tiled (panel_layout != 0): the pivots of panel
//   t lie in its diagonal tile at stride (tile height + 1), and after each
//   panel a sum at or above kSplitLogdetOverflow stops; plain: the pivots
//   lie at stride h_s + 1 and the same test follows each supernode.
//   factor: read only; its plain or tiled values as panel_layout says.
//   record: read only; its first matrix holds the leading part.
//   rank:   out, the count of the regular pivots.
//   mask:   out, n bytes (1 for a regular pivot, 0 otherwise), or null.
//   logdet: out, the sum (not doubled: the two triangles of the factor are
//           separate).
// Statuses: kStatusOk; kStatusLogDetOverflow from the overflow test, *rank
// and *logdet then unwritten (the mask bytes already visited stay written).
// A zero supernodal pivot raises divide-by-zero through the math layer.
int32_t split_factor_log_determinant(const SupernodalSplitFactor* factor,
                                     const CscMatrixRecord* record, int32_t* rank, uint8_t* mask,
                                     double* logdet);

}  // namespace rs
