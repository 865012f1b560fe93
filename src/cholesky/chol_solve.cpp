// Solve with a packed block-row upper factor, and the log-determinant.
#include "cholesky/chol_solve.h"

#include "cholesky/chol_run_state.h"
#include "common/blas.h"
#include "common/constants.h"
#include "common/dense_view.h"
#include "common/status.h"
#include "runtime/math_policy.h"

namespace rs {
namespace {

// Block geometry of the packed storage.  A block size below 1 or at least
// n gives one block of n rows, so no division by nb and no panel with a
// leading dimension of 0 can arise.
struct PackedGeometry {
  int32_t blocks;
  int32_t nb;
  int32_t last;
};

PackedGeometry packed_geometry(int32_t n, int32_t nb) {
  if (nb < 1 || nb >= n) return PackedGeometry{1, n, n};
  const int32_t v = chol_block_count(n, nb);
  return PackedGeometry{v, nb, chol_last_size(n, nb, v)};
}

}  // namespace

void chol_solve_blocked(int32_t n, int32_t nb, const double* u, double* x) {
  if (n <= 0) return;
  const PackedGeometry g = packed_geometry(n, nb);
  const int32_t v = g.blocks;
  const int32_t b = g.nb;
  // Forward: solve U' y = b block row by block row.
  for (int32_t i = 0; i < v; ++i) {
    const int32_t h = chol_block_rows(i, v, b, g.last);
    const double* panel = u + chol_upper_panel_offset(n, b, i);
    double* xi = x + static_cast<int64_t>(i) * b;
    // x_i := inv(U(i,i))' * x_i
    blas::dtrsv('U', 'T', 'N', h, panel, h, xi, 1);
    if (i < v - 1) {
      const int32_t rest = n - (i + 1) * b;
      // x(i+1:) := x(i+1:) - U(i, i+1:)' * x_i
      blas::dgemv('T', b, rest, -1.0, panel + static_cast<int64_t>(b) * h, b, xi, 1, 1.0, xi + b,
                  1);
    }
  }
  // Backward: solve U x = y from the last block row up.
  for (int32_t i = v - 1; i >= 0; --i) {
    const int32_t h = chol_block_rows(i, v, b, g.last);
    const double* panel = u + chol_upper_panel_offset(n, b, i);
    double* xi = x + static_cast<int64_t>(i) * b;
    if (i < v - 1) {
      const int32_t rest = n - (i + 1) * b;
      // x_i := x_i - U(i, i+1:) * x(i+1:)
      blas::dgemv('N', b, rest, -1.0, panel + static_cast<int64_t>(b) * h, b, xi + b, 1, 1.0, xi,
                  1);
    }
    // x_i := inv(U(i,i)) * x_i
    blas::dtrsv('U', 'N', 'N', h, panel, h, xi, 1);
  }
}

int32_t chol_log_determinant(int32_t n, int32_t packed, int32_t nb, int32_t lda,
                             int32_t zero_singular, double* a, int32_t* count, uint8_t* mask,
                             double* log_det) {
  if (n <= 0) {
    if (count != nullptr) *count = 0;
    if (log_det != nullptr) *log_det = 0.0;
    return kStatusOk;
  }
  const PackedGeometry g = packed_geometry(n, nb);
  int32_t regular = 0;
  double sum = 0.0;
  for (int32_t i = 0; i < n; ++i) {
    // Locate pivot i and the line that belongs to it.
    double* pivot;
    int64_t stride;
    int32_t line;  // entries from the pivot to the end of its line
    if (packed != 0) {
      const int32_t bi = i / g.nb;
      const int32_t r = i - bi * g.nb;
      const int32_t h = chol_block_rows(bi, g.blocks, g.nb, g.last);
      double* panel = a + chol_upper_panel_offset(n, g.nb, bi);
      pivot = panel + cm_offset(r, r, h);
      stride = h;
      line = n - bi * g.nb - r;
    } else {
      pivot = a + cm_offset(i, i, lda);
      stride = 1;
      line = n - i;
    }
    const bool marker = is_singular_marker(*pivot);
    if (!marker) {
      ++regular;
      sum += math_log(*pivot);
    } else if (zero_singular == 1) {
      for (int32_t k = 0; k < line; ++k) pivot[k * stride] = 0.0;
    }
    if (log_det != nullptr && sum >= kSingularMarker) return kStatusLogDetOverflow;
    if (mask != nullptr) mask[i] = marker ? '0' : '1';
  }
  if (count != nullptr) *count = regular;
  if (log_det != nullptr) *log_det = 2.0 * sum;
  return kStatusOk;
}

}  // namespace rs
