// Householder bidiagonal reduction: blocked panels with their X and Y
// matrices, two matrix products per panel, an unblocked tail.
#include "svd/svd_bidiag_reduce.h"

#include "common/blas.h"
#include "common/dense_view.h"
#include "kernels/reflectors.h"
#include "svd/svd_tuning.h"

namespace rs {

namespace {

// Panel step for m >= n on the m by n trailing matrix A: reduces its first
// nb rows and columns, leaving the vectors of the left reflectors in X (m by
// nb, leading dimension ldx) and those of the right ones in Y (n by nb,
// leading dimension ldy) such that the trailing matrix is updated by
// A := A - V Y' - X U'.  The pivot entries of the reflectors hold 1 on
// return.
void panel_tall(int32_t m, int32_t n, int32_t nb, DenseMatrix a, double* d, double* e, double* tauq,
                double* taup, DenseMatrix x, DenseMatrix y) {
  for (int32_t i = 0; i < nb; ++i) {
    // A(i:m-1, i) -= A(i:m-1, 0:i-1) * Y(i, 0:i-1)'
    blas::dgemv('N', m - i, i, -1.0, a.at(i, 0), a.ld, y.at(i, 0), y.ld, 1.0, a.at(i, i), 1);
    // A(i:m-1, i) -= X(i:m-1, 0:i-1) * A(0:i-1, i)
    blas::dgemv('N', m - i, i, -1.0, x.at(i, 0), x.ld, a.at(0, i), 1, 1.0, a.at(i, i), 1);
    reflector_generate(m - i, a.at(i, i), &tauq[i]);
    d[i] = a(i, i);
    if (i >= n - 1) {
      taup[i] = 0.0;
      continue;
    }
    a(i, i) = 1.0;
    const int32_t nr = n - i - 1;
    // Y(i+1:n-1, i) = A(i:m-1, i+1:n-1)' * A(i:m-1, i)
    blas::dgemv('T', m - i, nr, 1.0, a.at(i, i + 1), a.ld, a.at(i, i), 1, 0.0, y.at(i + 1, i), 1);
    // Y(0:i-1, i) = A(i:m-1, 0:i-1)' * A(i:m-1, i)
    blas::dgemv('T', m - i, i, 1.0, a.at(i, 0), a.ld, a.at(i, i), 1, 0.0, y.at(0, i), 1);
    // Y(i+1:n-1, i) -= Y(i+1:n-1, 0:i-1) * Y(0:i-1, i)
    blas::dgemv('N', nr, i, -1.0, y.at(i + 1, 0), y.ld, y.at(0, i), 1, 1.0, y.at(i + 1, i), 1);
    // Y(0:i-1, i) = X(i:m-1, 0:i-1)' * A(i:m-1, i)
    blas::dgemv('T', m - i, i, 1.0, x.at(i, 0), x.ld, a.at(i, i), 1, 0.0, y.at(0, i), 1);
    // Y(i+1:n-1, i) -= A(0:i-1, i+1:n-1)' * Y(0:i-1, i)
    blas::dgemv('T', i, nr, -1.0, a.at(0, i + 1), a.ld, y.at(0, i), 1, 1.0, y.at(i + 1, i), 1);
    // Y(i+1:n-1, i) *= tauq(i)
    blas::dscal(nr, tauq[i], y.at(i + 1, i), 1);

    // A(i, i+1:n-1) -= Y(i+1:n-1, 0:i) * A(i, 0:i)'
    blas::dgemv('N', nr, i + 1, -1.0, y.at(i + 1, 0), y.ld, a.at(i, 0), a.ld, 1.0, a.at(i, i + 1),
                a.ld);
    // A(i, i+1:n-1) -= A(0:i-1, i+1:n-1)' * X(i, 0:i-1)'
    blas::dgemv('T', i, nr, -1.0, a.at(0, i + 1), a.ld, x.at(i, 0), x.ld, 1.0, a.at(i, i + 1),
                a.ld);
    reflector_generate_strided(nr, a.at(i, i + 1), a.ld, &taup[i]);
    e[i] = a(i, i + 1);
    a(i, i + 1) = 1.0;
    const int32_t mr = m - i - 1;
    // X(i+1:m-1, i) = A(i+1:m-1, i+1:n-1) * A(i, i+1:n-1)'
    blas::dgemv('N', mr, nr, 1.0, a.at(i + 1, i + 1), a.ld, a.at(i, i + 1), a.ld, 0.0,
                x.at(i + 1, i), 1);
    // X(0:i, i) = Y(i+1:n-1, 0:i)' * A(i, i+1:n-1)'
    blas::dgemv('T', nr, i + 1, 1.0, y.at(i + 1, 0), y.ld, a.at(i, i + 1), a.ld, 0.0, x.at(0, i),
                1);
    // X(i+1:m-1, i) -= A(i+1:m-1, 0:i) * X(0:i, i)
    blas::dgemv('N', mr, i + 1, -1.0, a.at(i + 1, 0), a.ld, x.at(0, i), 1, 1.0, x.at(i + 1, i), 1);
    // X(0:i-1, i) = A(0:i-1, i+1:n-1) * A(i, i+1:n-1)'
    blas::dgemv('N', i, nr, 1.0, a.at(0, i + 1), a.ld, a.at(i, i + 1), a.ld, 0.0, x.at(0, i), 1);
    // X(i+1:m-1, i) -= X(i+1:m-1, 0:i-1) * X(0:i-1, i)
    blas::dgemv('N', mr, i, -1.0, x.at(i + 1, 0), x.ld, x.at(0, i), 1, 1.0, x.at(i + 1, i), 1);
    // X(i+1:m-1, i) *= taup(i)
    blas::dscal(mr, taup[i], x.at(i + 1, i), 1);
  }
}

// Panel step for m < n: the mirror image (rows first, lower bidiagonal).
void panel_wide(int32_t m, int32_t n, int32_t nb, DenseMatrix a, double* d, double* e, double* tauq,
                double* taup, DenseMatrix x, DenseMatrix y) {
  for (int32_t i = 0; i < nb; ++i) {
    // A(i, i:n-1) -= Y(i:n-1, 0:i-1) * A(i, 0:i-1)'
    blas::dgemv('N', n - i, i, -1.0, y.at(i, 0), y.ld, a.at(i, 0), a.ld, 1.0, a.at(i, i), a.ld);
    // A(i, i:n-1) -= A(0:i-1, i:n-1)' * X(i, 0:i-1)'
    blas::dgemv('T', i, n - i, -1.0, a.at(0, i), a.ld, x.at(i, 0), x.ld, 1.0, a.at(i, i), a.ld);
    reflector_generate_strided(n - i, a.at(i, i), a.ld, &taup[i]);
    d[i] = a(i, i);
    if (i >= m - 1) {
      tauq[i] = 0.0;
      continue;
    }
    a(i, i) = 1.0;
    const int32_t mr = m - i - 1;
    // X(i+1:m-1, i) = A(i+1:m-1, i:n-1) * A(i, i:n-1)'
    blas::dgemv('N', mr, n - i, 1.0, a.at(i + 1, i), a.ld, a.at(i, i), a.ld, 0.0, x.at(i + 1, i),
                1);
    // X(0:i-1, i) = Y(i:n-1, 0:i-1)' * A(i, i:n-1)'
    blas::dgemv('T', n - i, i, 1.0, y.at(i, 0), y.ld, a.at(i, i), a.ld, 0.0, x.at(0, i), 1);
    // X(i+1:m-1, i) -= A(i+1:m-1, 0:i-1) * X(0:i-1, i)
    blas::dgemv('N', mr, i, -1.0, a.at(i + 1, 0), a.ld, x.at(0, i), 1, 1.0, x.at(i + 1, i), 1);
    // X(0:i-1, i) = A(0:i-1, i:n-1) * A(i, i:n-1)'
    blas::dgemv('N', i, n - i, 1.0, a.at(0, i), a.ld, a.at(i, i), a.ld, 0.0, x.at(0, i), 1);
    // X(i+1:m-1, i) -= X(i+1:m-1, 0:i-1) * X(0:i-1, i)
    blas::dgemv('N', mr, i, -1.0, x.at(i + 1, 0), x.ld, x.at(0, i), 1, 1.0, x.at(i + 1, i), 1);
    // X(i+1:m-1, i) *= taup(i)
    blas::dscal(mr, taup[i], x.at(i + 1, i), 1);

    // A(i+1:m-1, i) -= A(i+1:m-1, 0:i-1) * Y(i, 0:i-1)'
    blas::dgemv('N', mr, i, -1.0, a.at(i + 1, 0), a.ld, y.at(i, 0), y.ld, 1.0, a.at(i + 1, i), 1);
    // A(i+1:m-1, i) -= X(i+1:m-1, 0:i) * A(0:i, i)
    blas::dgemv('N', mr, i + 1, -1.0, x.at(i + 1, 0), x.ld, a.at(0, i), 1, 1.0, a.at(i + 1, i), 1);
    reflector_generate(mr, a.at(i + 1, i), &tauq[i]);
    e[i] = a(i + 1, i);
    a(i + 1, i) = 1.0;
    const int32_t nr = n - i - 1;
    // Y(i+1:n-1, i) = A(i+1:m-1, i+1:n-1)' * A(i+1:m-1, i)
    blas::dgemv('T', mr, nr, 1.0, a.at(i + 1, i + 1), a.ld, a.at(i + 1, i), 1, 0.0, y.at(i + 1, i),
                1);
    // Y(0:i-1, i) = A(i+1:m-1, 0:i-1)' * A(i+1:m-1, i)
    blas::dgemv('T', mr, i, 1.0, a.at(i + 1, 0), a.ld, a.at(i + 1, i), 1, 0.0, y.at(0, i), 1);
    // Y(i+1:n-1, i) -= Y(i+1:n-1, 0:i-1) * Y(0:i-1, i)
    blas::dgemv('N', nr, i, -1.0, y.at(i + 1, 0), y.ld, y.at(0, i), 1, 1.0, y.at(i + 1, i), 1);
    // Y(0:i, i) = X(i+1:m-1, 0:i)' * A(i+1:m-1, i)
    blas::dgemv('T', mr, i + 1, 1.0, x.at(i + 1, 0), x.ld, a.at(i + 1, i), 1, 0.0, y.at(0, i), 1);
    // Y(i+1:n-1, i) -= A(0:i, i+1:n-1)' * Y(0:i, i)
    blas::dgemv('T', i + 1, nr, -1.0, a.at(0, i + 1), a.ld, y.at(0, i), 1, 1.0, y.at(i + 1, i), 1);
    // Y(i+1:n-1, i) *= tauq(i)
    blas::dscal(nr, tauq[i], y.at(i + 1, i), 1);
  }
}

// Column-by-column reduction of the m by n matrix A (the trailing part left
// after the panels).
void reduce_unblocked(int32_t m, int32_t n, DenseMatrix a, double* d, double* e, double* tauq,
                      double* taup, double* work) {
  if (m >= n) {
    for (int32_t i = 0; i < n; ++i) {
      reflector_generate(m - i, a.at(i, i), &tauq[i]);
      d[i] = a(i, i);
      if (i < n - 1) {
        // A(i:m-1, i+1:n-1) := H(i) * A(i:m-1, i+1:n-1), skipped for H(i) = I
        if (tauq[i] != 0.0) {  // a NaN counts as non-zero
          a(i, i) = 1.0;
          reflector_apply("L", m - i, n - i - 1, a.at(i, i), 1, tauq[i], a.at(i, i + 1), a.ld,
                          work);
          a(i, i) = d[i];
        }
        reflector_generate_strided(n - i - 1, a.at(i, i + 1), a.ld, &taup[i]);
        e[i] = a(i, i + 1);
        a(i, i + 1) = 1.0;
        // A(i+1:m-1, i+1:n-1) := A(i+1:m-1, i+1:n-1) * G(i)
        reflector_apply("R", m - i - 1, n - i - 1, a.at(i, i + 1), a.ld, taup[i],
                        a.at(i + 1, i + 1), a.ld, work);
        a(i, i + 1) = e[i];
      } else {
        taup[i] = 0.0;
      }
    }
    return;
  }
  for (int32_t i = 0; i < m; ++i) {
    reflector_generate_strided(n - i, a.at(i, i), a.ld, &taup[i]);
    d[i] = a(i, i);
    if (i < m - 1) {
      // A(i+1:m-1, i:n-1) := A(i+1:m-1, i:n-1) * G(i), skipped for G(i) = I
      if (taup[i] != 0.0) {  // a NaN counts as non-zero
        a(i, i) = 1.0;
        reflector_apply("R", m - i - 1, n - i, a.at(i, i), a.ld, taup[i], a.at(i + 1, i), a.ld,
                        work);
        a(i, i) = d[i];
      }
      reflector_generate(m - i - 1, a.at(i + 1, i), &tauq[i]);
      e[i] = a(i + 1, i);
      a(i + 1, i) = 1.0;
      // A(i+1:m-1, i+1:n-1) := H(i) * A(i+1:m-1, i+1:n-1)
      reflector_apply("L", m - i - 1, n - i - 1, a.at(i + 1, i), 1, tauq[i], a.at(i + 1, i + 1),
                      a.ld, work);
      a(i + 1, i) = e[i];
    } else {
      tauq[i] = 0.0;
    }
  }
}

}  // namespace

int32_t svd_bidiag_reduce_block_size(int32_t k) {
  return k < kBidiagReduceLargeFrom ? kBidiagReduceBlockSmall : kBidiagReduceBlockLarge;
}

int64_t svd_bidiag_reduce_work(int32_t m, int32_t n) {
  const int32_t k = m < n ? m : n;
  if (k < 1) return 0;
  const int32_t nb = svd_bidiag_reduce_block_size(k);
  if (k > nb) return (static_cast<int64_t>(m) + n) * nb;
  return m > n ? m : n;
}

void svd_bidiag_reduce(int32_t m, int32_t n, double* a_data, int32_t lda, double* d, double* e,
                       double* tauq, double* taup, double* work) {
  const int32_t k = m < n ? m : n;
  if (k < 1) return;
  const DenseMatrix a{a_data, lda};
  const int32_t nb = svd_bidiag_reduce_block_size(k);

  int32_t l = 0;
  for (; l < k - nb; l += nb) {
    const int32_t mp = m - l, np = n - l;
    // X (mp by nb) and Y (np by nb) shrink with the panel and stay contiguous.
    const DenseMatrix x{work, mp};
    const DenseMatrix y{work + static_cast<int64_t>(nb) * mp, np};
    const DenseMatrix p = a.block(l, l);
    if (m >= n) {
      panel_tall(mp, np, nb, p, d + l, e + l, tauq + l, taup + l, x, y);
    } else {
      panel_wide(mp, np, nb, p, d + l, e + l, tauq + l, taup + l, x, y);
    }
    const int32_t mr = mp - nb, nr = np - nb;
    // A22 := A22 - V * Y2'
    blas::dgemm('N', 'T', mr, nr, nb, -1.0, p.at(nb, 0), lda, y.at(nb, 0), y.ld, 1.0, p.at(nb, nb),
                lda);
    // A22 := A22 - X2 * U
    blas::dgemm('N', 'N', mr, nr, nb, -1.0, x.at(nb, 0), x.ld, p.at(0, nb), lda, 1.0, p.at(nb, nb),
                lda);
    // The panel's entries of B go back in place of the reflectors' unit pivots.
    for (int32_t j = l; j < l + nb; ++j) {
      a(j, j) = d[j];
      if (m >= n) {
        a(j, j + 1) = e[j];
      } else {
        a(j + 1, j) = e[j];
      }
    }
  }
  reduce_unblocked(m - l, n - l, a.block(l, l), d + l, e + l, tauq + l, taup + l, work);
}

}  // namespace rs
