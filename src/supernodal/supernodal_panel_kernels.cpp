// Direct solve and product kernels on row-major panel rows.
#include "supernodal/supernodal_panel_kernels.h"

#include "kernels/dense_helpers.h"

namespace rs {

// Both kernels first copy their rows transposed into scratch: the rows, read
// as the w by nrows column-major block X (leading dimension w), become X'
// (leading dimension nrows), so that entry i of every row is nrows
// consecutive values and each step below is a whole-vector multiply-add.
void sn_solve_rows(int32_t w, int32_t nrows, const double* diag, double* x, double* scratch) {
  matrix_copy_transposed(w, nrows, x, w, scratch, nrows);
  for (int32_t i = 0; i < w; ++i) {
    const double* li = diag + static_cast<int64_t>(i) * w;
    double* ti = scratch + static_cast<int64_t>(i) * nrows;
    for (int32_t j = 0; j < i; ++j) {
      const double l = li[j];
      const double* tj = scratch + static_cast<int64_t>(j) * nrows;
      for (int32_t r = 0; r < nrows; ++r) ti[r] -= l * tj[r];
    }
    const double d = li[i];
    for (int32_t r = 0; r < nrows; ++r) ti[r] /= d;
  }
  matrix_copy_transposed(nrows, w, scratch, nrows, x, w);
}

void sn_row_product(int32_t w, int32_t m, int32_t n, const double* yb, const double* ya,
                    bool symmetric, double* c, double* scratch) {
  matrix_copy_transposed(w, m, yb, w, scratch, m);
  for (int32_t y = 0; y < n; ++y) {
    const double* row = ya + static_cast<int64_t>(y) * w;
    double* cy = c + static_cast<int64_t>(y) * m;
    const int32_t xend = symmetric ? y + 1 : m;
    const double a0 = row[0];
    for (int32_t x = 0; x < xend; ++x) cy[x] = scratch[x] * a0;
    for (int32_t k = 1; k < w; ++k) {
      const double a = row[k];
      const double* tk = scratch + static_cast<int64_t>(k) * m;
      for (int32_t x = 0; x < xend; ++x) cy[x] += tk[x] * a;
    }
  }
}

}  // namespace rs
