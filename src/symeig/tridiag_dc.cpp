// Cuppen's divide and conquer for the symmetric tridiagonal eigenproblem:
// the splitting driver and the merge tree with its deflation.
#include "symeig/tridiag_dc.h"

#include <cmath>
#include <limits>

#include "common/blas.h"
#include "common/dense_view.h"
#include "common/status.h"
#include "kernels/dc_column_type.h"
#include "kernels/dense_helpers.h"
#include "kernels/rotations.h"
#include "kernels/sort_merge_runs.h"
#include "symeig/secular_update.h"
#include "symeig/symeig_tuning.h"
#include "symeig/tridiag_blocks.h"
#include "symeig/tridiag_qr.h"

namespace rs {

namespace {

// Merges the eigensystems of the two halves (orders m1 and k0 - m1) of a
// block of order k0.  dd and qq are the block's values and vectors, indxq
// its sorting permutation (each half's positions local to that half on
// entry, the block's on return), *rho_slot the coupling (2|rho| on return).
// work: 3*k0 for z, dlamda and w, then q2 and the secular workspace.
// iw: four index arrays of k0 entries.
int32_t merge_pair(int32_t k0, int32_t m1, double* dd, double* qq, int32_t ldq, int32_t* indxq,
                   double* rho_slot, double* work, int32_t* iw) {
  const int32_t m2 = k0 - m1;
  double* z = work;
  double* dlamda = work + k0;
  double* w = work + 2 * k0;
  double* q2 = work + 3 * k0;
  int32_t* indx = iw;
  int32_t* indxc = iw + k0;
  int32_t* indxp = iw + 2 * k0;
  int32_t* coltyp = iw + 3 * k0;
  auto col = [&](int32_t j) { return qq + cm_offset(0, j, ldq); };

  // z: the last row of the upper half's vectors and the first row of the
  // lower half's.
  // z(0:m1-1) := Q(m1-1, 0:m1-1) (a row, stride ldq).
  blas::dcopy(m1, qq + (m1 - 1), ldq, z, 1);
  // z(m1:k0-1) := Q(m1, m1:k0-1).
  blas::dcopy(m2, qq + cm_offset(m1, m1, ldq), ldq, z + m1, 1);

  // Normalise: each half contributes a unit vector, so ||z|| = sqrt(2).
  double rho = *rho_slot;
  if (rho < 0.0) {
    for (int32_t i = m1; i < k0; ++i) z[i] = -z[i];
  }
  for (int32_t i = 0; i < k0; ++i) z[i] *= kDcInvSqrt2;
  rho = std::fabs(2.0 * rho);
  *rho_slot = rho;

  // Merged ascending order of the two halves' eigenvalues.
  for (int32_t t = m1; t < k0; ++t) indxq[t] += m1;
  for (int32_t t = 0; t < k0; ++t) dlamda[t] = dd[indxq[t]];
  sort_merge_runs(m1, m2, dlamda, 1, 1, indxc);
  for (int32_t t = 0; t < k0; ++t) indx[t] = indxq[indxc[t]];

  // Deflation tolerance, relative to the largest |z| and |d|.
  // imax = argmax |z(i)|, jmax = argmax |D(i)| (0-based) over k0 entries.
  const int32_t imax = blas::idamax(k0, z, 1) - 1;
  const int32_t jmax = blas::idamax(k0, dd, 1) - 1;
  const double zmax = std::fabs(z[imax]);
  const double tol = kDcDeflationEps * std::fmax(std::fabs(dd[jmax]), zmax);

  if (rho * zmax <= tol) {
    // The coupling is negligible: only reorder the columns and values.
    for (int32_t j = 0; j < k0; ++j) {
      const int32_t i = indx[j];
      // q2(:, j) := Q(:, indx(j)); k0 entries.
      blas::dcopy(k0, col(i), 1, q2 + cm_offset(0, j, k0), 1);
      dlamda[j] = dd[i];
    }
    matrix_copy(k0, k0, q2, k0, qq, ldq);
    // D := dlamda; k0 entries.
    blas::dcopy(k0, dlamda, 1, dd, 1);
    for (int32_t t = 0; t < k0; ++t) indxq[t] = t;
    return kStatusOk;
  }

  // Deflation: small components of z, and pairs of close eigenvalues whose
  // z components a rotation can combine into one.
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
  // rho*|z(imax)| > tol, so one column at least did not deflate.
  dlamda[k] = dd[pj];
  w[k] = z[pj];
  indxp[k] = pj;
  ++k;

  // Group the columns by type, the first block's first, then the mixed,
  // the second block's and the deflated ones, keeping indxp's order within
  // a type (so that the upper rows of the first two groups and the lower
  // rows of the middle two pack contiguously); indx receives the columns,
  // indxc their positions in indxp.
  int32_t ctot[kDcColumnTypeCount] = {0, 0, 0, 0};
  for (int32_t j = 0; j < k0; ++j) ++ctot[coltyp[j]];
  int32_t psm[kDcColumnTypeCount];
  psm[kDcColumnFirstBlock] = 0;
  psm[kDcColumnBothBlocks] = ctot[kDcColumnFirstBlock];
  psm[kDcColumnSecondBlock] = psm[kDcColumnBothBlocks] + ctot[kDcColumnBothBlocks];
  psm[kDcColumnDeflated] = psm[kDcColumnSecondBlock] + ctot[kDcColumnSecondBlock];
  k = k0 - ctot[kDcColumnDeflated];
  for (int32_t j = 0; j < k0; ++j) {
    const int32_t js = indxp[j];
    const int32_t ct = coltyp[js];
    indx[psm[ct]] = js;
    indxc[psm[ct]] = j;
    ++psm[ct];
  }

  // Pack the non-zero parts into q2: upper rows of the first block's and
  // the mixed columns (leading dimension m1), lower rows of the mixed and
  // the second block's columns (leading dimension m2), then the deflated
  // columns whole; z receives the values in the same order.
  int32_t i = 0;
  int64_t iq1 = 0;
  int64_t iq2 = static_cast<int64_t>(ctot[kDcColumnFirstBlock] + ctot[kDcColumnBothBlocks]) * m1;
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
  // The deflated pairs go back into the last k0 - k places of the block.
  if (k < k0) {
    matrix_copy(k0, ctot[kDcColumnDeflated], q2 + iq3, k0, col(k), ldq);
    // D(k:k0-1) := the deflated values (k0 - k entries).
    blas::dcopy(k0 - k, z + k, 1, dd + k, 1);
  }
  for (int32_t t = 0; t < kDcColumnTypeCount; ++t) coltyp[t] = ctot[t];

  // Secular equation for the k remaining values; its workspace follows the
  // packed upper and lower parts of q2.
  double* s =
      q2 + iq1 + static_cast<int64_t>(ctot[kDcColumnBothBlocks] + ctot[kDcColumnSecondBlock]) * m2;
  if (symeig_dc_secular_update(k, k0, m1, dd, qq, ldq, rho, dlamda, q2, indxc, coltyp, w, s) !=
      kStatusOk) {
    return kStatusNoConvergence;
  }
  // The new values ascend, the deflated ones descend: merge them.
  sort_merge_runs(k, k0 - k, dd, 1, -1, indxq);
  return kStatusOk;
}

}  // namespace

int32_t symeig_dc_merge_tree(int32_t m, double* d, double* e, double* q, int32_t ldq, double* work,
                             int32_t* iwork) {
  // Partition: halve every subproblem (the smaller half first) until the
  // last, largest one has at most kTridiagLeafSize rows, then turn the sizes
  // into running ends.
  iwork[0] = m;
  int32_t p = 1;
  while (iwork[p - 1] > kTridiagLeafSize) {
    for (int32_t j = p - 1; j >= 0; --j) {
      iwork[2 * j + 1] = (iwork[j] + 1) / 2;
      iwork[2 * j] = iwork[j] / 2;
    }
    p *= 2;
  }
  for (int32_t j = 1; j < p; ++j) iwork[j] += iwork[j - 1];

  // Rank-one cuts at the boundaries between subproblems.
  for (int32_t i = 0; i + 1 < p; ++i) {
    const int32_t c = iwork[i];
    const double a = std::fabs(e[c - 1]);
    d[c - 1] -= a;
    d[c] -= a;
  }

  int32_t* indxq = iwork + 4 * m + 3;
  // Leaves by implicit QL/QR.
  for (int32_t i = 0; i < p; ++i) {
    const int32_t s = i == 0 ? 0 : iwork[i - 1];
    const int32_t ms = iwork[i] - s;
    if (symeig_tridiag_qr(ms, d + s, e + s, q + cm_offset(s, s, ldq), ldq, work) != kStatusOk) {
      return kStatusNoConvergence;
    }
    for (int32_t t = 0; t < ms; ++t) indxq[s + t] = t;
  }

  // Merge sibling pairs level by level.
  while (p > 1) {
    for (int32_t i = 0; i + 1 < p; i += 2) {
      int32_t s, k0, m1;
      if (i == 0) {
        s = 0;
        k0 = iwork[1];
        m1 = iwork[0];
      } else {
        s = iwork[i - 1];
        k0 = iwork[i + 1] - iwork[i - 1];
        m1 = k0 / 2;
      }
      const int32_t st = merge_pair(k0, m1, d + s, q + cm_offset(s, s, ldq), ldq, indxq + s,
                                    e + s + m1 - 1, work, iwork + p);
      if (st != kStatusOk) return kStatusNoConvergence;
      iwork[i / 2] = iwork[i + 1];
    }
    p /= 2;
  }

  // Apply the last merge's sorting permutation to values and vectors.
  for (int32_t t = 0; t < m; ++t) {
    const int32_t j = indxq[t];
    work[t] = d[j];
    // Column t of the copy := Q(:, indxq(t)); m entries.
    blas::dcopy(m, q + cm_offset(0, j, ldq), 1, work + m + static_cast<int64_t>(m) * t, 1);
  }
  // d := work(0:m-1).
  blas::dcopy(m, work, 1, d, 1);
  matrix_copy(m, m, work + m, m, q, ldq);
  return kStatusOk;
}

int32_t symeig_tridiag_dc(int32_t n, double* d, double* e, double* z, double* work,
                          int32_t* iwork) {
  if (n <= kTridiagLeafSize) return symeig_tridiag_qr(n, d, e, z, n, work);
  matrix_set_identity(n, z, n);

  int32_t start = 0;
  while (start < n) {
    // The block ends at the first negligible coupling; an entry equal to
    // the threshold (a zero between zero diagonal entries too) joins.
    int32_t finish = start;
    while (finish < n - 1) {
      const double tiny =
          kHalfUnitRoundoff * std::sqrt(std::fabs(d[finish])) * std::sqrt(std::fabs(d[finish + 1]));
      if (tiny > std::fabs(e[finish])) break;
      ++finish;
    }
    const int32_t m = finish - start + 1;
    double* zb = z + cm_offset(start, start, n);
    if (m >= 2 && m <= kTridiagLeafSize) {
      if (symeig_tridiag_qr(m, d + start, e + start, zb, n, work) != kStatusOk) {
        return kStatusNoConvergence;
      }
    } else if (m > kTridiagLeafSize) {
      // Largest entry of the block; a NaN is carried so that it reaches the
      // solver (and its status) instead of passing for a zero block.
      double orgnrm = 0.0;
      bool has_nan = false;
      for (int32_t i = start; i <= finish; ++i) {
        const double v = std::fabs(d[i]);
        has_nan = has_nan || std::isnan(v);
        if (v > orgnrm) orgnrm = v;
      }
      for (int32_t i = start; i < finish; ++i) {
        const double v = std::fabs(e[i]);
        has_nan = has_nan || std::isnan(v);
        if (v > orgnrm) orgnrm = v;
      }
      if (has_nan) orgnrm = std::numeric_limits<double>::quiet_NaN();
      if (orgnrm == 0.0) {
        // All-zero block: eigenvalues 0, vectors the identity columns.
        for (int32_t i = start; i <= finish; ++i) d[i] = 0.0;
      } else {
        // Divide by the norm (not multiply by its reciprocal, which
        // overflows for a subnormal norm) and multiply back afterwards.
        for (int32_t i = start; i <= finish; ++i) d[i] /= orgnrm;
        for (int32_t i = start; i < finish; ++i) e[i] /= orgnrm;
        if (symeig_dc_merge_tree(m, d + start, e + start, zb, n, work, iwork) != kStatusOk) {
          return kStatusNoConvergence;
        }
        for (int32_t i = start; i <= finish; ++i) d[i] *= orgnrm;
      }
    }
    start = finish + 1;
  }

  tridiag_sort_ascending(n, d, z, n);
  return kStatusOk;
}

}  // namespace rs
