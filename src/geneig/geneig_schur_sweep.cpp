// Multishift sweep: shift pairing, bulge introduction from the shifts,
// delayed row transformation and re-forming of each bulge, collapsed-bulge
// re-introduction, vigilant deflation, and the accumulation of each
// window's reflections for the level-3 updates far from the diagonal.
#include "geneig/geneig_schur_sweep.h"

#include <algorithm>
#include <cmath>

#include "common/blas.h"
#include "common/dense_view.h"
#include "geneig/geneig_small_reflectors.h"
#include "geneig/geneig_tuning.h"
#include "kernels/dense_helpers.h"
#include "kernels/reflectors.h"

namespace rs {

namespace {

// First column of (A - s1 I)(A - s2 I) for the 3 by 3 block at a, scaled
// to avoid overflow; s1 = sr1 + i si1, s2 = sr2 + i si2.
void shift_column(ConstDenseMatrix a, double sr1, double si1, double sr2, double si2, double* x) {
  const double h11 = a(0, 0), h21 = a(1, 0), h31 = a(2, 0);
  const double h12 = a(0, 1), h22 = a(1, 1), h32 = a(2, 1);
  const double h13 = a(0, 2), h23 = a(1, 2), h33 = a(2, 2);
  const double s = std::fabs(h11 - sr2) + std::fabs(si2) + std::fabs(h21) + std::fabs(h31);
  if (s == 0.0) {
    x[0] = x[1] = x[2] = 0.0;
    return;
  }
  const double h21s = h21 / s;
  const double h31s = h31 / s;
  x[0] = (h11 - sr1) * ((h11 - sr2) / s) - si1 * (si2 / s) + h12 * h21s + h13 * h31s;
  x[1] = h21s * (h11 + h22 - sr1 - sr2) + h23 * h31s;
  x[2] = h31s * (h11 + h33 - sr1 - sr2) + h21s * h32;
}

// Sets H(k+1, k) to zero when it is negligible by the Ahues-Kressner test.
void vigilant_deflation(DenseMatrix h, int32_t ktop, int32_t kbot, int32_t k) {
  if (h(k + 1, k) == 0.0) return;
  double tst1 = std::fabs(h(k, k)) + std::fabs(h(k + 1, k + 1));
  if (tst1 == 0.0) {
    if (k >= ktop + 1) tst1 += std::fabs(h(k, k - 1));
    if (k >= ktop + 2) tst1 += std::fabs(h(k, k - 2));
    if (k >= ktop + 3) tst1 += std::fabs(h(k, k - 3));
    if (k <= kbot - 2) tst1 += std::fabs(h(k + 2, k + 1));
    if (k <= kbot - 3) tst1 += std::fabs(h(k + 3, k + 1));
    if (k <= kbot - 4) tst1 += std::fabs(h(k + 4, k + 1));
  }
  if (std::fabs(h(k + 1, k)) <= std::max(kGeneigSafeMin, kGeneigUlp * tst1)) {
    const double h12 = std::max(std::fabs(h(k + 1, k)), std::fabs(h(k, k + 1)));
    const double h21 = std::min(std::fabs(h(k + 1, k)), std::fabs(h(k, k + 1)));
    const double h11 = std::max(std::fabs(h(k + 1, k + 1)), std::fabs(h(k, k) - h(k + 1, k + 1)));
    const double h22 = std::min(std::fabs(h(k + 1, k + 1)), std::fabs(h(k, k) - h(k + 1, k + 1)));
    const double scl = h11 + h12;
    const double tst2 = h22 * (h11 / scl);
    if (tst2 == 0.0 || h21 * (h12 / scl) <= std::max(kGeneigSafeMin, kGeneigUlp * tst2))
      h(k + 1, k) = 0.0;
  }
}

// Every pair of shifts becomes a conjugate pair or two real shifts.
void pair_shifts(int32_t nshfts, double* sr, double* si) {
  for (int32_t i = 0; i < nshfts - 2; i += 2) {
    if (si[i] != -si[i + 1]) {
      const double r = sr[i], m = si[i];
      sr[i] = sr[i + 1];
      si[i] = si[i + 1];
      sr[i + 1] = sr[i + 2];
      si[i + 1] = si[i + 2];
      sr[i + 2] = r;
      si[i + 2] = m;
    }
  }
}

// The reflector of 3 by 3 bulge m at column k (its vector in column m of
// V): introduced from the shifts at the top of the block (k = ktop - 1);
// otherwise re-formed from the bulge after the delayed transformation of
// the row below it, or, when the bulge has collapsed, from a fresh one
// made from the shifts, taken when what it leaves below the subdiagonal is
// within the rounding of the diagonal.
void form_bulge(DenseMatrix h, DenseMatrix v, int32_t m, int32_t k, int32_t ktop, const double* sr,
                const double* si) {
  const int32_t ldh = h.ld;
  if (k == ktop - 1) {
    double x[3];
    shift_column(ConstDenseMatrix{h.at(ktop, ktop), ldh}, sr[2 * m], si[2 * m], sr[2 * m + 1],
                 si[2 * m + 1], x);
    v(1, m) = x[1];
    v(2, m) = x[2];
    double alpha = x[0];
    reflector_generate_separate(3, &alpha, v.at(1, m), v.at(0, m));
  } else {
    // Delayed transformation of the row below the bulge.
    {
      const double t1 = v(0, m);
      const double t2 = t1 * v(1, m);
      const double t3 = t1 * v(2, m);
      const double refsum = v(2, m) * h(k + 3, k + 2);
      h(k + 3, k) = -refsum * t1;
      h(k + 3, k + 1) = -refsum * t2;
      h(k + 3, k + 2) -= refsum * t3;
    }
    double beta = h(k + 1, k);
    v(1, m) = h(k + 2, k);
    v(2, m) = h(k + 3, k);
    reflector_generate_separate(3, &beta, v.at(1, m), v.at(0, m));
    if (h(k + 3, k) != 0.0 || h(k + 3, k + 1) != 0.0 || h(k + 3, k + 2) == 0.0) {
      h(k + 1, k) = beta;
      h(k + 2, k) = 0.0;
      h(k + 3, k) = 0.0;
    } else {
      // The bulge has collapsed: try a fresh one from the shifts.
      double vt[3];
      double x[3];
      shift_column(ConstDenseMatrix{h.at(k + 1, k + 1), ldh}, sr[2 * m], si[2 * m], sr[2 * m + 1],
                   si[2 * m + 1], x);
      double alpha = x[0];
      vt[1] = x[1];
      vt[2] = x[2];
      reflector_generate_separate(3, &alpha, &vt[1], &vt[0]);
      const double t1 = vt[0];
      const double t2 = t1 * vt[1];
      const double t3 = t1 * vt[2];
      const double refsum = h(k + 1, k) + vt[1] * h(k + 2, k);
      if (std::fabs(h(k + 2, k) - refsum * t2) + std::fabs(refsum * t3) >
          kGeneigUlp *
              (std::fabs(h(k, k)) + std::fabs(h(k + 1, k + 1)) + std::fabs(h(k + 2, k + 2)))) {
        h(k + 1, k) = beta;
        h(k + 2, k) = 0.0;
        h(k + 3, k) = 0.0;
      } else {
        h(k + 1, k) -= refsum * t1;
        h(k + 2, k) = 0.0;
        h(k + 3, k) = 0.0;
        v(0, m) = vt[0];
        v(1, m) = vt[1];
        v(2, m) = vt[2];
      }
    }
  }
}

// The window's reflections, accumulated in U, applied far from the
// diagonal by matrix products: to the rows of H right of the window, to
// the columns above it and with wantt = 1 to the Schur vectors.
void update_far_from_diagonal(int32_t wantt, int32_t n, int32_t ktop, int32_t kbot, int32_t incol,
                              int32_t ndcol, int32_t k1, int32_t nu, DenseMatrix h, DenseMatrix u,
                              DenseMatrix z, int32_t iloz, int32_t ihiz, int32_t nv, double* wv,
                              int32_t nh, double* wh) {
  const int32_t ldh = h.ld;
  const int32_t ldz = z.ld;
  const int32_t ftop = wantt == 1 ? 0 : ktop;
  const int32_t fbot = wantt == 1 ? n - 1 : kbot;
  const int32_t r0 = incol + 1 + k1;  // first row/column of H that U's row/column k1 stands for
  for (int32_t jcol = std::min(ndcol, kbot) + 1; jcol <= fbot; jcol += nh) {
    const int32_t jlen = std::min(nh, fbot - jcol + 1);
    // WH := U' H(r0:r0+nu-1, jcol:jcol+jlen-1)
    blas::dgemm('T', 'N', nu, jlen, nu, 1.0, u.at(k1, k1), ldh, h.at(r0, jcol), ldh, 0.0, wh, ldh);
    matrix_copy(nu, jlen, wh, ldh, h.at(r0, jcol), ldh);
  }
  const int32_t vend = std::max(ktop, incol);
  for (int32_t jrow = ftop; jrow < vend; jrow += nv) {
    const int32_t jlen = std::min(nv, vend - jrow);
    // WV := H(jrow:jrow+jlen-1, r0:r0+nu-1) U
    blas::dgemm('N', 'N', jlen, nu, nu, 1.0, h.at(jrow, r0), ldh, u.at(k1, k1), ldh, 0.0, wv, ldh);
    matrix_copy(jlen, nu, wv, ldh, h.at(jrow, r0), ldh);
  }
  if (wantt == 1) {
    for (int32_t jrow = iloz; jrow < ihiz; jrow += nv) {
      const int32_t jlen = std::min(nv, ihiz - jrow);
      // WV := Z(jrow:jrow+jlen-1, r0:r0+nu-1) U
      blas::dgemm('N', 'N', jlen, nu, nu, 1.0, z.at(jrow, r0), ldz, u.at(k1, k1), ldh, 0.0, wv,
                  ldh);
      matrix_copy(jlen, nu, wv, ldh, z.at(jrow, r0), ldz);
    }
  }
}

}  // namespace

void geneig_schur_sweep(int32_t wantt, int32_t kacc22, int32_t n, int32_t ktop, int32_t kbot,
                        int32_t nshfts, double* sr, double* si, double* h_data, int32_t ldh,
                        int32_t iloz, int32_t ihiz, double* z_data, int32_t ldz, double* v_data,
                        double* u_data, int32_t nv, double* wv, int32_t nh, double* wh) {
  // A block of order 2 or less has no room for a bulge of degree two.
  if (nshfts < 2 || kbot - ktop < 2) return;
  const DenseMatrix h{h_data, ldh};
  const DenseMatrix z{z_data, ldz};
  const DenseMatrix v{v_data, 3};
  const DenseMatrix u{u_data, ldh};

  pair_shifts(nshfts, sr, si);

  const int32_t nbmps = nshfts / 2;
  const int32_t kdu = 2 * nshfts;
  const bool accum = kacc22 > 0;
  if (ktop + 2 <= kbot) h(ktop + 2, ktop) = 0.0;

  for (int32_t incol = ktop - 2 * nbmps; incol <= kbot - 2; incol += 2 * nbmps) {
    const int32_t ndcol = incol + kdu;
    int32_t k1 = 0, nu = 0;
    if (accum) {
      k1 = std::max(0, ktop - incol - 1);
      nu = kdu - std::max(0, ndcol - kbot) - k1;
      matrix_set_identity(nu, u.at(k1, k1), ldh);
    }
    const int32_t jtop = accum ? std::max(ktop, incol) : (wantt == 1 ? 0 : ktop);
    const int32_t jbot = accum ? std::min(ndcol, kbot) : (wantt == 1 ? n - 1 : kbot);
    const int32_t urow_end = k1 + nu;  // rows of U that enter the products

    const int32_t krcol_end = std::min(incol + 2 * nbmps - 1, kbot - 2);
    for (int32_t krcol = incol; krcol <= krcol_end; ++krcol) {
      const int32_t mtop = std::max(0, (ktop - krcol) / 2);
      const int32_t mbot = std::min(nbmps, (kbot - krcol - 1) / 2);
      const bool bmp22 = mbot < nbmps && krcol + 2 * mbot == kbot - 2;

      // The 2 by 2 bulge at the bottom of the block.
      if (bmp22) {
        const int32_t k = krcol + 2 * mbot;
        reflector_generate(2, h.at(k + 1, k), v.at(0, mbot));
        v(1, mbot) = h(k + 2, k);
        h(k + 2, k) = 0.0;
        const double t1 = v(0, mbot);
        const double v2 = v(1, mbot);
        reflect2_right(h, k + 1, jtop, std::min(kbot, k + 3) + 1, t1, v2);
        reflect2_left(h, k + 1, k + 1, jbot + 1, t1, v2);
        if (k >= ktop) vigilant_deflation(h, ktop, kbot, k);
        if (accum) {
          reflect2_right(u, k - incol, k1, urow_end, t1, v2);
        } else if (wantt == 1) {
          reflect2_right(z, k + 1, iloz, ihiz, t1, v2);
        }
      }

      // The 3 by 3 bulges, bottom one first.
      for (int32_t m = mbot - 1; m >= mtop; --m) {
        const int32_t k = krcol + 2 * m;
        form_bulge(h, v, m, k, ktop, sr, si);

        const double t1 = v(0, m);
        const double v2 = v(1, m);
        const double v3 = v(2, m);
        // H(jtop:k+3, k+1:k+3) := H(jtop:k+3, k+1:k+3) G
        reflect3_right(h, k + 1, jtop, std::min(kbot, k + 3) + 1, t1, v2, v3);
        // Column k+1 from the left at once: the deflation test needs it.
        reflect3_left(h, k + 1, k + 1, k + 2, t1, v2, v3);
        if (k >= ktop) vigilant_deflation(h, ktop, kbot, k);
      }

      // The remaining columns from the left.
      for (int32_t m = mbot - 1; m >= mtop; --m) {
        const int32_t k = krcol + 2 * m;
        reflect3_left(h, k + 1, std::max(ktop, k + 2), jbot + 1, v(0, m), v(1, m), v(2, m));
      }

      // Accumulate into U, or update Z directly.
      if (accum) {
        for (int32_t m = mbot - 1; m >= mtop; --m) {
          const int32_t k = krcol + 2 * m;
          reflect3_right(u, k - incol, k1, urow_end, v(0, m), v(1, m), v(2, m));
        }
      } else if (wantt == 1) {
        for (int32_t m = mbot - 1; m >= mtop; --m) {
          const int32_t k = krcol + 2 * m;
          reflect3_right(z, k + 1, iloz, ihiz, v(0, m), v(1, m), v(2, m));
        }
      }
    }

    if (accum) {
      update_far_from_diagonal(wantt, n, ktop, kbot, incol, ndcol, k1, nu, h, u, z, iloz, ihiz, nv,
                               wv, nh, wh);
    }
  }
}

}  // namespace rs
