// Direct solve and product kernels on row-major panel rows.
#include "supernodal/supernodal_panel_kernels.h"

namespace rs {
namespace {

// t(i, r) := x(r, i) for nrows rows of w values: entry i of every row,
// nrows consecutive values, so that each step of the kernels below is a
// whole-vector multiply-add.
void transpose_rows(int32_t w, int32_t nrows, const double* x, double* t) {
  for (int32_t r = 0; r < nrows; ++r) {
    const double* row = x + static_cast<int64_t>(r) * w;
    for (int32_t i = 0; i < w; ++i) t[static_cast<int64_t>(i) * nrows + r] = row[i];
  }
}

}  // namespace

void sn_solve_rows(int32_t w, int32_t nrows, const double* diag, double* x, double* scratch) {
  transpose_rows(w, nrows, x, scratch);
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
  for (int32_t r = 0; r < nrows; ++r) {
    double* row = x + static_cast<int64_t>(r) * w;
    for (int32_t i = 0; i < w; ++i) row[i] = scratch[static_cast<int64_t>(i) * nrows + r];
  }
}

void sn_row_product(int32_t w, int32_t m, int32_t n, const double* yb, const double* ya,
                    bool symmetric, double* c, double* scratch) {
  transpose_rows(w, m, yb, scratch);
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
