// Block size of the blocked Cholesky driver: the thread-banded table, or the
// alternative implementation's answer.
#include "cholesky/chol_block_size.h"

#include <algorithm>

#include "cholesky/cholesky_tuning.h"

namespace rs {

int32_t chol_table_block_size(int32_t n, int32_t upper, const SolverContext* c) {
  const int dynamic = c->schedule == kScheduleStatic ? 0 : 1;
  const CholBlockSizeRow& row =
      kCholBlockSizes[context_thread_band(c->thread_count)][dynamic][upper ? 1 : 0];
  int32_t f = row.size[row.count - 1];
  for (int k = 0; k + 1 < row.count; ++k) {
    if (n <= row.limit[k]) {
      f = row.size[k];
      break;
    }
  }
  return std::min(n, f);
}

int32_t chol_block_size(int32_t n, int32_t upper, SolverContext* c) {
  if (context_uses_hook(c) && c->hook_table != nullptr) {
    return c->hook_table->block_size(n, upper, c, c->hook);
  }
  return chol_table_block_size(n, upper, c);
}

}  // namespace rs
