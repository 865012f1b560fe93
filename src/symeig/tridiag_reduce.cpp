// One-stage Householder tridiagonal reduction of the lower triangle: blocked
// panels (each column of a panel is brought up to date from the panel's
// earlier columns, reflected, and its W column formed on the not yet updated
// trailing matrix), then a rank-2nb update of the trailing matrix per panel,
// and a column-by-column tail.
#include "symeig/tridiag_reduce.h"

#include "common/blas.h"
#include "common/dense_view.h"
#include "kernels/reflectors.h"
#include "kernels/symv_lower.h"
#include "symeig/symeig_tuning.h"

namespace rs {

namespace {

// Reduces the nb columns i0 .. i0+nb-1 of A into the panel matrix W (n by nb,
// leading dimension n, rows addressed by A's row number).  Leaves e(i) and
// tau(i) for the panel's columns and the unit entries A(i+1, i) in place.
void reduce_panel(int32_t n, int32_t nb, int32_t i0, DenseMatrix a, double* e, double* tau,
                  DenseMatrix w) {
  for (int32_t j = 0; j < nb; ++j) {
    const int32_t i = i0 + j;
    const int32_t rows = n - i;       // rows i .. n-1
    const int32_t below = n - i - 1;  // rows i+1 .. n-1
    if (j > 0) {
      // A(i:n-1, i) -= A(i:n-1, i0:i-1) * W(i, 0:j-1)'
      blas::dgemv('N', rows, j, -1.0, a.at(i, i0), a.ld, w.at(i, 0), w.ld, 1.0, a.at(i, i), 1);
      // A(i:n-1, i) -= W(i:n-1, 0:j-1) * A(i, i0:i-1)'
      blas::dgemv('N', rows, j, -1.0, w.at(i, 0), w.ld, a.at(i, i0), a.ld, 1.0, a.at(i, i), 1);
    }
    reflector_generate(below, a.at(i + 1, i), tau + i);
    e[i] = a(i + 1, i);
    a(i + 1, i) = 1.0;
    const double* v = a.at(i + 1, i);
    double* wj = w.at(i + 1, j);
    // W(i+1:n-1, j) = A(i+1:n-1, i+1:n-1) * v   (lower triangle)
    symv_lower(below, 1.0, a.at(i + 1, i + 1), a.ld, v, wj);
    if (j > 0) {
      double* scratch = w.at(0, j);  // W(0:j-1, j), free rows
      // W(0:j-1, j) = W(i+1:n-1, 0:j-1)' * v
      blas::dgemv('T', below, j, 1.0, w.at(i + 1, 0), w.ld, v, 1, 0.0, scratch, 1);
      // W(i+1:n-1, j) -= A(i+1:n-1, i0:i-1) * W(0:j-1, j)
      blas::dgemv('N', below, j, -1.0, a.at(i + 1, i0), a.ld, scratch, 1, 1.0, wj, 1);
      // W(0:j-1, j) = A(i+1:n-1, i0:i-1)' * v
      blas::dgemv('T', below, j, 1.0, a.at(i + 1, i0), a.ld, v, 1, 0.0, scratch, 1);
      // W(i+1:n-1, j) -= W(i+1:n-1, 0:j-1) * W(0:j-1, j)
      blas::dgemv('N', below, j, -1.0, w.at(i + 1, 0), w.ld, scratch, 1, 1.0, wj, 1);
    }
    // W(i+1:n-1, j) *= tau(i)
    blas::dscal(below, tau[i], wj, 1);
    // alpha = -1/2 tau(i) (W(i+1:n-1, j)' v);  W(i+1:n-1, j) += alpha v
    const double alpha = -0.5 * tau[i] * blas::ddot(below, wj, 1, v, 1);
    blas::daxpy(below, alpha, v, 1, wj, 1);
  }
}

}  // namespace

int64_t symeig_tridiag_reduce_work(int32_t n) {
  if (n <= 0) return 0;
  return static_cast<int64_t>(n) * tridiag_reduce_block_size(n);
}

void symeig_tridiag_reduce(int32_t n, double* a_data, int32_t lda, double* d, double* e,
                           double* tau, double* work) {
  if (n <= 0) return;
  DenseMatrix a{a_data, lda};
  const int32_t nb = tridiag_reduce_block_size(n);
  const int32_t blocked = n > nb ? nb * ((n - 1) / nb) : 0;

  if (blocked > 0) {
    DenseMatrix w{work, n};
    for (int32_t i0 = 0; i0 < blocked; i0 += nb) {
      reduce_panel(n, nb, i0, a, e, tau, w);
      const int32_t t0 = i0 + nb;
      // A(t0:n-1, t0:n-1) -= V W' + W V'   with V = A(t0:n-1, i0:t0-1),
      // W = W(t0:n-1, 0:nb-1)   (lower triangle)
      blas::dsyr2k('L', 'N', n - t0, nb, -1.0, a.at(t0, i0), lda, w.at(t0, 0), w.ld, 1.0,
                   a.at(t0, t0), lda);
      for (int32_t i = i0; i < t0; ++i) {
        a(i + 1, i) = e[i];
        d[i] = a(i, i);
      }
    }
  }

  for (int32_t i = blocked; i < n - 1; ++i) {
    const int32_t below = n - i - 1;
    double taui = 0.0;
    reflector_generate(below, a.at(i + 1, i), &taui);
    e[i] = a(i + 1, i);
    if (!(taui == 0.0)) {  // a NaN tau takes the update
      a(i + 1, i) = 1.0;
      const double* v = a.at(i + 1, i);
      double* y = tau + i;  // scratch: tau(i .. n-2)
      // y = tau_i * A(i+1:n-1, i+1:n-1) * v   (lower triangle)
      symv_lower(below, taui, a.at(i + 1, i + 1), lda, v, y);
      // alpha = -1/2 tau_i (y' v);  y += alpha v
      const double alpha = -0.5 * taui * blas::ddot(below, y, 1, v, 1);
      blas::daxpy(below, alpha, v, 1, y, 1);
      // A(i+1:n-1, i+1:n-1) -= v y' + y v'   (lower triangle)
      blas::dsyr2('L', below, -1.0, v, 1, y, 1, a.at(i + 1, i + 1), lda);
      a(i + 1, i) = e[i];
    }
    d[i] = a(i, i);
    tau[i] = taui;
  }
  d[n - 1] = a(n - 1, n - 1);
}

}  // namespace rs
