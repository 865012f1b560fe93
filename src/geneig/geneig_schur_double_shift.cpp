// Double-shift QR: deflation search, shift choice, bulge start, bulge
// chase, and standardisation of every 2 by 2 block that splits off.
#include "geneig/geneig_schur_double_shift.h"

#include <algorithm>
#include <cmath>

#include "common/blas.h"
#include "common/dense_view.h"
#include "geneig/geneig_small_reflectors.h"
#include "geneig/geneig_standardize.h"
#include "geneig/geneig_tuning.h"
#include "kernels/reflectors.h"

namespace rs {

namespace {

// First row l of the current block: the highest k in (floor, i] whose
// subdiagonal entry is negligible, else floor.
int32_t deflation_row(DenseMatrix h, int32_t ilo, int32_t ihi, int32_t floor, int32_t i) {
  // The scan runs upwards from row i, so the returned row is the split nearest the bottom. A NaN
  // entry fails the comparisons and is not taken as negligible.
  for (int32_t k = i; k > floor; --k) {
    const double hk = std::fabs(h(k, k - 1));
    if (hk < kGeneigSafeMin) return k;
    double tst = std::fabs(h(k - 1, k - 1)) + std::fabs(h(k, k));
    // With both neighbouring diagonal entries zero, the relative test would have no scale. The
    // adjacent subdiagonal entries stand in for it, read within [ilo, ihi).
    if (tst == 0.0) {
      if (k - 2 >= ilo) tst += std::fabs(h(k - 1, k - 2));
      if (k + 1 < ihi) tst += std::fabs(h(k + 1, k));
    }
    if (hk <= kGeneigUlp * tst) {
      const double up = std::fabs(h(k - 1, k));
      const double ab = std::max(hk, up);
      const double ba = std::min(hk, up);
      const double dk = std::fabs(h(k, k));
      const double diff = std::fabs(h(k - 1, k - 1) - h(k, k));
      const double aa = std::max(dk, diff);
      const double bb = std::min(dk, diff);
      const double s = aa + ab;
      // The product of the two off-diagonal entries is weighed against the diagonal entry times
      // the diagonal gap. Each product is formed with a quotient by s, which keeps it from
      // overflowing. With hk = 1e-17 and up = dk = diff = 1, s is 2 and 5e-18 is compared with
      // kGeneigUlp / 2.
      if (std::max(kGeneigSafeMin, kGeneigUlp * (bb * (aa / s))) >= ba * (ab / s)) return k;
    }
  }
  return floor;
}

// The Schur vectors the sweeps update: rows [lo, hi) of a matrix with
// leading dimension ld, or one contiguous row (element c = column c, the
// row range the single index 0).
struct SchurVectors {
  double* data;
  int32_t ld;
  bool one_row;
  int32_t lo, hi;
  double& operator()(int32_t r, int32_t c) const {
    return one_row ? data[c] : data[cm_offset(r, c, ld)];
  }
  // The same elements as a matrix over rows [lo, hi): one contiguous row is
  // stored with ld = 1 and the row range {0}, so (0, c) is data[c].
  DenseMatrix matrix() const { return DenseMatrix{data, ld}; }
};

// The two shifts of a sweep as (rt1r + i rt1i, rt2r + i rt2i).
struct ShiftPair {
  double rt1r, rt1i, rt2r, rt2i;
};

// Shifts of sweep its on the block l..i: the eigenvalues of its trailing
// 2 by 2 block, or at multiples of kGeneigExceptionalBottom (from the
// bottom) and kGeneigExceptionalTop (from the top) sweeps those of an
// exceptional block.  A real pair is replaced by the twice repeated one
// closer to h(i, i).
ShiftPair sweep_shifts(DenseMatrix h, int32_t l, int32_t i, int32_t its) {
  double h11, h12, h21, h22;
  if (its > 0 && its % kGeneigExceptionalBottom == 0) {
    const double s = std::fabs(h(i, i - 1)) + std::fabs(h(i - 1, i - 2));
    h11 = kGeneigExceptionalFactor * s + h(i, i);
    h12 = kGeneigExceptionalOff * s;
    h21 = s;
    h22 = h11;
  } else if (its > 0 && its % kGeneigExceptionalTop == 0) {
    const double s = std::fabs(h(l + 1, l)) + std::fabs(h(l + 2, l + 1));
    h11 = kGeneigExceptionalFactor * s + h(l, l);
    h12 = kGeneigExceptionalOff * s;
    h21 = s;
    h22 = h11;
  } else {
    h11 = h(i - 1, i - 1);
    h21 = h(i, i - 1);
    h12 = h(i - 1, i);
    h22 = h(i, i);
  }
  ShiftPair p;
  const double s = std::fabs(h11) + std::fabs(h21) + std::fabs(h12) + std::fabs(h22);
  h11 /= s;
  h21 /= s;
  h12 /= s;
  h22 /= s;
  const double tr = (h22 + h11) * 0.5;
  const double det = (h22 - tr) * (h11 - tr) - h21 * h12;
  const double rtdisc = std::sqrt(std::fabs(det));
  if (det >= 0.0) {
    p.rt1r = tr * s;
    p.rt2r = p.rt1r;
    p.rt1i = s * rtdisc;
    p.rt2i = -p.rt1i;
  } else {
    const double lower = tr - rtdisc;
    const double upper = tr + rtdisc;
    p.rt1r = std::fabs(lower - h22) < std::fabs(upper - h22) ? lower * s : upper * s;
    p.rt2r = p.rt1r;
    p.rt1i = 0.0;
    p.rt2i = 0.0;
  }
  return p;
}

// Start of the bulge: the lowest row m >= l from which the double shift
// can be introduced without disturbing the entry above it; v receives the
// first column of the shift polynomial at m, scaled.
int32_t bulge_start(DenseMatrix h, int32_t l, int32_t i, const ShiftPair& p, double* v) {
  int32_t m = i - 2;
  for (;; --m) {
    double h21s = h(m + 1, m);
    double s = std::fabs(h(m, m) - p.rt2r) + std::fabs(p.rt2i) + std::fabs(h21s);
    h21s = h(m + 1, m) / s;
    v[0] =
        h21s * h(m, m + 1) + (h(m, m) - p.rt1r) * ((h(m, m) - p.rt2r) / s) - p.rt1i * (p.rt2i / s);
    v[1] = h21s * (h(m, m) + h(m + 1, m + 1) - p.rt1r - p.rt2r);
    v[2] = h21s * h(m + 2, m + 1);
    s = std::fabs(v[0]) + std::fabs(v[1]) + std::fabs(v[2]);
    v[0] /= s;
    v[1] /= s;
    v[2] /= s;
    if (m == l) break;
    const double h00 = std::fabs(h(m, m - 1)) * (std::fabs(v[1]) + std::fabs(v[2]));
    const double h01 =
        kGeneigUlp * std::fabs(v[0]) *
        (std::fabs(h(m - 1, m - 1)) + std::fabs(h(m, m)) + std::fabs(h(m + 1, m + 1)));
    if (h00 <= h01) break;
  }
  return m;
}

// Chases the bulge started at row m (v its first reflector's vector) down
// to row i of the block l..i: one reflector of order 3 (2 at the bottom)
// per step, applied to rows k.. of columns up to i2, to columns k.. of rows
// from i1, and with wantt = 1 to the Schur vectors.
void chase_bulge(DenseMatrix h, int32_t l, int32_t m, int32_t i, int32_t i1, int32_t i2,
                 int32_t wantt, const SchurVectors& z, double* v) {
  for (int32_t k = m; k <= i - 1; ++k) {
    const int32_t nr = std::min(3, i - k + 1);
    if (k > m) blas::dcopy(nr, h.at(k, k - 1), 1, v, 1);
    double t1 = 0.0;
    reflector_generate(nr, v, &t1);
    if (k > m) {
      h(k, k - 1) = v[0];
      h(k + 1, k - 1) = 0.0;
      if (k < i - 1) h(k + 2, k - 1) = 0.0;
    } else if (m > l) {
      // The same as negating H(k, k-1), robust when v(1:2) underflow.
      h(k, k - 1) = h(k, k - 1) * (1.0 - t1);
    }
    const double v2 = v[1];
    if (nr == 3) {
      const double v3 = v[2];
      reflect3_left(h, k, k, i2 + 1, t1, v2, v3);
      reflect3_right(h, k, i1, std::min(k + 3, i) + 1, t1, v2, v3);
      if (wantt == 1) reflect3_right(z.matrix(), k, z.lo, z.hi, t1, v2, v3);
    } else if (nr == 2) {
      reflect2_left(h, k, k, i2 + 1, t1, v2);
      reflect2_right(h, k, i1, i + 1, t1, v2);
      if (wantt == 1) reflect2_right(z.matrix(), k, z.lo, z.hi, t1, v2);
    }
  }
}

// A block l..i of order 1 or 2 that split off: its eigenvalues, and for
// order 2 the standardising rotation applied, with wantt = 1, to the rest
// of rows i-1, i (columns up to i2), of columns i-1, i (rows from i1) and
// to the Schur vectors.
void split_off(DenseMatrix h, int32_t l, int32_t i, int32_t i1, int32_t i2, int32_t wantt,
               const SchurVectors& z, double* wr, double* wi) {
  if (l == i) {
    wr[i] = h(i, i);
    wi[i] = 0.0;
    return;
  }
  if (l != i - 1) return;
  double cs = 1.0, sn = 0.0;
  geneig_standardize_2x2(h.at(i - 1, i - 1), h.at(i - 1, i), h.at(i, i - 1), h.at(i, i), &wr[i - 1],
                         &wi[i - 1], &wr[i], &wi[i], &cs, &sn);
  if (wantt != 1) return;
  // Rows i-1, i of columns i+1..i2.
  if (i2 > i) blas::drot(i2 - i, h.at(i - 1, i + 1), h.ld, h.at(i, i + 1), h.ld, cs, sn);
  // Columns i-1, i of rows i1..i-2.
  blas::drot(i - i1 - 1, h.at(i1, i - 1), 1, h.at(i1, i), 1, cs, sn);
  // Columns i-1, i of Z.
  if (z.one_row) {
    blas::drot(1, &z.data[i - 1], 1, &z.data[i], 1, cs, sn);
  } else {
    blas::drot(z.hi - z.lo, &z(z.lo, i - 1), 1, &z(z.lo, i), 1, cs, sn);
  }
}

}  // namespace

void geneig_clear_bulge_positions(int32_t ilo, int32_t ihi, double* h_data, int32_t ldh) {
  const DenseMatrix h{h_data, ldh};
  for (int32_t j = ilo; j <= ihi - 4; ++j) {
    h(j + 2, j) = 0.0;
    h(j + 3, j) = 0.0;
  }
  if (ihi - 3 >= ilo) h(ihi - 1, ihi - 3) = 0.0;
}

void geneig_schur_double_shift(int32_t wantt, int32_t n, int32_t ilo, int32_t ihi, double* h_data,
                               int32_t ldh, double* wr, double* wi, int32_t zrow, double* z_data,
                               int32_t ldz, int32_t* info) {
  const DenseMatrix h{h_data, ldh};
  int32_t i1 = 0;
  int32_t i2 = wantt == 1 ? n - 1 : 0;
  *info = 0;
  if (ihi - 1 < ilo) return;
  const SchurVectors z{z_data, zrow != 0 ? 1 : ldz, zrow != 0, zrow != 0 ? 0 : ilo,
                       zrow != 0 ? 1 : ihi};

  int32_t i = ihi - 1;
  while (i >= ilo) {
    int32_t its = 0;
    int32_t floor = ilo;
    int32_t l = ilo;
    for (;;) {
      l = deflation_row(h, ilo, ihi, floor, i);
      if (l > ilo) h(l, l - 1) = 0.0;
      if (l >= i - 1) break;  // a block of order 1 or 2 has split off
      if (wantt != 1) {
        i1 = l;
        i2 = i;
      }
      const ShiftPair shifts = sweep_shifts(h, l, i, its);
      double v[3];
      const int32_t m = bulge_start(h, l, i, shifts, v);
      chase_bulge(h, l, m, i, i1, i2, wantt, z, v);
      ++its;
      floor = l;
      if (its > kGeneigSweepLimit) {
        *info = i + 1;
        return;
      }
    }
    split_off(h, l, i, i1, i2, wantt, z, wr, wi);
    i = l - 1;
  }
}

}  // namespace rs
