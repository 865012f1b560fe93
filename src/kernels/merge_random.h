// The merge permutation of two sorted runs and uniform random vectors.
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

// Fills x[0 .. n-1] with pseudo-random numbers uniform on (-1, 1) from the
// 48-bit multiplicative congruential generator x_k = seed * a^k mod 2^48,
// a = 33952834046453.  seed holds four 12-bit limbs (most significant
// first, each in 0..4095, the last odd; not checked) and is advanced so that
// consecutive calls continue one sequence, whatever the chunking.  n <= 0
// leaves the seed unchanged.  No workspace.  Integer work: about 20 integer
// multiply-adds and 8 flops per number.
void random_fill_uniform(int32_t n, int32_t* seed, double* x);

}  // namespace rs
