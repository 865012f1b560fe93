// Log-determinant and rank of a supernodal factor.
#pragma once

#include <cstdint>

#include "supernodal/supernodal_factor.h"

namespace rs {

// supernodal_log_determinant: visits the pivots of columns 0 .. n-1 in
// order; a pivot carrying the singular-pivot marker is skipped (mask byte
// 0), every other one adds its natural logarithm to the sum and 1 to the
// count (mask byte 1).  The pivots are read from the panel layout when
// panel_layout is non-zero, else from factor_values[row_pointers[j]] when
// logdet_layout is 2, else from column-major h_s by d_s supernodes at
// value_offsets[s] (leading dimension h_s).
//   factor: read only.
//   rank:   out, the count of the pivots without the marker.
//   mask:   out, n bytes (1 for a counted pivot, 0 for a marked one), or
//           null.
//   logdet: out, 2 * the sum (A = L L').
// Statuses: kStatusOk; kStatusLogDetOverflow when, after a supernode (panel
// and column-major layouts), the sum reaches kSingularMarker: *rank and
// *logdet are then not written, the mask bytes already visited are.
int32_t supernodal_log_determinant(const SupernodalFactor* factor, int32_t* rank, uint8_t* mask,
                                   double* logdet);

}  // namespace rs
