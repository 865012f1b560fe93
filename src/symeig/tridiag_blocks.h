// Helpers shared by the tridiagonal eigensolvers: splitting off unreduced
// blocks, the block norm and scaling, the count of unconverged off-diagonal
// entries, and the final ascending sort of eigenpairs.
#pragma once

#include <cstdint>

namespace rs {

// Finds the end of the unreduced block that starts at row start of the
// n by n tridiagonal matrix (d, e): the first m >= start with a negligible
// e(m), |e(m)| <= sqrt|d(m)| * kHalfUnitRoundoff * sqrt|d(m+1)|, which is
// set to zero; or n - 1 when there is none.  Returns m.
int32_t tridiag_block_end(int32_t n, const double* d, double* e, int32_t start);

// One-norm (largest column sum) of the block lo..hi of (d, e).
double tridiag_block_norm(const double* d, const double* e, int32_t lo, int32_t hi);

// Norm a block is scaled to before iterating: upper when the one-norm anorm
// exceeds upper, kUnitRoundoff when anorm is below that; 0 when anorm is
// already in range and the block is left unscaled.  The upper limit is the
// caller's, as it depends on what the iteration forms from the entries.
double tridiag_scale_target(double anorm, double upper);

// d(lo..hi) := factor * d(lo..hi).
void tridiag_scale_diagonal(double* d, int32_t lo, int32_t hi, double factor);

// Number of non-zero e(0..n-2) left when the iteration limit is reached; a
// NaN counts as non-zero.
int32_t tridiag_count_nonzero(int32_t n, const double* e);

// Selection sort of d(0..n-1) ascending; with z (n rows, leading dimension
// ldz) the matching columns are exchanged.  The first of equal values stays
// in front, and each column moves at most once per position.
void tridiag_sort_ascending(int32_t n, double* d, double* z, int32_t ldz);

}  // namespace rs
