// Decreasing sort of the singular value solvers.
#pragma once

#include <cstdint>

namespace rs {

// Sorts d[0..n-1] into non-increasing order in place: a three-way quicksort
// (median of three, or of three medians for ranges longer than
// kSvdSortNintherAbove) with budgeted insertion passes and an explicit
// stack of kSvdSortStackDepth ranges.  Input already in decreasing order
// costs one scan.  Only strict comparisons are used, so NaNs count as equal
// to everything (the sort still ends; their place is unspecified) and -0
// ties with +0.  n <= 1 does nothing.  No workspace.
void svd_sort_decreasing(int32_t n, double* d);

}  // namespace rs
