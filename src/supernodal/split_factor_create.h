// Creation of a split supernodal factor with its companion work record.
#pragma once

#include <cstdint>

#include "runtime/context.h"
#include "supernodal/split_factor.h"

namespace rs {

// split_factor_create: allocates, through context->allocator (flags 0), the
// companion SupernodalWorkRecord (all its fields null or 0 at once) and the
// SupernodalSplitFactor record (order = n, supernode_count = 0,
// panel_layout = 0, every pointer field null), then one work block of
// region 1 + region 2 bytes: region 1 = kSplitRegionOneBytesPerColumn * n +
// kSplitRegionOneBaseBytes rounded down to a multiple of
// kSplitRegionAlignment, region 2 = kSplitRegionTwoBytesPerUnit * b +
// kSplitRegionTwoBaseBytes, both formed in unsigned 64 bits.  The companion
// records the block, region 2's start and a pointer into region 1
// (kSplitRegionPointerBytesPerColumn * n + kSplitRegionPointerBaseBytes
// rounded down the same way); the factor's int32 arrays are carved from
// region 1 at byte offsets column_supernode 4n + 12, row_permutation
// 8n + 16, inverse_pivot_order 12n + 16, column_permutation 16n + 16,
// column_work 20n + 16, pivot_indices 24n + 16.
//   context: its allocator makes every block.
//   n:       the factor's order, >= 0.
//   b:       sizes region 2, >= 0.
//   factor:  out, the factor record (null when it could not be made).
//   work:    out, the companion record (null when it could not be made).
// Statuses: kStatusOk; kStatusNoResources when n < 0 (nothing allocated,
// *factor and *work null), when the companion cannot be allocated (*factor
// null, nothing allocated), when the factor record cannot be allocated
// (*factor null, the companion stays in *work), when b < 0 or the total
// reaches kSplitSizeLimit (in double), or when the work block cannot be
// allocated (both records stay in their outputs, the companion with a null
// work block; supernodal_factor_destroy with a null factor releases it,
// and the factor record goes back to the pool).
int32_t split_factor_create(SolverContext* context, int32_t n, int32_t b,
                            SupernodalSplitFactor** factor, SupernodalWorkRecord** work);

}  // namespace rs
