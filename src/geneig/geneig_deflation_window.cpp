// Aggressive early deflation: Schur form of the window, spike test block by
// block from the bottom, reordering of the undeflatable blocks, sort,
// eigenvalues, spike reflection and Hessenberg reduction, and the updates
// of H and Z with the window's orthogonal matrix.
#include "geneig/geneig_deflation_window.h"

#include <algorithm>
#include <cmath>

#include "common/blas.h"
#include "common/dense_view.h"
#include "common/status.h"
#include "geneig/geneig_hessenberg.h"
#include "geneig/geneig_schur_double_shift.h"
#include "geneig/geneig_schur_multishift.h"
#include "geneig/geneig_schur_reorder.h"
#include "geneig/geneig_standardize.h"
#include "geneig/geneig_tuning.h"
#include "kernels/dense_helpers.h"
#include "kernels/qr_apply_q.h"
#include "kernels/reflectors.h"

namespace rs {

namespace {

// Magnitude of the eigenvalue(s) of the block at row i of order size.
double block_magnitude(DenseMatrix t, int32_t i, int32_t size) {
  double m = std::fabs(t(i, i));
  if (size == 2) m += std::sqrt(std::fabs(t(i + 1, i))) * std::sqrt(std::fabs(t(i, i + 1)));
  return m;
}

// The window's real Schur form T = V' W V, by this multishift QR above
// kGeneigMultishiftMinOrder and by the double-shift QR otherwise, with its
// eigenvalues from position kwtop of sr, si; returns the number of rows at
// the top that did not converge.
int32_t window_schur_form(int32_t jw, DenseMatrix t, DenseMatrix v, double* sr, double* si,
                          double* work) {
  int32_t infqr = 0;
  if (jw > kGeneigMultishiftMinOrder) {
    geneig_schur_multishift(1, jw, 0, jw, t.data, t.ld, sr, si, v.data, v.ld, work, &infqr);
    geneig_clear_bulge_positions(0, jw, t.data, t.ld);
  } else {
    geneig_clear_bulge_positions(0, jw, t.data, t.ld);
    geneig_schur_double_shift(1, jw, 0, jw, t.data, t.ld, sr, si, 0, v.data, v.ld, &infqr);
  }
  return infqr;
}

// Deflation from the bottom of the window: a block whose spike entries
// (s times the first row of V) are negligible deflates, an undeflatable
// one moves to the top of the undeflated part.  Returns the order of the
// undeflated part.
int32_t deflate_from_bottom(int32_t jw, int32_t infqr, double s, DenseMatrix t, DenseMatrix v) {
  int32_t nsx = jw - 1;
  int32_t ilst = infqr;
  while (ilst <= nsx) {
    const bool pair = nsx > 0 && t(nsx, nsx - 1) != 0.0;
    if (!pair) {
      double foo = std::fabs(t(nsx, nsx));
      if (foo == 0.0) foo = std::fabs(s);
      if (std::fabs(s * v(0, nsx)) <= std::max(kGeneigSafeMin, kGeneigUlp * foo)) {
        nsx -= 1;
      } else {
        if (ilst != nsx) geneig_schur_move_block(jw, t.data, t.ld, v.data, v.ld, nsx, &ilst, 1);
        ilst += 1;
      }
    } else {
      double foo = std::fabs(t(nsx, nsx)) +
                   std::sqrt(std::fabs(t(nsx, nsx - 1))) * std::sqrt(std::fabs(t(nsx - 1, nsx)));
      if (foo == 0.0) foo = std::fabs(s);
      if (std::max(std::fabs(s * v(0, nsx)), std::fabs(s * v(0, nsx - 1))) <=
          std::max(kGeneigSafeMin, kGeneigUlp * foo)) {
        nsx -= 2;
      } else {
        geneig_schur_move_block(jw, t.data, t.ld, v.data, v.ld, nsx - 1, &ilst, 2);
        ilst += 2;
      }
    }
  }
  return nsx + 1;
}

// The undeflated blocks (rows infqr..nsc-1) by decreasing magnitude (ties
// stay in place), by adjacent moves; a refused move leaves the pair as it
// is.
void sort_undeflated(int32_t jw, int32_t infqr, int32_t nsc, DenseMatrix t, DenseMatrix v) {
  bool sorted = false;
  int32_t i = nsc;
  while (!sorted) {
    sorted = true;
    const int32_t kend = i - 1;
    i = infqr;
    int32_t k = (i == nsc - 1 || t(i + 1, i) == 0.0) ? i + 1 : i + 2;
    while (k <= kend) {
      const double evi = block_magnitude(t, i, k - i);
      const int32_t ksize = (k == kend || t(k + 1, k) == 0.0) ? 1 : 2;
      const double evk = block_magnitude(t, k, ksize);
      if (evi >= evk) {
        i = k;
      } else {
        sorted = false;
        int32_t ilst2 = k;
        if (geneig_schur_move_block(jw, t.data, t.ld, v.data, v.ld, i, &ilst2, k - i) ==
            kStatusOk) {
          i = ilst2;
        } else {
          i = k;
        }
      }
      k = (i == kend || t(i + 1, i) == 0.0) ? i + 1 : i + 2;
    }
  }
}

// Eigenvalues of the converged part of the window, rows infqr..jw-1, into
// sr, si (offset to the window).
void window_eigenvalues(int32_t jw, int32_t infqr, DenseMatrix t, double* sr, double* si) {
  for (int32_t i = jw - 1; i >= infqr;) {
    if (i == infqr || t(i, i - 1) == 0.0) {
      sr[i] = t(i, i);
      si[i] = 0.0;
      i -= 1;
    } else {
      double a = t(i - 1, i - 1), b = t(i - 1, i), c = t(i, i - 1), d = t(i, i);
      double cs, sn;
      geneig_standardize_2x2(&a, &b, &c, &d, &sr[i - 1], &si[i - 1], &sr[i], &si[i], &cs, &sn);
      i -= 2;
    }
  }
}

// Returns the undeflated part (order nsc > 1) to Hessenberg form: the
// reflector that maps its spike onto e_0, applied to T from both sides
// and to V, then the Hessenberg reduction of its leading nsc columns (its
// scalars in work[0..], the reduction's workspace from work + jw).
void reduce_spike(int32_t jw, int32_t nsc, DenseMatrix t, DenseMatrix v, double* work) {
  const int32_t ldh = t.ld;
  blas::dcopy(nsc, v.data, v.ld, work, 1);
  double tau = 0.0;
  reflector_generate(nsc, work, &tau);
  work[0] = 1.0;
  for (int32_t j = 0; j <= jw - 3; ++j)
    for (int32_t i = j + 2; i < jw; ++i) t(i, j) = 0.0;
  reflector_apply("L", nsc, jw, work, 1, tau, t.data, ldh, work + jw);
  reflector_apply("R", nsc, nsc, work, 1, tau, t.data, ldh, work + jw);
  reflector_apply("R", jw, nsc, work, 1, tau, v.data, v.ld, work + jw);
  geneig_hessenberg_reduce(jw, 0, nsc, t.data, ldh, work, work + jw);
}

// The window's transformation V applied outside it by matrix products:
// the rows above it (from ktop, or from 0 with wantt = 1), and with
// wantt = 1 the columns right of it and the Schur vectors' rows
// [iloz, ihiz).  t serves as the target of the horizontal products.
void update_outside_window(int32_t wantt, int32_t n, int32_t ktop, int32_t kwtop, int32_t kbot,
                           int32_t jw, DenseMatrix h, DenseMatrix z, int32_t iloz, int32_t ihiz,
                           DenseMatrix v, int32_t nho, DenseMatrix t, int32_t nve, double* wv) {
  const int32_t ldh = h.ld, ldz = z.ld;
  const int32_t ltop = wantt == 1 ? 0 : ktop;
  for (int32_t krow = ltop; krow < kwtop; krow += nve) {
    const int32_t kln = std::min(nve, kwtop - krow);
    // WV := H(krow:krow+kln-1, kwtop:kbot) V
    blas::dgemm('N', 'N', kln, jw, jw, 1.0, h.at(krow, kwtop), ldh, v.data, ldh, 0.0, wv, ldh);
    matrix_copy(kln, jw, wv, ldh, h.at(krow, kwtop), ldh);
  }
  if (wantt != 1) return;
  // Columns right of the window.
  for (int32_t kcol = kbot + 1; kcol < n; kcol += nho) {
    const int32_t kln = std::min(nho, n - kcol);
    // T := V' H(kwtop:kbot, kcol:kcol+kln-1)
    blas::dgemm('T', 'N', jw, kln, jw, 1.0, v.data, ldh, h.at(kwtop, kcol), ldh, 0.0, t.data, ldh);
    matrix_copy(jw, kln, t.data, ldh, h.at(kwtop, kcol), ldh);
  }
  // Schur vectors.
  for (int32_t krow = iloz; krow < ihiz; krow += nve) {
    const int32_t kln = std::min(nve, ihiz - krow);
    // WV := Z(krow:krow+kln-1, kwtop:kbot) V
    blas::dgemm('N', 'N', kln, jw, jw, 1.0, z.at(krow, kwtop), ldz, v.data, ldh, 0.0, wv, ldh);
    matrix_copy(kln, jw, wv, ldh, z.at(krow, kwtop), ldz);
  }
}

}  // namespace

int64_t geneig_deflation_window_work(int32_t nw) {
  int64_t scratch = nw;
  scratch = std::max(scratch, geneig_hessenberg_reduce_work(nw, 0, nw));
  scratch = std::max(scratch, qr_apply_q_work('R', nw, nw - 1, nw - 1));
  const int64_t own = nw + scratch;
  if (nw <= kGeneigMultishiftMinOrder) return own;
  return std::max(own, geneig_schur_multishift_work(nw));
}

void geneig_schur_deflation_window(int32_t wantt, int32_t n, int32_t ktop, int32_t kbot, int32_t nw,
                                   double* h_data, int32_t ldh, int32_t iloz, int32_t ihiz,
                                   double* z_data, int32_t ldz, int32_t* ns, int32_t* nd,
                                   double* sr, double* si, double* v_data, int32_t nho,
                                   double* t_data, int32_t nve, double* wv, double* work) {
  const DenseMatrix h{h_data, ldh};
  const DenseMatrix z{z_data, ldz};
  const DenseMatrix v{v_data, ldh};
  const DenseMatrix t{t_data, ldh};
  const int32_t jw = nw;
  const int32_t kwtop = kbot - jw + 1;
  double s = kwtop == ktop ? 0.0 : h(kwtop, kwtop - 1);

  if (kwtop == kbot) {
    sr[kwtop] = h(kwtop, kwtop);
    si[kwtop] = 0.0;
    *ns = 1;
    *nd = 0;
    if (std::fabs(s) <=
        std::max(kGeneigWindowSingleFloor, kGeneigUlp * std::fabs(h(kwtop, kwtop)))) {
      *ns = 0;
      *nd = 1;
      if (kwtop > ktop) h(kwtop, kwtop - 1) = 0.0;
    }
    return;
  }

  // Working copy of the window's Hessenberg part; V := I.
  for (int32_t j = 0; j < jw; ++j) {
    const int32_t rows = std::min(j + 1, jw - 1) + 1;
    matrix_copy(rows, 1, h.at(kwtop, kwtop + j), ldh, t.at(0, j), ldh);
  }
  matrix_set_identity(jw, v_data, ldh);

  const int32_t infqr = window_schur_form(jw, t, v, sr + kwtop, si + kwtop, work);
  const int32_t nsc = deflate_from_bottom(jw, infqr, s, t, v);
  if (nsc < jw) sort_undeflated(jw, infqr, nsc, t, v);
  window_eigenvalues(jw, infqr, t, sr + kwtop, si + kwtop);

  if (nsc == 0) s = 0.0;
  if (nsc < jw || s == 0.0) {
    if (nsc > 1 && s != 0.0) reduce_spike(jw, nsc, t, v, work);

    // The window back into H.
    if (kwtop > 0) h(kwtop, kwtop - 1) = s * v(0, 0);
    for (int32_t j = 0; j < jw; ++j) {
      const int32_t rows = std::min(j + 1, jw - 1) + 1;
      matrix_copy(rows, 1, t.at(0, j), ldh, h.at(kwtop, kwtop + j), ldh);
    }
    if (nsc > 1 && s != 0.0) {
      // V := V Q of the Hessenberg reduction (columns 1..nsc-1)
      qr_apply_q('R', 'N', jw, nsc - 1, nsc - 1, t.at(1, 0), ldh, work, v.at(0, 1), ldh, work + jw);
    }
    update_outside_window(wantt, n, ktop, kwtop, kbot, jw, h, z, iloz, ihiz, v, nho, t, nve, wv);
  }

  *nd = jw - nsc;
  *ns = nsc - infqr;
}

}  // namespace rs
