// Direct kernels on the row-major panels of the supernodal factorisation:
// the solve of panel rows against a factored diagonal block and the product
// of two row sets, for blocks too small to repay a BLAS call's fixed cost.
#pragma once

#include <cstdint>

namespace rs {

// sn_solve_rows: X := X * L^-T for the nrows by w row-major rows X (each w
// values long, consecutive), with L the w by w lower triangle stored
// row-major in diag (L(i, j) at diag[i*w + j], j <= i): the solve that
// dtrsm('L', 'U', 'T', 'N', w, nrows, 1.0, diag, w, x, w) makes on the same
// arrays, by forward substitution on all rows at once.
//   w:       order of L, >= 1.
//   nrows:   rows of X, >= 0.
//   diag:    read only.
//   x:       in, the rows; out, the solved rows.
//   scratch: nrows * w doubles (X transposed).
// No status.  Flops: nrows * w^2.
void sn_solve_rows(int32_t w, int32_t nrows, const double* diag, double* x, double* scratch);

// sn_row_product: C := Y_b' Y_a over the w columns of two row sets: C(x, y)
// is the product of row x of yb with row y of ya (rows of w consecutive
// values), for x < m, y < n; C is m by n column-major with leading
// dimension m.  With symmetric set (ya = yb, m = n) only the entries with
// x <= y are written, as dsyrk('U', 'T', m, w, 1.0, yb, w, 0.0, c, m)
// writes them; otherwise every entry, as dgemm('T', 'N', m, n, w, 1.0, yb,
// w, ya, w, 0.0, c, m).  The terms are added in column order, the same
// order for every entry and every run.
//   w:         columns of the rows, 1 .. kSupernodalDirectMaxWidth.
//   yb, ya:    m and n rows of w values; read only.
//   c:         out, m by n.
//   scratch:   m * w doubles (yb transposed).
// No status.  Flops: 2 * m * n * w (half of it when symmetric).
void sn_row_product(int32_t w, int32_t m, int32_t n, const double* yb, const double* ya,
                    bool symmetric, double* c, double* scratch);

}  // namespace rs
