// Creation of a split supernodal factor.
#include "supernodal/split_factor_create.h"

#include <cstring>

#include "common/status.h"
#include "runtime/host_services.h"
#include "supernodal/supernodal_tuning.h"

namespace rs {

// Builds a factor in three allocations: the companion record, the factor record, then one block
// whose first region holds the factor's int32 arrays. Each record reaches its output as soon as it
// is requested, and a later failure frees nothing, so the caller must release whatever the outputs
// then hold.
int32_t split_factor_create(SolverContext* context, int32_t n, int32_t b,
                            SupernodalSplitFactor** factor, SupernodalWorkRecord** work) {
  // A negative order would wrap the unsigned region size to a few bytes.
  if (n < 0) {
    *factor = nullptr;
    *work = nullptr;
    return kStatusNoResources;
  }
  HostPool* pool = context->allocator;
  auto* w =
      static_cast<SupernodalWorkRecord*>(pool_allocate(pool, sizeof(SupernodalWorkRecord), false));
  *work = w;
  // The companion's pointers are nulled before anything can fail, so that
  // teardown never frees an uninitialised work block.
  if (w == nullptr) {
    *factor = nullptr;
    return kStatusNoResources;
  }
  std::memset(static_cast<void*>(w), 0, sizeof(*w));
  auto* f = static_cast<SupernodalSplitFactor*>(
      pool_allocate(pool, sizeof(SupernodalSplitFactor), false));
  *factor = f;
  if (f == nullptr) return kStatusNoResources;

  std::memset(static_cast<void*>(f), 0, sizeof(*f));
  f->order = n;
  f->supernode_count = 0;
  f->panel_layout = 0;
  f->state_flag = 1;
  f->state_word = 0;

  // Tested before the cast below, which would wrap a negative b to a huge unsigned size.
  if (b < 0) return kStatusNoResources;
  const uint64_t n64 = static_cast<uint64_t>(n);
  const uint64_t region_two =
      kSplitRegionTwoBytesPerUnit * static_cast<uint64_t>(b) + kSplitRegionTwoBaseBytes;
  const uint64_t region_one = (kSplitRegionOneBytesPerColumn * n64 + kSplitRegionOneBaseBytes) &
                              ~(kSplitRegionAlignment - 1);
  // Added as doubles, the two sizes cannot wrap in the comparison; the integer total is formed
  // only after the test.
  if (static_cast<double>(region_one) + static_cast<double>(region_two) >= kSplitSizeLimit) {
    return kStatusNoResources;
  }
  const int64_t total = static_cast<int64_t>(region_one + region_two);
  auto* block = static_cast<uint8_t*>(pool_allocate(pool, total, false));
  if (block == nullptr) return kStatusNoResources;

  const uint64_t pointer_bytes =
      (kSplitRegionPointerBytesPerColumn * n64 + kSplitRegionPointerBaseBytes) &
      ~(kSplitRegionAlignment - 1);
  // supernodal_factor_destroy frees the block through work_block, so the arrays carved from it
  // below must not be freed on their own.
  w->work_start = block;
  w->work_block = block;
  w->second_region = block + region_one;
  w->first_region_pointer = block + pointer_bytes;
  w->first_region_bytes = static_cast<int64_t>(region_one);
  w->second_region_bytes = static_cast<int64_t>(region_two);

  const int64_t n_bytes = static_cast<int64_t>(n) * 4;
  auto carve = [block](int64_t offset) { return reinterpret_cast<int32_t*>(block + offset); };
  // With n = 10 this array starts at byte 52 and row_permutation at 96, which leaves room for 11
  // entries (n + 1); each array from there to column_work has room for n.
  f->column_supernode = carve(n_bytes + 12);
  f->row_permutation = carve(2 * n_bytes + 16);
  f->inverse_pivot_order = carve(3 * n_bytes + 16);
  f->column_permutation = carve(4 * n_bytes + 16);
  f->column_work = carve(5 * n_bytes + 16);
  f->pivot_indices = carve(6 * n_bytes + 16);
  return kStatusOk;
}

}  // namespace rs
