// The merge permutation of two sorted runs.
#pragma once

#include <cstdint>

namespace rs {

// Writes into index[0 .. len1+len2-1] the 0-based positions in a that visit
// the two sorted runs a[0 .. len1-1] and a[len1 .. len1+len2-1] in
// ascending order.  stride1/stride2 = +1: the run is stored ascending and
// walked from its first element; -1: stored descending, walked from its
// last.  Ties take run 1 first; a comparison with a NaN takes run 2.  When
// one run is used up the other follows in its walking order.
// No workspace, no flops (len1 + len2 - 1 comparisons at most).
void sort_merge_runs(int32_t len1, int32_t len2, const double* a, int32_t stride1, int32_t stride2,
                     int32_t* index);

}  // namespace rs
