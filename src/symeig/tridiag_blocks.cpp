// Helpers shared by the tridiagonal eigensolvers.
#include "symeig/tridiag_blocks.h"

#include <cmath>

#include "common/blas.h"
#include "common/dense_view.h"
#include "symeig/symeig_tuning.h"

namespace rs {

int32_t tridiag_block_end(int32_t n, const double* d, double* e, int32_t start) {
  int32_t m = start;
  for (; m < n - 1; ++m) {
    // Taking the two roots separately keeps the product d[m]*d[m+1] from overflowing or
    // underflowing. With >=, a zero coupling between zero diagonal entries ends the block too; a
    // NaN compares false, so the block runs on past it.
    if (std::sqrt(std::fabs(d[m])) * kHalfUnitRoundoff * std::sqrt(std::fabs(d[m + 1])) >=
        std::fabs(e[m])) {
      e[m] = 0.0;
      break;
    }
  }
  return m;
}

double tridiag_block_norm(const double* d, const double* e, int32_t lo, int32_t hi) {
  double anorm = 0.0;
  for (int32_t i = lo; i <= hi; ++i) {
    double col = std::fabs(d[i]);
    // By symmetry column i holds both e[i-1] and e[i]; couplings that leave lo..hi are not
    // counted.
    if (i > lo) col += std::fabs(e[i - 1]);
    if (i < hi) col += std::fabs(e[i]);
    if (col > anorm) anorm = col;
  }
  return anorm;
}

double tridiag_scale_target(double anorm, double upper) {
  // A NaN norm fails both tests and returns 0, the same answer as a norm in range.
  if (anorm > upper) return upper;
  if (anorm < kUnitRoundoff) return kUnitRoundoff;
  return 0.0;
}

void tridiag_scale_diagonal(double* d, int32_t lo, int32_t hi, double factor) {
  for (int32_t i = lo; i <= hi; ++i) d[i] *= factor;
}

int32_t tridiag_count_nonzero(int32_t n, const double* e) {
  int32_t count = 0;
  for (int32_t i = 0; i < n - 1; ++i) {
    if (e[i] != 0.0) ++count;  // a NaN counts as non-zero
  }
  return count;
}

void tridiag_sort_ascending(int32_t n, double* d, double* z, int32_t ldz) {
  for (int32_t i = 0; i < n - 1; ++i) {
    int32_t k = i;
    double p = d[i];
    // Selecting the minimum first limits the costly column exchanges to one per position: {3, 1,
    // 2} becomes {1, 3, 2}, then {1, 2, 3}.
    for (int32_t j = i + 1; j < n; ++j) {
      if (d[j] < p) {
        k = j;
        p = d[j];
      }
    }
    if (k != i) {
      d[k] = d[i];
      d[i] = p;
      if (z != nullptr) {
        // Exchange columns i and k of z; n entries each.
        blas::dswap(n, z + cm_offset(0, i, ldz), 1, z + cm_offset(0, k, ldz), 1);
      }
    }
  }
}

}  // namespace rs
