// Deflation of one divide-and-conquer merge: the normalised coupling
// vector, the merge of the two sorted value lists, z and closeness
// deflation, and the packing of the surviving vectors by column type.
#include "symeig/tridiag_dc_deflate.h"

#include <cmath>

#include "common/blas.h"
#include "common/dense_view.h"
#include "kernels/dc_column_type.h"
#include "kernels/dense_helpers.h"
#include "kernels/rotations.h"
#include "kernels/sort_merge_runs.h"
#include "symeig/symeig_tuning.h"

namespace rs {

namespace {

// z := z / sqrt(2) with the lower half's part negated for rho < 0 (each
// half contributes a unit vector, so ||z|| = sqrt(2)); returns the weight
// of the normalised vector, 2|rho|.
double normalise_merge_vector(int32_t k0, int32_t m1, double* z, double rho) {
  if (rho < 0.0) {
    for (int32_t i = m1; i < k0; ++i) z[i] = -z[i];
  }
  for (int32_t i = 0; i < k0; ++i) z[i] *= kDcInvSqrt2;
  return std::fabs(2.0 * rho);
}

// The merged ascending order of the two halves' eigenvalues: indxq made
// relative to the block, indx the block's columns in ascending order of
// value (dlamda and indxc serve as scratch).
void merge_value_order(int32_t k0, int32_t m1, const double* dd, int32_t* indxq, double* dlamda,
                       int32_t* indx, int32_t* indxc) {
  for (int32_t t = m1; t < k0; ++t) indxq[t] += m1;
  for (int32_t t = 0; t < k0; ++t) dlamda[t] = dd[indxq[t]];
  sort_merge_runs(m1, k0 - m1, dlamda, 1, 1, indxc);
  for (int32_t t = 0; t < k0; ++t) indx[t] = indxq[indxc[t]];
}

// A negligible coupling: the values and columns are only put into the
// merged order (q2 holds the reordered columns meanwhile).
void reorder_only(int32_t k0, double* dd, double* qq, int32_t ldq, const int32_t* indx,
                  double* dlamda, double* q2) {
  for (int32_t j = 0; j < k0; ++j) {
    const int32_t i = indx[j];
    // q2(:, j) := Q(:, indx(j)); k0 entries.
    blas::dcopy(k0, qq + cm_offset(0, i, ldq), 1, q2 + cm_offset(0, j, k0), 1);
    dlamda[j] = dd[i];
  }
  matrix_copy(k0, k0, q2, k0, qq, ldq);
  // D := dlamda; k0 entries.
  blas::dcopy(k0, dlamda, 1, dd, 1);
}

// The deflation scan in the merged order indx: a column whose z entry is
// negligible deflates as it is; of two neighbouring survivors whose values
// are close, a rotation moves the weight of the first onto the second and
// the first deflates, its vector and value rotated.  Sets each column's
// type, the survivors' poles (dlamda) and weights (w) and indxp (the
// survivors first, then the deflated columns, in ascending order of
// value); returns the number of survivors, at least 1 since the caller
// found rho*max|z| above tol.
int32_t deflation_scan(int32_t k0, int32_t m1, double tol, double rho, double* dd, double* qq,
                       int32_t ldq, double* z, const int32_t* indx, double* dlamda, double* w,
                       int32_t* indxp, int32_t* coltyp) {
  auto col = [&](int32_t j) { return qq + cm_offset(0, j, ldq); };
  for (int32_t i = 0; i < k0; ++i) coltyp[i] = i < m1 ? kDcColumnFirstBlock : kDcColumnSecondBlock;
  int32_t k = 0;
  int32_t k2 = k0;  // deflated columns fill indxp from the back
  int32_t pj = -1;  // the last non-deflated column, still pending
  for (int32_t t = 0; t < k0; ++t) {
    const int32_t nj = indx[t];
    if (rho * std::fabs(z[nj]) <= tol) {
      --k2;
      coltyp[nj] = kDcColumnDeflated;
      indxp[k2] = nj;
      continue;
    }
    if (pj < 0) {
      pj = nj;
      continue;
    }
    const double s0 = z[pj];
    const double c0 = z[nj];
    const double tau = scalar_hypot(c0, s0);
    const double c = c0 / tau;
    const double s = -s0 / tau;
    const double t1 = dd[nj] - dd[pj];
    if (std::fabs(t1 * c * s) <= tol) {
      // The rotation moves z(pj) into z(nj) and leaves column pj an
      // eigenvector of its own.
      z[nj] = tau;
      z[pj] = 0.0;
      if (coltyp[nj] != coltyp[pj]) coltyp[nj] = kDcColumnBothBlocks;
      coltyp[pj] = kDcColumnDeflated;
      // (Q(:, pj), Q(:, nj)) := rotation of the pair; 6*k0 flops.
      blas::drot(k0, col(pj), 1, col(nj), 1, c, s);
      const double dpj = dd[pj] * (c * c) + dd[nj] * (s * s);
      dd[nj] = dd[pj] * (s * s) + dd[nj] * (c * c);
      dd[pj] = dpj;
      // Insert pj into the deflated part, keeping it ordered by value.
      --k2;
      int32_t pos = k2;
      while (pos + 1 < k0 && dd[pj] < dd[indxp[pos + 1]]) {
        indxp[pos] = indxp[pos + 1];
        ++pos;
      }
      indxp[pos] = pj;
    } else {
      dlamda[k] = dd[pj];
      w[k] = z[pj];
      indxp[k] = pj;
      ++k;
    }
    pj = nj;
  }
  // The last pending survivor.
  dlamda[k] = dd[pj];
  w[k] = z[pj];
  indxp[k] = pj;
  ++k;
  return k;
}

// Groups the columns by type, the first block's first, then the mixed,
// the second block's and the deflated ones, keeping indxp's order within
// a type (so that the upper rows of the first two groups and the lower
// rows of the middle two pack contiguously): ctot receives the counts,
// indx the columns, indxc their positions in indxp.
void group_by_type(int32_t k0, const int32_t* indxp, const int32_t* coltyp, int32_t* ctot,
                   int32_t* indx, int32_t* indxc) {
  for (int32_t t = 0; t < kDcColumnTypeCount; ++t) ctot[t] = 0;
  for (int32_t j = 0; j < k0; ++j) ++ctot[coltyp[j]];
  int32_t psm[kDcColumnTypeCount];
  psm[kDcColumnFirstBlock] = 0;
  psm[kDcColumnBothBlocks] = ctot[kDcColumnFirstBlock];
  psm[kDcColumnSecondBlock] = psm[kDcColumnBothBlocks] + ctot[kDcColumnBothBlocks];
  psm[kDcColumnDeflated] = psm[kDcColumnSecondBlock] + ctot[kDcColumnSecondBlock];
  for (int32_t j = 0; j < k0; ++j) {
    const int32_t js = indxp[j];
    const int32_t ct = coltyp[js];
    indx[psm[ct]] = js;
    indxc[psm[ct]] = j;
    ++psm[ct];
  }
}

// Packs the non-zero parts into q2: upper rows of the first block's and
// the mixed columns (leading dimension m1), lower rows of the mixed and
// the second block's columns (leading dimension m2), then the deflated
// columns whole; z receives the values in the same order.  The deflated
// columns and values then go back into the last k0 - k places of the
// block.
void pack_by_type(int32_t k0, int32_t m1, int32_t k, const int32_t* ctot, const int32_t* indx,
                  double* dd, double* qq, int32_t ldq, double* z, double* q2) {
  const int32_t m2 = k0 - m1;
  auto col = [&](int32_t j) { return qq + cm_offset(0, j, ldq); };
  int32_t i = 0;
  int64_t iq1 = 0;
  int64_t iq2 = symeig_dc_packed_offsets(ctot, m1, m2).lower;
  for (int32_t j = 0; j < ctot[kDcColumnFirstBlock]; ++j, ++i) {
    const int32_t js = indx[i];
    // Upper m1 rows of column js.
    blas::dcopy(m1, col(js), 1, q2 + iq1, 1);
    z[i] = dd[js];
    iq1 += m1;
  }
  for (int32_t j = 0; j < ctot[kDcColumnBothBlocks]; ++j, ++i) {
    const int32_t js = indx[i];
    // Upper m1 rows and lower m2 rows of column js, packed apart.
    blas::dcopy(m1, col(js), 1, q2 + iq1, 1);
    blas::dcopy(m2, col(js) + m1, 1, q2 + iq2, 1);
    z[i] = dd[js];
    iq1 += m1;
    iq2 += m2;
  }
  for (int32_t j = 0; j < ctot[kDcColumnSecondBlock]; ++j, ++i) {
    const int32_t js = indx[i];
    // Lower m2 rows of column js.
    blas::dcopy(m2, col(js) + m1, 1, q2 + iq2, 1);
    z[i] = dd[js];
    iq2 += m2;
  }
  const int64_t iq3 = iq2;
  for (int32_t j = 0; j < ctot[kDcColumnDeflated]; ++j, ++i) {
    const int32_t js = indx[i];
    // The whole column js (k0 rows).
    blas::dcopy(k0, col(js), 1, q2 + iq2, 1);
    z[i] = dd[js];
    iq2 += k0;
  }
  if (k < k0) {
    matrix_copy(k0, ctot[kDcColumnDeflated], q2 + iq3, k0, col(k), ldq);
    // D(k:k0-1) := the deflated values (k0 - k entries).
    blas::dcopy(k0 - k, z + k, 1, dd + k, 1);
  }
}

}  // namespace

void symeig_dc_deflate(int32_t k0, int32_t m1, int32_t* k, double* dd, double* qq, int32_t ldq,
                       int32_t* indxq, double* rho, double* z, double* dlamda, double* w,
                       double* q2, int32_t* indx, int32_t* indxc, int32_t* indxp, int32_t* coltyp) {
  *rho = normalise_merge_vector(k0, m1, z, *rho);
  merge_value_order(k0, m1, dd, indxq, dlamda, indx, indxc);

  // Deflation tolerance, relative to the largest |z| and |d|.
  // imax = argmax |z(i)|, jmax = argmax |D(i)| (0-based) over k0 entries.
  const int32_t imax = blas::idamax(k0, z, 1) - 1;
  const int32_t jmax = blas::idamax(k0, dd, 1) - 1;
  const double zmax = std::fabs(z[imax]);
  const double tol = kDcDeflationEps * std::fmax(std::fabs(dd[jmax]), zmax);

  if (*rho * zmax <= tol) {
    reorder_only(k0, dd, qq, ldq, indx, dlamda, q2);
    *k = 0;
    return;
  }

  *k = deflation_scan(k0, m1, tol, *rho, dd, qq, ldq, z, indx, dlamda, w, indxp, coltyp);
  int32_t ctot[kDcColumnTypeCount];
  group_by_type(k0, indxp, coltyp, ctot, indx, indxc);
  pack_by_type(k0, m1, *k, ctot, indx, dd, qq, ldq, z, q2);
  for (int32_t t = 0; t < kDcColumnTypeCount; ++t) coltyp[t] = ctot[t];
}

}  // namespace rs
