// Uniform pseudo-random vectors.
#pragma once

#include <cstdint>

namespace rs {

// Fills x[0 .. n-1] with pseudo-random numbers uniform on (-1, 1) from the
// 48-bit multiplicative congruential generator x_k = seed * a^k mod 2^48,
// a = 33952834046453.  seed holds four 12-bit limbs (most significant
// first, each in 0..4095, the last odd; not checked) and is advanced so that
// consecutive calls continue one sequence, whatever the chunking.  n <= 0
// leaves the seed unchanged.  No workspace.  Integer work: about 20 integer
// multiply-adds and 8 flops per number.
void random_fill_uniform(int32_t n, int32_t* seed, double* x);

}  // namespace rs
