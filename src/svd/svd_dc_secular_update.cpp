// Secular equation and vector update of one divide-and-conquer merge:
// roots, Loewner recomputation of z, vectors of the modified problem and
// their products with the merged blocks' vectors by column type.
#include "svd/svd_dc_secular_update.h"

#include <cmath>

#include "common/blas.h"
#include "common/dense_view.h"
#include "common/status.h"
#include "kernels/dc_column_type.h"
#include "kernels/dense_helpers.h"
#include "kernels/vector_norm.h"
#include "svd/svd_secular_root.h"

namespace rs {

int32_t svd_dc_secular_update(int32_t nl, int32_t nr, int32_t sqre, int32_t k, double* d, double* q,
                              const double* dsigma, double* u, int32_t ldu, const double* u2,
                              int32_t ldu2, double* vt, int32_t ldvt, double* vt2, int32_t ldvt2,
                              const int32_t* idxc, const int32_t* ctot, double* z) {
  const int32_t n = nl + nr + 1;
  const int32_t m = n + sqre;

  if (k == 1) {
    d[0] = std::fabs(z[0]);
    // vt(0, :) := vt2(0, :)
    blas::dcopy(m, vt2, ldvt2, vt, ldvt);
    if (z[0] > 0.0) {
      // u(:, 0) := u2(:, 0)
      blas::dcopy(n, u2, 1, u, 1);
    } else {
      for (int32_t i = 0; i < n; ++i) u[i] = -u2[i];
    }
    return kStatusOk;
  }

  // Keep the signs of z in q; normalise z.
  // q(0:k, 0) := z
  blas::dcopy(k, z, 1, q, 1);
  double rho = norm2(k, z, 1);
  // z := z / rho
  blas::dscal(k, 1.0 / rho, z, 1);
  rho = rho * rho;

  for (int32_t j = 0; j < k; ++j) {
    const int32_t status = svd_secular_root(k, j, dsigma, z, u + cm_offset(0, j, ldu), rho, d + j,
                                            vt + cm_offset(0, j, ldvt));
    if (status != kStatusOk) return status;
  }

  // z of the matrix whose singular values are exactly the computed roots:
  // z_i^2 = (sigma_{k-1}^2 - dsigma_i^2) prod_{j<k-1} (sigma_j^2 - dsigma_i^2)
  // / (dsigma_{j'}^2 - dsigma_i^2), with the sign of the incoming z.
  for (int32_t i = 0; i < k; ++i) {
    double zi = u[cm_offset(i, k - 1, ldu)] * vt[cm_offset(i, k - 1, ldvt)];
    for (int32_t j = 0; j < i; ++j) {
      zi = zi * (u[cm_offset(i, j, ldu)] * vt[cm_offset(i, j, ldvt)] / (dsigma[i] - dsigma[j]) /
                 (dsigma[j] + dsigma[i]));
    }
    for (int32_t j = i; j < k - 1; ++j) {
      zi = zi * (u[cm_offset(i, j, ldu)] * vt[cm_offset(i, j, ldvt)] / (dsigma[i] - dsigma[j + 1]) /
                 (dsigma[j + 1] + dsigma[i]));
    }
    const double r = std::sqrt(std::fabs(zi));
    z[i] = q[i] < 0.0 ? -r : r;
  }

  // Left vectors of the modified problem, rows permuted into type order.
  for (int32_t i = 0; i < k; ++i) {
    double* ui = u + cm_offset(0, i, ldu);
    double* vi = vt + cm_offset(0, i, ldvt);
    vi[0] = z[0] / ui[0] / vi[0];
    ui[0] = -1.0;
    for (int32_t j = 1; j < k; ++j) {
      vi[j] = z[j] / ui[j] / vi[j];
      ui[j] = dsigma[j] * vi[j];
    }
    const double t = norm2(k, ui, 1);
    q[cm_offset(0, i, k)] = ui[0] / t;
    for (int32_t j = 1; j < k; ++j) q[cm_offset(j, i, k)] = ui[idxc[j]] / t;
  }

  const int32_t c1 = ctot[kDcColumnFirstBlock];
  const int32_t c2 = ctot[kDcColumnSecondBlock];
  const int32_t c3 = ctot[kDcColumnBothBlocks];
  if (k == 2) {
    // u(0:n, 0:2) := u2(0:n, 0:2) * q
    blas::dgemm('N', 'N', n, 2, 2, 1.0, u2, ldu2, q, 2, 0.0, u, ldu);
  } else {
    const int32_t kt = 1 + c1 + c2;
    if (c1 > 0) {
      // u(0:nl, :) := u2(0:nl, 1:1+c1) * q(1:1+c1, :)
      blas::dgemm('N', 'N', nl, k, c1, 1.0, u2 + cm_offset(0, 1, ldu2), ldu2, q + 1, k, 0.0, u,
                  ldu);
      if (c3 > 0) {
        // u(0:nl, :) += u2(0:nl, kt:kt+c3) * q(kt:kt+c3, :)
        blas::dgemm('N', 'N', nl, k, c3, 1.0, u2 + cm_offset(0, kt, ldu2), ldu2, q + kt, k, 1.0, u,
                    ldu);
      }
    } else if (c3 > 0) {
      // u(0:nl, :) := u2(0:nl, kt:kt+c3) * q(kt:kt+c3, :)
      blas::dgemm('N', 'N', nl, k, c3, 1.0, u2 + cm_offset(0, kt, ldu2), ldu2, q + kt, k, 0.0, u,
                  ldu);
    } else {
      // No left-block direction survives: the top rows are zero.
      matrix_copy(nl, k, u2, ldu2, u, ldu);
    }
    // u(nl, :) := q(0, :)
    blas::dcopy(k, q, k, u + nl, ldu);
    // u(nl+1:n, :) := u2(nl+1:n, 1+c1:k) * q(1+c1:k, :)
    blas::dgemm('N', 'N', nr, k, c2 + c3, 1.0, u2 + cm_offset(nl + 1, 1 + c1, ldu2), ldu2,
                q + 1 + c1, k, 0.0, u + (nl + 1), ldu);
  }

  // Right vectors of the modified problem, as rows of q in type order.
  for (int32_t i = 0; i < k; ++i) {
    const double* vi = vt + cm_offset(0, i, ldvt);
    const double t = norm2(k, vi, 1);
    q[cm_offset(i, 0, k)] = vi[0] / t;
    for (int32_t j = 1; j < k; ++j) q[cm_offset(i, j, k)] = vi[idxc[j]] / t;
  }

  if (k == 2) {
    // vt(0:2, 0:m) := q * vt2(0:2, 0:m)
    blas::dgemm('N', 'N', 2, m, 2, 1.0, q, 2, vt2, ldvt2, 0.0, vt, ldvt);
    return kStatusOk;
  }
  // vt(:, 0:nl+1) := q(:, 0:1+c1) * vt2(0:1+c1, 0:nl+1)
  blas::dgemm('N', 'N', k, nl + 1, 1 + c1, 1.0, q, k, vt2, ldvt2, 0.0, vt, ldvt);
  if (c3 > 0) {
    const int32_t kt = 1 + c1 + c2;
    // vt(:, 0:nl+1) += q(:, kt:kt+c3) * vt2(kt:kt+c3, 0:nl+1)
    blas::dgemm('N', 'N', k, nl + 1, c3, 1.0, q + cm_offset(0, kt, k), k, vt2 + kt, ldvt2, 1.0, vt,
                ldvt);
  }
  if (c1 > 0) {
    // Put the coupling row right before the right-block and mixed rows.
    for (int32_t i = 0; i < k; ++i) q[cm_offset(i, c1, k)] = q[i];
    for (int32_t i = nl + 1; i < m; ++i) vt2[cm_offset(c1, i, ldvt2)] = vt2[cm_offset(0, i, ldvt2)];
  }
  // vt(:, nl+1:m) := q(:, c1:k) * vt2(c1:k, nl+1:m)
  blas::dgemm('N', 'N', k, nr + sqre, 1 + c2 + c3, 1.0, q + cm_offset(0, c1, k), k,
              vt2 + cm_offset(c1, nl + 1, ldvt2), ldvt2, 0.0, vt + cm_offset(0, nl + 1, ldvt),
              ldvt);
  return kStatusOk;
}

}  // namespace rs
