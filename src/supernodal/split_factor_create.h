// Creation of a split supernodal factor with its companion work record.
#pragma once

#include <cstdint>

#include "runtime/context.h"
#include "supernodal/split_factor.h"

namespace rs {

// split_factor_create: allocates, through context->allocator (flags 0), the
// companion SupernodalWorkRecord (stored in *work, all its fields null or 0
// at once) and the SupernodalSplitFactor record (stored in *factor, order =
// n, supernode_count = 0, panel_layout = 0, every pointer field null), then
// one work block of region 1 + region 2 bytes: region 1 =
// floor32(104 n + 455), region 2 = 16 b + 512 (kSplitRegion* constants).
// The companion records the block, region 2's start and a pointer into
// region 1; the factor's int32 arrays are carved from region 1 at byte
// offsets column_supernode 4n + 12, row_permutation 8n + 16,
// inverse_pivot_order 12n + 16, column_permutation 16n + 16, column_work
// 20n + 16, pivot_indices 24n + 16.
// Statuses: kStatusOk; kStatusNoResources when n < 0 (nothing allocated, *factor and
// *work null), when the companion cannot be allocated (*factor null,
// nothing allocated), when the factor record cannot be allocated (*factor
// null, the companion stays in *work), when b < 0 or the total reaches 2^64, or when
// the work block cannot be allocated (both records stay in their outputs,
// the companion with a null work block; supernodal_factor_destroy with a
// null factor releases it, and the factor record goes back to the pool).
int32_t split_factor_create(SolverContext* context, int32_t n, int32_t b,
                            SupernodalSplitFactor** factor, SupernodalWorkRecord** work);

}  // namespace rs
