// Blocked Hessenberg reduction: panels formed with their block reflector and
// the matrix Y = A V T, trailing updates by matrix products, the last
// columns by single reflectors.
#include "geneig/geneig_hessenberg.h"

#include "common/blas.h"
#include "common/dense_view.h"
#include "geneig/geneig_tuning.h"
#include "kernels/block_reflector.h"
#include "kernels/dense_helpers.h"
#include "kernels/reflectors.h"

namespace rs {

int32_t geneig_hessenberg_block(int32_t ilo, int32_t ihi) {
  return ihi - ilo > kGeneigHessenbergLargeAbove ? kGeneigHessenbergBlockLarge
                                                 : kGeneigHessenbergBlockSmall;
}

int64_t geneig_hessenberg_reduce_work(int32_t n, int32_t ilo, int32_t ihi) {
  const int64_t nb = geneig_hessenberg_block(ilo, ihi);
  return static_cast<int64_t>(n) * nb + nb * nb;
}

namespace {

// Reduces the nb columns s..s+nb-1 (reflectors on rows s+1..ihi-1) and
// forms the block reflector's T (nb by nb, leading dimension nb) and
// Y = A V T over rows 0..ihi-1 (leading dimension n).  On return the
// columns of the panel hold their reflectors, with the subdiagonal entries
// restored to the betas.
void reduce_panel(int32_t s, int32_t ihi, int32_t nb, DenseMatrix a, double* tau, DenseMatrix y,
                  DenseMatrix t) {
  const int32_t lda = a.ld;
  const int32_t rows = ihi - s - 1;   // rows s+1..ihi-1
  double* const w = t.at(0, nb - 1);  // last column of T as scratch
  double ei = 0.0;
  for (int32_t c = 0; c < nb; ++c) {
    const int32_t col = s + c;
    const int32_t len = ihi - s - 1 - c;  // order of H(col)
    double* const v = a.at(s + 1 + c, col);
    reflector_generate(len, v, &tau[col]);
    ei = *v;
    *v = 1.0;
    // Y(s+1:ihi-1, c) := A(s+1:ihi-1, col+1:ihi-1) * v
    blas::dgemv('N', rows, len, 1.0, a.at(s + 1, col + 1), lda, v, 1, 0.0, y.at(s + 1, c), 1);
    if (c > 0) {
      // T(0:c-1, c) := A(s+1+c:ihi-1, s:s+c-1)' * v
      blas::dgemv('T', len, c, 1.0, a.at(s + 1 + c, s), lda, v, 1, 0.0, t.at(0, c), 1);
      // Y(s+1:ihi-1, c) := Y(s+1:ihi-1, c) - Y(s+1:ihi-1, 0:c-1) * T(0:c-1, c)
      blas::dgemv('N', rows, c, -1.0, y.at(s + 1, 0), y.ld, t.at(0, c), 1, 1.0, y.at(s + 1, c), 1);
    }
    // Y(s+1:ihi-1, c) := tau * Y(s+1:ihi-1, c)
    blas::dscal(rows, tau[col], y.at(s + 1, c), 1);
    if (c > 0) {
      // T(0:c-1, c) := -tau * T(0:c-1, 0:c-1) * T(0:c-1, c)
      blas::dscal(c, -tau[col], t.at(0, c), 1);
      blas::dtrmv('U', 'N', 'N', c, t.data, t.ld, t.at(0, c), 1);
    }
    t(c, c) = tau[col];

    if (c + 1 < nb) {
      // Bring the next column up to date before its reflector is formed.
      const int32_t next = col + 1;
      const int32_t k = c + 1;  // reflectors so far
      // A(s+1:ihi-1, next) := A(s+1:ihi-1, next) - Y(s+1:ihi-1, 0:c) * A(next, s:s+c)'
      blas::dgemv('N', rows, k, -1.0, y.at(s + 1, 0), y.ld, a.at(next, s), lda, 1.0,
                  a.at(s + 1, next), 1);
      // Apply I - V T' V' from the left; b1 = rows s+1..s+k, b2 = the rest.
      double* const b1 = a.at(s + 1, next);
      double* const b2 = a.at(s + 1 + k, next);
      const int32_t m2 = rows - k;
      // w := b1
      blas::dcopy(k, b1, 1, w, 1);
      // w := V1' * w
      blas::dtrmv('L', 'T', 'U', k, a.at(s + 1, s), lda, w, 1);
      // w := w + V2' * b2
      blas::dgemv('T', m2, k, 1.0, a.at(s + 1 + k, s), lda, b2, 1, 1.0, w, 1);
      // w := T' * w
      blas::dtrmv('U', 'T', 'N', k, t.data, t.ld, w, 1);
      // b2 := b2 - V2 * w
      blas::dgemv('N', m2, k, -1.0, a.at(s + 1 + k, s), lda, w, 1, 1.0, b2, 1);
      // w := V1 * w
      blas::dtrmv('L', 'N', 'U', k, a.at(s + 1, s), lda, w, 1);
      // b1 := b1 - w
      blas::daxpy(k, -1.0, w, 1, b1, 1);
      a(next, col) = ei;
    }
  }
  a(s + nb, s + nb - 1) = ei;

  // Rows 0..s of Y: A(0:s, s+1:ihi-1) * V * T.
  const int32_t top = s + 1;
  // Y(0:s, :) := A(0:s, s+1:s+nb)
  matrix_copy(top, nb, a.at(0, s + 1), lda, y.data, y.ld);
  // Y(0:s, :) := Y(0:s, :) * V1
  blas::dtrmm('R', 'L', 'N', 'U', top, nb, 1.0, a.at(s + 1, s), lda, y.data, y.ld);
  if (s + 1 + nb < ihi) {
    // Y(0:s, :) := Y(0:s, :) + A(0:s, s+nb+1:ihi-1) * V2
    blas::dgemm('N', 'N', top, nb, ihi - s - 1 - nb, 1.0, a.at(0, s + nb + 1), lda,
                a.at(s + nb + 1, s), lda, 1.0, y.data, y.ld);
  }
  // Y(0:s, :) := Y(0:s, :) * T
  blas::dtrmm('R', 'U', 'N', 'N', top, nb, 1.0, t.data, t.ld, y.data, y.ld);
}

}  // namespace

void geneig_hessenberg_reduce(int32_t n, int32_t ilo, int32_t ihi, double* a_data, int32_t lda,
                              double* tau, double* work) {
  const DenseMatrix a{a_data, lda};
  const int32_t nb = geneig_hessenberg_block(ilo, ihi);
  for (int32_t i = 0; i < ilo; ++i) tau[i] = 0.0;
  for (int32_t i = ihi; i < n; ++i) tau[i] = 0.0;
  if (ihi - ilo <= 1) return;

  const int32_t e = ilo + ((ihi - ilo - 1) / nb) * nb;
  const DenseMatrix y{work, n};
  const DenseMatrix t{work + static_cast<int64_t>(n) * nb, nb};
  for (int32_t s = ilo; s < e; s += nb) {
    reduce_panel(s, ihi, nb, a, tau, y, t);

    // A(0:ihi-1, s+nb:ihi-1) := A(0:ihi-1, s+nb:ihi-1) - Y * V(s+nb:ihi-1, :)'
    double* const corner = a.at(s + nb, s + nb - 1);
    const double ei = *corner;
    *corner = 1.0;
    blas::dgemm('N', 'T', ihi, ihi - s - nb, nb, -1.0, y.data, y.ld, a.at(s + nb, s), lda, 1.0,
                a.at(0, s + nb), lda);
    *corner = ei;
    // Y(0:s, 0:nb-2) := Y(0:s, 0:nb-2) * V1(0:nb-2, 0:nb-2)'
    blas::dtrmm('R', 'L', 'T', 'U', s + 1, nb - 1, 1.0, a.at(s + 1, s), lda, y.data, y.ld);
    for (int32_t j = 0; j + 1 < nb; ++j) {
      // A(0:s, s+1+j) := A(0:s, s+1+j) - Y(0:s, j)
      blas::daxpy(s + 1, -1.0, y.at(0, j), 1, a.at(0, s + 1 + j), 1);
    }
    // A(s+1:ihi-1, s+nb:n-1) := H' * A(s+1:ihi-1, s+nb:n-1)
    block_reflector_apply_colwise('L', 'T', ihi - s - 1, n - s - nb, nb, a.at(s + 1, s), lda,
                                  t.data, t.ld, a.at(s + 1, s + nb), lda, work);
  }

  for (int32_t i = e; i < ihi - 1; ++i) {
    double* const v = a.at(i + 1, i);
    const int32_t len = ihi - i - 1;
    reflector_generate(len, v, &tau[i]);
    const double aii = *v;
    *v = 1.0;
    // A(0:ihi-1, i+1:ihi-1) := A(0:ihi-1, i+1:ihi-1) * H(i)
    reflector_apply("R", ihi, len, v, 1, tau[i], a.at(0, i + 1), lda, work);
    // A(i+1:ihi-1, i+1:n-1) := H(i) * A(i+1:ihi-1, i+1:n-1)
    reflector_apply("L", len, n - i - 1, v, 1, tau[i], a.at(i + 1, i + 1), lda, work);
    *v = aii;
  }
}

}  // namespace rs
