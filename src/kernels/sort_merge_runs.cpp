// The merge permutation of two sorted runs.
#include "kernels/sort_merge_runs.h"

namespace rs {

void sort_merge_runs(int32_t len1, int32_t len2, const double* a, int32_t stride1, int32_t stride2,
                     int32_t* index) {
  int32_t p = stride1 > 0 ? 0 : len1 - 1;
  int32_t q = stride2 > 0 ? len1 : len1 + len2 - 1;
  int32_t r1 = len1;
  int32_t r2 = len2;
  int32_t k = 0;
  while (r1 > 0 && r2 > 0) {
    // a[q] >= a[p] is false for a NaN on either side, which takes run 2.
    if (a[q] >= a[p]) {
      index[k++] = p;
      p += stride1;
      --r1;
    } else {
      index[k++] = q;
      q += stride2;
      --r2;
    }
  }
  for (; r2 > 0; --r2, q += stride2) index[k++] = q;
  for (; r1 > 0; --r1, p += stride1) index[k++] = p;
}

}  // namespace rs
