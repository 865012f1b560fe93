// Deflation of one divide-and-conquer merge: the coupling vector, the merge
// of the two sorted value lists, z and closeness deflation, and the
// grouping of the surviving vectors by sparsity type.
#include "svd/svd_dc_deflate.h"

#include <cmath>

#include "common/blas.h"
#include "common/dense_view.h"
#include "kernels/dc_column_type.h"
#include "kernels/dense_helpers.h"
#include "kernels/rotations.h"
#include "kernels/sort_merge_runs.h"
#include "svd/svd_tuning.h"

namespace rs {

void svd_dc_deflate(int32_t nl, int32_t nr, int32_t sqre, int32_t* k, double* d, double* z,
                    double alpha, double beta, double* u, int32_t ldu, double* vt, int32_t ldvt,
                    double* dsigma, double* u2, int32_t ldu2, double* vt2, int32_t ldvt2,
                    int32_t* idxp, int32_t* idx, int32_t* idxc, int32_t* idxq, int32_t* coltyp) {
  const int32_t n = nl + nr + 1;
  const int32_t m = n + sqre;

  // z from the coupling row; the left block moves up one position so that
  // position 0 is free for the coupling direction.
  const double z1 = alpha * vt[cm_offset(nl, nl, ldvt)];
  z[0] = z1;
  for (int32_t i = nl - 1; i >= 0; --i) {
    z[i + 1] = alpha * vt[cm_offset(i, nl, ldvt)];
    d[i + 1] = d[i];
    idxq[i + 1] = idxq[i] + 1;
    coltyp[i + 1] = kDcColumnFirstBlock;
  }
  for (int32_t i = nl + 1; i < m; ++i) z[i] = beta * vt[cm_offset(i, nl + 1, ldvt)];
  for (int32_t i = nl + 1; i < n; ++i) {
    coltyp[i] = kDcColumnSecondBlock;
    idxq[i] = idxq[i] + nl + 1;
  }

  // Gather each block in ascending order, then merge the two runs; the
  // first column of u2, dsigma and idxc serve as scratch.
  for (int32_t i = 1; i < n; ++i) {
    dsigma[i] = d[idxq[i]];
    u2[i] = z[idxq[i]];
    idxc[i] = coltyp[idxq[i]];
  }
  sort_merge_runs(nl, nr, dsigma + 1, 1, 1, idx + 1);
  for (int32_t i = 1; i < n; ++i) {
    const int32_t x = idx[i] + 1;
    d[i] = dsigma[x];
    z[i] = u2[x];
    coltyp[i] = idxc[x];
  }

  const double tol = kBidiagDcDeflateFactor *
                     std::fmax(std::fmax(std::fabs(alpha), std::fabs(beta)), std::fabs(d[n - 1]));

  // The vector column (of u) or row (of vt) of merged position j.
  auto vector_index = [&](int32_t j) {
    int32_t v = idxq[idx[j] + 1];
    if (v <= nl) --v;
    return v;
  };

  int32_t count = 0;  // survivors so far
  int32_t k2 = n;     // deflated directions fill idxp from the end
  int32_t jprev = -1;
  int32_t j = 1;
  for (; j < n; ++j) {
    if (std::fabs(z[j]) <= tol) {
      --k2;
      idxp[k2] = j;
      coltyp[j] = kDcColumnDeflated;
    } else {
      jprev = j;
      break;
    }
  }
  if (jprev >= 0) {
    for (j = jprev + 1; j < n; ++j) {
      if (std::fabs(z[j]) <= tol) {
        --k2;
        idxp[k2] = j;
        coltyp[j] = kDcColumnDeflated;
        continue;
      }
      if (std::fabs(d[j] - d[jprev]) <= tol) {
        // Close values: a rotation moves jprev's weight onto j and jprev
        // deflates.
        double s = z[jprev];
        double c = z[j];
        const double tau = scalar_hypot(c, s);
        c = c / tau;
        s = -s / tau;
        z[j] = tau;
        z[jprev] = 0.0;
        const int32_t idxjp = vector_index(jprev);
        const int32_t idxj = vector_index(j);
        // (u(:, idxjp), u(:, idxj)) := (c u_jp + s u_j, c u_j - s u_jp)
        blas::drot(n, u + cm_offset(0, idxjp, ldu), 1, u + cm_offset(0, idxj, ldu), 1, c, s);
        // (vt(idxjp, :), vt(idxj, :)) := the same rotation on the rows
        blas::drot(m, vt + cm_offset(idxjp, 0, ldvt), ldvt, vt + cm_offset(idxj, 0, ldvt), ldvt, c,
                   s);
        if (j - jprev >= 2) {
          for (int32_t i = jprev + 1; i <= j; ++i) d[i] = d[jprev];
        }
        if (coltyp[j] != coltyp[jprev]) coltyp[j] = kDcColumnBothBlocks;
        coltyp[jprev] = kDcColumnDeflated;
        --k2;
        idxp[k2] = jprev;
        jprev = j;
      } else {
        ++count;
        u2[count] = z[jprev];
        dsigma[count] = d[jprev];
        idxp[count] = jprev;
        jprev = j;
      }
    }
    ++count;
    u2[count] = z[jprev];
    dsigma[count] = d[jprev];
    idxp[count] = jprev;
  }

  // Count the column types and list the slots of idxp grouped by type, in
  // the order of the type values: the left block's, the right block's, the
  // mixed and the deflated directions.
  int32_t ctot[kDcColumnTypeCount] = {0, 0, 0, 0};
  for (int32_t jj = 1; jj < n; ++jj) ++ctot[coltyp[jj]];
  int32_t psm[kDcColumnTypeCount];
  psm[kDcColumnFirstBlock] = 1;
  psm[kDcColumnSecondBlock] = 1 + ctot[kDcColumnFirstBlock];
  psm[kDcColumnBothBlocks] = psm[kDcColumnSecondBlock] + ctot[kDcColumnSecondBlock];
  psm[kDcColumnDeflated] = psm[kDcColumnBothBlocks] + ctot[kDcColumnBothBlocks];
  for (int32_t jj = 1; jj < n; ++jj) {
    const int32_t ct = coltyp[idxp[jj]];
    idxc[psm[ct]] = jj;
    ++psm[ct];
  }

  // Poles in slot order, vectors in type order.
  for (int32_t jj = 1; jj < n; ++jj) {
    dsigma[jj] = d[idxp[jj]];
    int32_t idxj = idxq[idx[idxp[idxc[jj]]] + 1];
    if (idxj <= nl) --idxj;
    // u2(:, jj) := u(:, idxj)
    blas::dcopy(n, u + cm_offset(0, idxj, ldu), 1, u2 + cm_offset(0, jj, ldu2), 1);
    // vt2(jj, :) := vt(idxj, :)
    blas::dcopy(m, vt + cm_offset(idxj, 0, ldvt), ldvt, vt2 + cm_offset(jj, 0, ldvt2), ldvt2);
  }

  // The coupling direction: pole 0, and a z entry of at least tol.
  dsigma[0] = 0.0;
  const double hlftol = 0.5 * tol;
  if (std::fabs(dsigma[1]) <= hlftol) dsigma[1] = hlftol;
  double c = 1.0, s = 0.0;
  if (m > n) {
    // Fold the extra column's entry into z[0] by a rotation.
    z[0] = scalar_hypot(z1, z[m - 1]);
    if (z[0] <= tol) {
      c = 1.0;
      s = 0.0;
      z[0] = tol;
    } else {
      c = z1 / z[0];
      s = z[m - 1] / z[0];
    }
  } else {
    z[0] = std::fabs(z1) <= tol ? tol : z1;
  }

  // z[1..count] := the survivors' z entries
  blas::dcopy(count, u2 + 1, 1, z + 1, 1);

  for (int32_t i = 0; i < n; ++i) u2[i] = 0.0;
  u2[nl] = 1.0;
  if (m > n) {
    for (int32_t i = 0; i <= nl; ++i) {
      vt[cm_offset(m - 1, i, ldvt)] = -s * vt[cm_offset(nl, i, ldvt)];
      vt2[cm_offset(0, i, ldvt2)] = c * vt[cm_offset(nl, i, ldvt)];
    }
    for (int32_t i = nl + 1; i < m; ++i) {
      vt2[cm_offset(0, i, ldvt2)] = s * vt[cm_offset(m - 1, i, ldvt)];
      vt[cm_offset(m - 1, i, ldvt)] = c * vt[cm_offset(m - 1, i, ldvt)];
    }
    // vt2(m-1, :) := vt(m-1, :)
    blas::dcopy(m, vt + cm_offset(m - 1, 0, ldvt), ldvt, vt2 + cm_offset(m - 1, 0, ldvt2), ldvt2);
  } else {
    // vt2(0, :) := vt(nl, :)
    blas::dcopy(m, vt + cm_offset(nl, 0, ldvt), ldvt, vt2, ldvt2);
  }

  *k = count + 1;
  if (*k < n) {
    // The deflated values and vectors go straight to their final places.
    // d[k..n-1] := dsigma[k..n-1]
    blas::dcopy(n - *k, dsigma + *k, 1, d + *k, 1);
    matrix_copy(n, n - *k, u2 + cm_offset(0, *k, ldu2), ldu2, u + cm_offset(0, *k, ldu), ldu);
    matrix_copy(n - *k, m, vt2 + cm_offset(*k, 0, ldvt2), ldvt2, vt + cm_offset(*k, 0, ldvt), ldvt);
  }
  for (int32_t t = 0; t < kDcColumnTypeCount; ++t) coltyp[t] = ctot[t];
}

}  // namespace rs
