// Entry statistics of a split supernodal factor.
#pragma once

#include <cstdint>

#include "supernodal/split_factor.h"

namespace rs {

// split_factor_statistics: with k0 = leading_columns, F the first matrix's
// and P the second matrix's column pointers of record:
// c = F[k0] + n - k0 - ns and d = (a - P[ns]) - c, in double precision;
// when symmetric_structure is not 1.0, *count_1 = cached_lower_count + d
// and *count_2 = ns + cached_upper_count + c; otherwise, with
// sigma = sum over supernodes of d_s (h_s - d_s) + d_s (d_s - 1) / 2 (summed
// in 64-bit integers), *count_1 = d + sigma and *count_2 = c + ns + sigma.
//   factor:           read only.
//   record:           read only: the column pointers of both matrices.
//   a:                the total the counts are taken from.
//   count_1, count_2: out.
// No status.
void split_factor_statistics(const SupernodalSplitFactor* factor, const CscMatrixRecord* record,
                             int32_t a, double* count_1, double* count_2);

}  // namespace rs
