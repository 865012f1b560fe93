// Small shifted solve: 1 by 1 real and complex divisions, and the 2 by 2
// elimination with complete pivoting over the four entries of the block.
#include "geneig/geneig_small_solve.h"

#include <cmath>
#include <utility>

#include "geneig/geneig_tuning.h"

namespace rs {

namespace {

// Pivot tables of the 2 by 2 elimination, by the position (column-major
// (0,0), (1,0), (0,1), (1,1)) of the largest entry: the entry below the
// pivot, the entry beside it and the remaining one; whether the right-hand
// side rows are exchanged before and the solution rows after.
constexpr int32_t kPivotTable[3][4] = {{0, 1, 2, 3}, {1, 0, 3, 2}, {2, 3, 0, 1}};
constexpr bool kSwapRhs[3] = {false, true, false};
constexpr bool kSwapSolution[3] = {false, false, true};

// (xr + i xi) := (br + i bi) / (cr + i ci) by Smith's method.
inline void complex_divide(double br, double bi, double cr, double ci, double* xr, double* xi) {
  if (std::fabs(cr) > std::fabs(ci)) {
    const double e = ci / cr;
    const double f = cr + ci * e;
    *xr = (br + bi * e) / f;
    *xi = (bi - br * e) / f;
  } else {
    const double e = cr / ci;
    const double f = ci + cr * e;
    *xr = (br * e + bi) / f;
    *xi = (bi * e - br) / f;
  }
}

}  // namespace

void geneig_small_solve(int32_t na, int32_t nw, double smin, const double* a, int32_t lda,
                        const double* b, int32_t ldb, double wr, double wi, double* x, int32_t ldx,
                        double* scale) {
  *scale = 1.0;
  if (na == 1) {
    if (nw == 1) {
      double c = a[0] - wr;
      if (std::fabs(c) < smin) c = smin;
      const double cnorm = std::fabs(c) > smin ? std::fabs(c) : smin;
      if (cnorm < 1.0 && std::fabs(b[0]) > kGeneigBigNum * cnorm) *scale = 1.0 / std::fabs(b[0]);
      x[0] = *scale != 1.0 ? (*scale * b[0]) / c : b[0] / c;
      return;
    }
    double cr = a[0] - wr;
    double ci = -wi;
    double cnorm = std::fabs(cr) + std::fabs(ci);
    if (cnorm < smin) {
      cr = smin;
      ci = 0.0;
      cnorm = smin;
    }
    const double bnorm = std::fabs(b[0]) + std::fabs(b[ldb]);
    if (cnorm < 1.0 && bnorm > kGeneigBigNum * cnorm) *scale = 1.0 / bnorm;
    complex_divide(*scale * b[0], *scale * b[ldb], cr, ci, &x[0], &x[ldx]);
    return;
  }

  // 2 by 2: entries in column-major order, A(1,1) taken equal to A(0,0).
  const double cr[4] = {a[0] - wr, a[1], a[lda], a[0] - wr};
  const bool real_shift = nw == 1;
  const double ci[4] = {real_shift ? 0.0 : -wi, 0.0, 0.0, real_shift ? 0.0 : -wi};
  const double m0 = std::fabs(cr[0]) + std::fabs(ci[0]);
  const double m1 = std::fabs(cr[1]) + std::fabs(ci[1]);
  const double m2 = std::fabs(cr[2]) + std::fabs(ci[2]);
  int32_t icmax = 0;
  double cmax = m0;
  if (m2 > m0 && m2 > m1) {
    icmax = 2;
    cmax = m2;
  } else if (m1 > m0) {
    icmax = 1;
    cmax = m1;
  }

  if (cmax < smin) {
    // The block is negligible: X = B / smin, scaled against overflow.
    double bnorm;
    if (real_shift) {
      bnorm = std::fmax(std::fabs(b[0]), std::fabs(b[1]));
    } else {
      bnorm =
          std::fmax(std::fabs(b[0]) + std::fabs(b[ldb]), std::fabs(b[1]) + std::fabs(b[1 + ldb]));
    }
    if (smin < 1.0 && bnorm > kGeneigBigNum * smin) *scale = 1.0 / bnorm;
    const double f = *scale / smin;
    x[0] = f * b[0];
    x[1] = f * b[1];
    if (!real_shift) {
      x[ldx] = f * b[ldb];
      x[1 + ldx] = f * b[1 + ldb];
    }
    return;
  }

  const int32_t ic21 = kPivotTable[icmax][1];
  const int32_t iu12 = kPivotTable[icmax][2];
  const int32_t ic22 = kPivotTable[icmax][3];

  if (real_shift) {
    const double ur11r = 1.0 / cr[icmax];
    const double lr21 = ur11r * cr[ic21];
    const double ur12 = cr[iu12];
    double ur22 = cr[ic22] - ur12 * lr21;
    if (std::fabs(ur22) < smin) ur22 = smin;
    double br1 = b[0], br2 = b[1];
    if (kSwapRhs[icmax]) std::swap(br1, br2);
    br2 = br2 - lr21 * br1;
    const double xr2 = br2 / ur22;
    const double xr1 = (br1 - ur12 * xr2) * ur11r;
    if (kSwapSolution[icmax]) {
      x[0] = xr2;
      x[1] = xr1;
    } else {
      x[0] = xr1;
      x[1] = xr2;
    }
    return;
  }

  // Complex shift.
  double ur11r, ui11r, lr21, li21, ur12s, ui12s, ur22, ui22;
  if (icmax == 0) {
    // The pivoted matrix has real off-diagonal entries.
    const double ur11 = cr[icmax];
    const double ui11 = ci[icmax];
    if (std::fabs(ur11) > std::fabs(ui11)) {
      const double t = ui11 / ur11;
      ur11r = 1.0 / (ur11 * (1.0 + t * t));
      ui11r = -t * ur11r;
    } else {
      const double t = ur11 / ui11;
      ui11r = -1.0 / (ui11 * (1.0 + t * t));
      ur11r = -t * ui11r;
    }
    lr21 = cr[ic21] * ur11r;
    li21 = cr[ic21] * ui11r;
    ur12s = cr[iu12] * ur11r;
    ui12s = cr[iu12] * ui11r;
    ur22 = cr[ic22] - cr[iu12] * lr21;
    ui22 = ci[ic22] - cr[iu12] * li21;
  } else {
    // The pivoted matrix has a real diagonal.
    ur11r = 1.0 / cr[icmax];
    ui11r = 0.0;
    lr21 = cr[ic21] * ur11r;
    li21 = ci[ic21] * ur11r;
    ur12s = cr[iu12] * ur11r;
    ui12s = ci[iu12] * ur11r;
    ur22 = cr[ic22] - cr[iu12] * lr21 + ci[iu12] * li21;
    ui22 = -cr[iu12] * li21 - ci[iu12] * lr21;
  }
  if (std::fabs(ur22) + std::fabs(ui22) < smin) {
    ur22 = smin;
    ui22 = 0.0;
  }
  double br1 = b[0], br2 = b[1], bi1 = b[ldb], bi2 = b[1 + ldb];
  if (kSwapRhs[icmax]) {
    std::swap(br1, br2);
    std::swap(bi1, bi2);
  }
  br2 = br2 - lr21 * br1 + li21 * bi1;
  bi2 = bi2 - li21 * br1 - lr21 * bi1;
  double xr2, xi2;
  complex_divide(br2, bi2, ur22, ui22, &xr2, &xi2);
  const double xr1 = ur11r * br1 - ui11r * bi1 - ur12s * xr2 + ui12s * xi2;
  const double xi1 = ui11r * br1 + ur11r * bi1 - ui12s * xr2 - ur12s * xi2;
  if (kSwapSolution[icmax]) {
    x[0] = xr2;
    x[1] = xr1;
    x[ldx] = xi2;
    x[1 + ldx] = xi1;
  } else {
    x[0] = xr1;
    x[1] = xr2;
    x[ldx] = xi1;
    x[1 + ldx] = xi2;
  }
}

}  // namespace rs
