// Multishift QR: parameters, active block search, window size with growth
// and shrinking, aggressive early deflation, sweep decision, shifts
// (exceptional, from the window, or from a shift subproblem), and the
// sweep with its scratch carved out of H below the subdiagonal.
#include "geneig/geneig_schur_multishift.h"

#include <algorithm>
#include <cmath>

#include "common/dense_view.h"
#include "geneig/geneig_deflation_window.h"
#include "geneig/geneig_schur_double_shift.h"
#include "geneig/geneig_schur_sweep.h"
#include "geneig/geneig_standardize.h"
#include "geneig/geneig_tuning.h"
#include "kernels/dense_helpers.h"

namespace rs {

namespace {

// x rounded towards zero to an even number.
inline int32_t even(int32_t x) { return x - x % 2; }

int32_t recommended_shifts(int32_t nh) {
  if (nh >= kGeneigShiftsFrom6000) return kGeneigShifts6000;
  if (nh >= kGeneigShiftsFrom3000) return kGeneigShifts3000;
  if (nh >= kGeneigShiftsFrom590) return kGeneigShifts590;
  if (nh >= kGeneigShiftsLogFrom) {
    const double x = static_cast<double>(nh);
    const int32_t ns =
        static_cast<int32_t>(std::max(kGeneigShiftsLogMin, x / (std::log(x) / kGeneigLn2)));
    return std::max(kGeneigShiftsSmall, even(ns));
  }
  if (nh >= kGeneigShiftsFrom60) return kGeneigShifts60;
  if (nh >= kGeneigShiftsFrom30) return kGeneigShifts30;
  return kGeneigShiftsSmall;
}

// First row of the active block ending at kbot: the row below the last
// exactly zero subdiagonal entry, ilo when there is none.
int32_t active_block_top(DenseMatrix h, int32_t ilo, int32_t kbot) {
  for (int32_t k = kbot; k > ilo; --k) {
    if (h(k, k - 1) == 0.0) return k;
  }
  return ilo;
}

// Order of the next deflation window for the active block ktop..kbot: the
// recommended one while windows deflate, doubled after
// kGeneigMultishiftWindowGrowth iterations without deflation, one more when
// the entry above a small window is the larger, and while deflation
// stalls reduced by the decrement *ndec, which grows by one per iteration
// (back to 0 before the window would fall below order 2); nw is the
// previous window's order.
int32_t window_order(DenseMatrix h, const GeneigMultishiftParams& p, int32_t ktop, int32_t kbot,
                     int32_t ndfl, int32_t nw, int32_t* ndec) {
  const int32_t nh_act = kbot - ktop + 1;
  const int32_t nwupbd = std::min(nh_act, p.nwmax);
  if (ndfl < kGeneigMultishiftWindowGrowth) {
    nw = std::min(nwupbd, p.nw_rec);
  } else {
    nw = std::min(nwupbd, 2 * nw);
  }
  if (nw < p.nwmax) {
    if (nw >= nh_act - 1) {
      nw = nh_act;
    } else {
      const int32_t kwtop = kbot - nw + 1;
      if (std::fabs(h(kwtop, kwtop - 1)) > std::fabs(h(kwtop - 1, kwtop - 2))) nw += 1;
    }
  }
  if (ndfl < kGeneigMultishiftWindowGrowth) {
    *ndec = -1;
  } else if (*ndec >= 0 || nw >= nwupbd) {
    *ndec += 1;
    if (nw - *ndec < 2) *ndec = 0;
    nw -= *ndec;
  }
  return nw;
}

// Exceptional shifts at positions ks..kbot: the eigenvalues of the 2 by 2
// blocks [f*s + h, s; g*s, f*s + h] made from the subdiagonal below.
void exceptional_shifts(DenseMatrix h, int32_t ktop, int32_t ks, int32_t kbot, double* wr,
                        double* wi) {
  for (int32_t i = kbot; i >= std::max(ks + 1, ktop + 2); i -= 2) {
    const double ss = std::fabs(h(i, i - 1)) + std::fabs(h(i - 1, i - 2));
    double aa = kGeneigMultishiftExceptionalFactor * ss + h(i, i);
    double bb = ss;
    double cc = kGeneigMultishiftExceptionalOff * ss;
    double dd = aa;
    double cs, sn;
    geneig_standardize_2x2(&aa, &bb, &cc, &dd, &wr[i - 1], &wi[i - 1], &wr[i], &wi[i], &cs, &sn);
  }
  if (ks == ktop) {
    wr[ks + 1] = h(ks + 1, ks + 1);
    wi[ks + 1] = 0.0;
    wr[ks] = wr[ks + 1];
    wi[ks] = wi[ks + 1];
  }
}

// Shifts when the window gave too few: the eigenvalues of the trailing ns
// by ns block, computed on a copy below the subdiagonal (by this routine
// above kGeneigMultishiftMinOrder, by the double-shift QR otherwise), and
// when none of them converged those of the trailing 2 by 2 block.  Returns
// the first position holding a shift.
int32_t trailing_block_shifts(DenseMatrix h, int32_t n, int32_t kbot, int32_t ns, double* wr,
                              double* wi, double* work) {
  const int32_t ldh = h.ld;
  int32_t ks = kbot - ns + 1;
  double* const copy = h.at(n - ns, 0);
  matrix_copy(ns, ns, h.at(ks, ks), ldh, copy, ldh);
  int32_t inf = 0;
  if (ns > kGeneigMultishiftMinOrder) {
    geneig_schur_multishift(0, ns, 0, ns, copy, ldh, wr + ks, wi + ks, nullptr, ldh, work, &inf);
  } else {
    geneig_clear_bulge_positions(0, ns, copy, ldh);
    geneig_schur_double_shift(0, ns, 0, ns, copy, ldh, wr + ks, wi + ks, 0, nullptr, ns, &inf);
  }
  ks += inf;
  if (ks >= kbot) {
    double aa = h(kbot - 1, kbot - 1), cc = h(kbot, kbot - 1);
    double bb = h(kbot - 1, kbot), dd = h(kbot, kbot);
    double cs, sn;
    geneig_standardize_2x2(&aa, &bb, &cc, &dd, &wr[kbot - 1], &wi[kbot - 1], &wr[kbot], &wi[kbot],
                           &cs, &sn);
    ks = kbot - 1;
  }
  return ks;
}

// The shifts at ks..kbot in the order the sweep uses them: with more than
// ns of them the largest first (so that the smallest are used), then each
// conjugate pair kept together.
void order_shifts(int32_t ks, int32_t kbot, int32_t ns, double* wr, double* wi) {
  if (kbot - ks + 1 > ns) {
    bool sorted = false;
    for (int32_t k = kbot; k >= ks + 1 && !sorted; --k) {
      sorted = true;
      for (int32_t i = ks; i <= k - 1; ++i) {
        if (std::fabs(wr[i + 1]) + std::fabs(wi[i + 1]) > std::fabs(wr[i]) + std::fabs(wi[i])) {
          sorted = false;
          std::swap(wr[i], wr[i + 1]);
          std::swap(wi[i], wi[i + 1]);
        }
      }
    }
  }
  for (int32_t i = kbot; i >= ks + 2; i -= 2) {
    if (wi[i] != -wi[i - 1]) {
      double r = wr[i], m = wi[i];
      wr[i] = wr[i - 1];
      wi[i] = wi[i - 1];
      wr[i - 1] = wr[i - 2];
      wi[i - 1] = wi[i - 2];
      wr[i - 2] = r;
      wi[i - 2] = m;
    }
  }
}

}  // namespace

GeneigMultishiftParams geneig_multishift_params(int32_t n, int32_t nh) {
  GeneigMultishiftParams p{};
  p.itmax = kGeneigMultishiftIterFactor * std::max(kGeneigMultishiftIterMinRows, nh);
  p.nwmax = (n - 1) / kGeneigWindowCapDivisor;
  const int32_t cap = (n + kGeneigShiftCapOffset) / kGeneigShiftCapDivisor;
  p.nsmax = even(cap);
  p.ns_rec = recommended_shifts(nh);
  p.nw_rec = nh <= kGeneigWindowWideAbove ? p.ns_rec : 3 * p.ns_rec / 2;
  p.nsr = std::max(2, even(std::min({p.ns_rec, cap, nh - 1})));
  const int32_t acc_from =
      n < kGeneigAccumulateLargeFrom ? kGeneigAccumulateShifts : kGeneigAccumulateShiftsLarge;
  p.kacc22 = p.nsr >= acc_from ? 2 : 0;
  return p;
}

int64_t geneig_schur_multishift_work(int32_t n) {
  constexpr int64_t kPanel = kGeneigHessenbergBlockLarge;
  return (kPanel + 1) * n + kPanel * kPanel;
}

void geneig_schur_multishift(int32_t wantt, int32_t n, int32_t ilo, int32_t ihi, double* h_data,
                             int32_t ldh, double* wr, double* wi, double* z, int32_t ldz,
                             double* work, int32_t* info) {
  const DenseMatrix h{h_data, ldh};
  const int32_t nh = ihi - ilo;
  const GeneigMultishiftParams p = geneig_multishift_params(n, nh);
  *info = 0;
  if (ihi - 1 < ilo) return;

  int32_t kbot = ihi - 1;
  int32_t nw = p.nwmax;
  int32_t ndfl = 1;
  int32_t ndec = -1;
  for (int32_t it = 0;;) {
    const int32_t ktop = active_block_top(h, ilo, kbot);
    nw = window_order(h, p, ktop, kbot, ndfl, nw, &ndec);

    // Aggressive early deflation; scratch V, T, WV below the subdiagonal.
    int32_t ls = 0, ld = 0;
    const int32_t nho = n - 2 * nw - 1;
    geneig_schur_deflation_window(wantt, n, ktop, kbot, nw, h_data, ldh, ilo, ihi, z, ldz, &ls, &ld,
                                  wr, wi, h.at(n - nw, 0), nho, h.at(n - nw, nw), nho,
                                  h.at(nw + 1, 0), work);
    kbot -= ld;
    int32_t ks = kbot - ls + 1;

    // Sweep unless the window deflated enough; never on a block of order
    // 2 or less (no room for a bulge; a deflation test that compared a NaN
    // can leave such a block).
    const bool sweep =
        kbot - ktop + 1 > 2 &&
        (ld == 0 || (100 * ld <= kGeneigMultishiftNibble * nw &&
                     kbot - ktop + 1 > std::min(kGeneigMultishiftMinOrder, p.nwmax)));
    if (sweep) {
      int32_t ns = even(std::min({p.nsmax, p.nsr, std::max(2, kbot - ktop)}));
      if (ndfl % kGeneigMultishiftExceptionalPeriod == 0) {
        ks = kbot - ns + 1;
        exceptional_shifts(h, ktop, ks, kbot, wr, wi);
      } else {
        if (kbot - ks + 1 <= ns / 2) ks = trailing_block_shifts(h, n, kbot, ns, wr, wi, work);
        order_shifts(ks, kbot, ns, wr, wi);
      }

      // Two real shifts: use the one nearer to H(kbot, kbot) twice.
      if (kbot - ks + 1 == 2 && wi[kbot] == 0.0) {
        if (std::fabs(wr[kbot - 1] - h(kbot, kbot)) > std::fabs(wr[kbot] - h(kbot, kbot))) {
          wr[kbot - 1] = wr[kbot];
        } else {
          wr[kbot] = wr[kbot - 1];
        }
      }

      // The sweep; scratch U, WV, WH below the subdiagonal.
      ns = even(std::min(ns, kbot - ks + 1));
      ks = kbot - ns + 1;
      const int32_t nve = n - 4 * ns - 3;
      geneig_schur_sweep(wantt, p.kacc22, n, ktop, kbot, ns, wr + ks, wi + ks, h_data, ldh, ilo,
                         ihi, z, ldz, work, h.at(n - 2 * ns, 0), nve, h.at(2 * ns + 3, 0), nve,
                         h.at(n - 2 * ns, 2 * ns));
    }

    ndfl = ld > 0 ? 1 : ndfl + 1;
    it += 1;
    if (it >= p.itmax) {
      *info = kbot + 1;
      return;
    }
    if (kbot < ilo) return;
  }
}

}  // namespace rs
