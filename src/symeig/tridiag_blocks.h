// Helpers shared by the tridiagonal eigensolvers: splitting off unreduced
// blocks, the block norm, and the final ascending sort of eigenpairs.
#pragma once

#include <cstdint>

namespace rs {

// Finds the end of the unreduced block that starts at row start of the
// n by n tridiagonal matrix (d, e): the first m >= start with a negligible
// e(m), |e(m)| <= sqrt|d(m)| * eps * sqrt|d(m+1)|, which is set to zero; or
// n - 1 when there is none.  Returns m.
int32_t tridiag_block_end(int32_t n, const double* d, double* e, int32_t start);

// One-norm (largest column sum) of the block lo..hi of (d, e).
double tridiag_block_norm(const double* d, const double* e, int32_t lo, int32_t hi);

// Selection sort of d(0..n-1) ascending; with z (n rows, leading dimension
// ldz) the matching columns are exchanged.  The first of equal values stays
// in front, and each column moves at most once per position.
void tridiag_sort_ascending(int32_t n, double* d, double* z, int32_t ldz);

}  // namespace rs
