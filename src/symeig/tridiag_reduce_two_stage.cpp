// Two-stage tridiagonal reduction, values only.
//
// Stage 1 reduces the dense lower triangle to a band of half-width kd one
// panel at a time: the block below the band is factored by QR with its
// block-reflector factor T, and the trailing matrix is transformed from both
// sides by matrix-matrix products.  Stage 2 widens the band in place by kd
// rows for the bulge and chases each column's reflector down the band with
// small reflectors of order at most kd.
#include "symeig/tridiag_reduce_two_stage.h"

#include <algorithm>

#include "common/blas.h"
#include "common/dense_view.h"
#include "common/letters.h"
#include "kernels/qr_factor.h"
#include "kernels/reflectors.h"

namespace rs {

namespace {

// Dense to band.  On return ab (leading dimension kd+1) holds the band:
// AB(r, j) = element (j+r, j), r = 0..kd.
void reduce_to_band(int32_t n, DenseMatrix a, int32_t kd, double* work) {
  const int64_t band_size = static_cast<int64_t>(kd + 1) * n;
  DenseMatrix ab{work, kd + 1};
  DenseMatrix t{work + band_size, kd};
  double* const after_t = work + band_size + static_cast<int64_t>(kd) * kd;

  // Every panel's factor is written into T's upper triangle only; the strict
  // lower part stays zero for the product that reads T as a full matrix.
  for (int64_t k = 0; k < static_cast<int64_t>(kd) * kd; ++k) t.data[k] = 0.0;

  if (n > kd) {
    for (int32_t c = 0; c < n - kd; c += kd) {
      const int32_t pn = n - c - kd;
      const int32_t pk = std::min(kd, pn);
      DenseMatrix v = a.block(c + kd, c);
      double* const w = after_t;
      double* const s1 = w + static_cast<int64_t>(pn) * pk;
      double* const s2 = s1 + static_cast<int64_t>(kd) * kd;

      // V = Q*R in place, T the pk by pk factor of Q = I - V*T*V'.
      qr_factor_with_t(pn, kd, kd, v.data, v.ld, t.data, w);

      // Band copy of the panel's columns (R comes with them).
      for (int32_t j = c; j < c + pk; ++j) {
        const int32_t len = std::min(kd, n - 1 - j) + 1;
        for (int32_t r = 0; r < len; ++r) ab(r, j) = a(j + r, j);
      }

      // V made explicit: unit diagonal, zeros above, in its leading pk by pk block.
      for (int32_t q = 0; q < pk; ++q) {
        for (int32_t p = 0; p < q; ++p) v(p, q) = 0.0;
        v(q, q) = 1.0;
      }

      DenseMatrix a22 = a.block(c + kd, c + kd);
      // S2 = V*T   (pn by pk)
      blas::dgemm('N', 'N', pn, pk, pk, 1.0, v.data, v.ld, t.data, kd, 0.0, s2, pn);
      // W = A22*S2   (A22 symmetric, lower triangle)
      blas::dsymm('L', 'L', pn, pk, 1.0, a22.data, a22.ld, s2, pn, 0.0, w, pn);
      // S1 = 1/2 S2'*W   (pk by pk)
      blas::dgemm('T', 'N', pk, pk, pn, 0.5, s2, pn, w, pn, 0.0, s1, kd);
      // W = W - V*S1
      blas::dgemm('N', 'N', pn, pk, pk, -1.0, v.data, v.ld, s1, kd, 1.0, w, pn);
      // A22 = A22 - V*W' - W*V'   (lower triangle)
      blas::dsyr2k('L', 'N', pn, pk, -1.0, v.data, v.ld, w, pn, 1.0, a22.data, a22.ld);
    }
  }

  // Band tail: the last kd columns (all of them when n = kd).
  for (int32_t j = std::max(n - kd, 0); j < n; ++j) {
    for (int32_t r = 0; r < n - j; ++r) ab(r, j) = a(j + r, j);
  }
}

// The band of half-width kd, leading dimension 2kd+1, seen as the full
// symmetric matrix: block(r0, c0) with r0 >= c0 is the address of element
// (r0, c0) for a leading dimension of 2kd, so that element (r0+p, c0+q) is
// found at its band position.
struct WideBand {
  double* data;
  int32_t kd;
  int32_t ld() const { return 2 * kd + 1; }
  double* elem(int32_t r, int32_t c) const { return data + cm_offset(r - c, c, ld()); }
  double* block(int32_t r0, int32_t c0) const { return elem(r0, c0); }
  int32_t block_ld() const { return 2 * kd; }
};

// Band to tridiagonal: widen the band in place, then one sweep per column.
void chase_band(int32_t n, int32_t kd, double* work, double* d, double* e) {
  const int32_t ld_old = kd + 1;
  const int32_t ld_new = 2 * kd + 1;
  // Columns move from the last down to column 1, each copied from its bottom
  // row upward (the new place lies at or after the old one); the kd bulge
  // rows of every moved column are cleared.  Column 0 is already in place.
  for (int32_t j = n - 1; j >= 1; --j) {
    const double* src = work + cm_offset(0, j, ld_old);
    double* dst = work + cm_offset(0, j, ld_new);
    for (int32_t r = kd; r >= 0; --r) dst[r] = src[r];
    for (int32_t r = kd + 1; r < ld_new; ++r) dst[r] = 0.0;
  }
  WideBand b{work, kd};
  double* const v = work + static_cast<int64_t>(ld_new) * n;
  double* const wk = v + kd;
  v[0] = 1.0;
  const int32_t bld = b.block_ld();

  for (int32_t i = 0; i <= n - 3; ++i) {
    const int32_t t = std::min(kd, n - 1 - i);
    double tau = 0.0;
    double* col = b.elem(i + 1, i);
    reflector_generate(t, col, &tau);
    // v(1:t-1) = band column i, rows 2..t (the band keeps its copy)
    blas::dcopy(t - 1, col + 1, 1, v + 1, 1);
    // Exact tests on tau: a NaN counts as non-zero and is applied.
    if (tau != 0.0) {
      reflector_apply_symmetric(t, v, tau, b.block(i + 1, i + 1), bld, wk);
    }
    int32_t j = i + 1;
    int32_t k = t;
    while (j < n - kd) {
      const int32_t m = std::min(kd, n - j - kd);
      if (tau != 0.0) {
        // Rows j+kd .. j+kd+m-1, columns j .. j+k-1 times the current
        // reflector from the right: fills the bulge below the band.
        reflector_apply(kRightText, m, k, v, 1, tau, b.block(j + kd, j), bld, wk);
      }
      double* head = b.elem(j + kd, j);
      reflector_generate(m, head, &tau);
      for (int32_t p = 1; p < m; ++p) {
        v[p] = head[p];
        head[p] = 0.0;
      }
      if (tau != 0.0) {
        reflector_apply(kLeftText, m, k - 1, v, 1, tau, b.block(j + kd, j + 1), bld, wk);
        reflector_apply_symmetric(m, v, tau, b.block(j + kd, j + kd), bld, wk);
      }
      j += kd;
      k = m;
    }
  }

  for (int32_t i = 0; i < n; ++i) d[i] = *b.elem(i, i);
  for (int32_t i = 0; i + 1 < n; ++i) e[i] = *b.elem(i + 1, i);
}

}  // namespace

int64_t symeig_tridiag_reduce_two_stage_work(int32_t n, int32_t kd) {
  return static_cast<int64_t>(n) * (3 * static_cast<int64_t>(kd) + 1);
}

void symeig_tridiag_reduce_two_stage(int32_t n, double* a_data, int32_t lda, int32_t kd, double* d,
                                     double* e, double* work) {
  if (n < 1 || kd < 1) return;
  if (kd > n) kd = n;
  reduce_to_band(n, DenseMatrix{a_data, lda}, kd, work);
  chase_band(n, kd, work, d, e);
}

}  // namespace rs
