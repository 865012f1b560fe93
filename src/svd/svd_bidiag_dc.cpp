// Bidiagonal divide and conquer: lower-to-upper rotation, scaling and
// splitting, the computation tree of each unreduced block, leaves by the
// bidiagonal QR, bottom-up merges, and the final decreasing sort.
#include "svd/svd_bidiag_dc.h"

#include <cmath>

#include "common/blas.h"
#include "common/dense_view.h"
#include "common/status.h"
#include "kernels/dense_helpers.h"
#include "kernels/rotations.h"
#include "kernels/sort_merge_runs.h"
#include "runtime/math_policy.h"
#include "svd/svd_bidiag_qr.h"
#include "svd/svd_dc_deflate.h"
#include "svd/svd_dc_secular_update.h"
#include "svd/svd_rotation.h"
#include "svd/svd_tuning.h"

namespace rs {

namespace {

// Selection sort into decreasing order; the first of equal maxima wins.
// With vectors, columns of u and rows of vt move along.
void sort_decreasing(int32_t n, double* d, bool vectors, double* u, int32_t ldu, double* vt,
                     int32_t ldvt) {
  for (int32_t i = 0; i < n - 1; ++i) {
    int32_t kk = i;
    double best = d[i];
    for (int32_t j = i + 1; j < n; ++j) {
      if (d[j] > best) {
        kk = j;
        best = d[j];
      }
    }
    if (kk == i) continue;
    d[kk] = d[i];
    d[i] = best;
    if (vectors) {
      // u(:, i) <-> u(:, kk)
      blas::dswap(n, u + cm_offset(0, i, ldu), 1, u + cm_offset(0, kk, ldu), 1);
      // vt(i, :) <-> vt(kk, :)
      blas::dswap(n, vt + i, ldvt, vt + kk, ldvt);
    }
  }
}

// One unreduced upper bidiagonal block of order nsub > kBidiagDcLeafMax,
// at d, e with its vectors at u, vt (already the identity there).  w is the
// shared double workspace, iw the integer workspace (8 nsub).
int32_t solve_tree(int32_t nsub, double* d, double* e, double* u, int32_t ldu, double* vt,
                   int32_t ldvt, double* w, int32_t* iw) {
  int32_t* inode = iw;
  int32_t* ndiml = iw + nsub;
  int32_t* ndimr = iw + 2 * static_cast<int64_t>(nsub);
  int32_t* idxq = iw + 3 * static_cast<int64_t>(nsub);
  int32_t* scratch = iw + 4 * static_cast<int64_t>(nsub);

  // The tree: node p has children 2p+1 and 2p+2; each node splits its rows
  // into a left half, its centre row and a right half.
  const int32_t lvl =
      static_cast<int32_t>(math_log(static_cast<double>(nsub) / kBidiagDcLevelDivisor) /
                           kBidiagDcLn2) +
      1;
  inode[0] = nsub / 2;
  ndiml[0] = nsub / 2;
  ndimr[0] = nsub - nsub / 2 - 1;
  int32_t first = 0;  // first node of the level being split
  int32_t count = 1;  // nodes on that level
  for (int32_t level = 2; level <= lvl; ++level) {
    for (int32_t p = first; p < first + count; ++p) {
      const int32_t il = 2 * p + 1;
      const int32_t ir = 2 * p + 2;
      ndiml[il] = ndiml[p] / 2;
      ndimr[il] = ndiml[p] - ndiml[il] - 1;
      inode[il] = inode[p] - ndimr[il] - 1;
      ndiml[ir] = ndimr[p] / 2;
      ndimr[ir] = ndimr[p] - ndiml[ir] - 1;
      inode[ir] = inode[p] + ndiml[ir] + 1;
    }
    first = 2 * first + 1;
    count *= 2;
  }
  const int32_t nd = 2 * count - 1;

  // Leaves: two blocks each, the left one bordered by the coupling column.
  for (int32_t p = (nd - 1) / 2; p < nd; ++p) {
    const int32_t c = inode[p];
    const int32_t nl = ndiml[p];
    const int32_t nr = ndimr[p];
    const int32_t nlf = c - nl;
    const int32_t nrf = c + 1;
    int32_t status =
        svd_bidiag_qr(1, nl, nl + 1, nl, d + nlf, e + nlf, vt + cm_offset(nlf, nlf, ldvt), ldvt,
                      u + cm_offset(nlf, nlf, ldu), ldu, w);
    if (status != kStatusOk) return status;
    for (int32_t j = 0; j < nl; ++j) idxq[nlf + j] = j;
    const int32_t sqre = p == nd - 1 ? 0 : 1;
    status =
        svd_bidiag_qr(sqre, nr, nr + sqre, nr, d + nrf, e + nrf, vt + cm_offset(nrf, nrf, ldvt),
                      ldvt, u + cm_offset(nrf, nrf, ldu), ldu, w);
    if (status != kStatusOk) return status;
    for (int32_t j = 0; j < nr; ++j) idxq[nrf + j] = j;
  }

  // Merges, bottom-up.
  for (int32_t level = lvl; level >= 1; --level) {
    const int32_t lf =
        level == 1 ? 0 : static_cast<int32_t>(math_exp2(static_cast<double>(level - 1)) - 1.0);
    const int32_t ll = 2 * lf;
    for (int32_t p = lf; p <= ll; ++p) {
      const int32_t c = inode[p];
      const int32_t nl = ndiml[p];
      const int32_t nr = ndimr[p];
      const int32_t nlf = c - nl;
      const int32_t sqre = p == ll ? 0 : 1;
      const int32_t nn = nl + nr + 1;
      const int32_t mm = nn + sqre;
      double alpha = d[c];
      double beta = e[c];

      // Scale the merged problem to norm 1.
      double s = std::fmax(std::fabs(alpha), std::fabs(beta));
      for (int32_t i = 0; i < nn; ++i) s = std::fmax(s, std::fabs(d[nlf + i]));
      for (int32_t i = 0; i < nn; ++i) d[nlf + i] = d[nlf + i] / s;
      alpha = alpha / s;
      beta = beta / s;

      double* z = w;
      double* dsigma = z + mm;
      double* u2 = dsigma + nn;
      double* vt2 = u2 + static_cast<int64_t>(nn) * nn;
      double* q = vt2 + static_cast<int64_t>(mm) * mm;
      int32_t* idx = scratch;
      int32_t* idxc = scratch + nn;
      int32_t* coltyp = scratch + 2 * static_cast<int64_t>(nn);
      int32_t* idxp = scratch + 3 * static_cast<int64_t>(nn);

      int32_t k = 0;
      svd_dc_deflate(nl, nr, sqre, &k, d + nlf, z, alpha, beta, u + cm_offset(nlf, nlf, ldu), ldu,
                     vt + cm_offset(nlf, nlf, ldvt), ldvt, dsigma, u2, nn, vt2, mm, idxp, idx, idxc,
                     idxq + nlf, coltyp);
      const int32_t status = svd_dc_secular_update(
          nl, nr, sqre, k, d + nlf, q, dsigma, u + cm_offset(nlf, nlf, ldu), ldu, u2, nn,
          vt + cm_offset(nlf, nlf, ldvt), ldvt, vt2, mm, idxc, coltyp, z);
      if (status != kStatusOk) return status;

      for (int32_t i = 0; i < nn; ++i) d[nlf + i] = d[nlf + i] * s;
      // The secular values ascend, the deflated ones descend.
      sort_merge_runs(k, nn - k, d + nlf, 1, -1, idxq + nlf);
    }
  }
  return kStatusOk;
}

}  // namespace

int32_t svd_bidiag_dc(char uplo, char compq, int32_t n, double* d, double* e, double* U,
                      int32_t ldu, double* VT, int32_t ldvt, double* work, int32_t* iwork) {
  const bool vectors = compq == 'I';
  if (n == 1) {
    if (vectors) {
      // All ldu rows of U's column are written, as for every order.
      for (int32_t i = 1; i < ldu; ++i) U[i] = 0.0;
      U[0] = d[0] >= 0.0 ? 1.0 : -1.0;
      VT[0] = 1.0;
    }
    d[0] = std::fabs(d[0]);
    return kStatusOk;
  }

  // Lower input: rotations from the left make B upper; their cosines and
  // negated sines are kept to rotate U back at the end.
  const bool lower = uplo == 'L';
  if (lower) {
    double f = d[0];
    for (int32_t i = 0; i < n - 1; ++i) {
      double c, s, r;
      svd_rotation_generate(f, e[i], &c, &s, &r);
      d[i] = r;
      e[i] = s * d[i + 1];
      f = c * d[i + 1];
      if (vectors) {
        work[i] = c;
        work[n - 1 + i] = -s;
      }
    }
    d[n - 1] = f;
  }

  if (!vectors) {
    if (svd_bidiag_qr(0, n, 0, 0, d, e, VT, ldvt, U, ldu, work) != kStatusOk) {
      return kStatusNoConvergence;
    }
    sort_decreasing(n, d, false, U, ldu, VT, ldvt);
    return kStatusOk;
  }

  // U from the identity over all its ldu rows, VT over its first n rows.
  for (int32_t j = 0; j < n; ++j) {
    double* col = U + cm_offset(0, j, ldu);
    for (int32_t i = 0; i < ldu; ++i) col[i] = 0.0;
    col[j] = 1.0;
  }
  matrix_set_identity(n, VT, ldvt);

  double* w = work + (2 * static_cast<int64_t>(n) - 2);
  if (n < kBidiagDcDirectBelow) {
    // Entries far below 1 would all fall under the QR's absolute split
    // floor: scale them by a power of two (exact) to a largest entry in
    // [1/2, 1) and scale the values back afterwards.
    double amax = 0.0;
    for (int32_t i = 0; i < n; ++i) amax = std::fmax(amax, std::fabs(d[i]));
    for (int32_t i = 0; i < n - 1; ++i) amax = std::fmax(amax, std::fabs(e[i]));
    int32_t ex = 0;
    if (amax > 0.0 && amax < kBidiagDcDirectScaleBelow) {
      std::frexp(amax, &ex);
      ex = -ex;
      matrix_scale_power_of_two(n, 1, d, n, ex);
      matrix_scale_power_of_two(n - 1, 1, e, n, ex);
    }
    if (svd_bidiag_qr(0, n, n, n, d, e, VT, ldvt, U, ldu, w) != kStatusOk) {
      return kStatusNoConvergence;
    }
    matrix_scale_power_of_two(n, 1, d, n, -ex);
  } else {
    double orgnrm = 0.0;
    for (int32_t i = 0; i < n; ++i) orgnrm = std::fmax(orgnrm, std::fabs(d[i]));
    for (int32_t i = 0; i < n - 1; ++i) orgnrm = std::fmax(orgnrm, std::fabs(e[i]));
    if (orgnrm == 0.0) return kStatusOk;
    for (int32_t i = 0; i < n; ++i) d[i] = d[i] / orgnrm;
    for (int32_t i = 0; i < n - 1; ++i) e[i] = e[i] / orgnrm;

    for (int32_t i = 0; i < n; ++i) {
      if (std::fabs(d[i]) < kBidiagDcTiny) d[i] = d[i] >= 0.0 ? kBidiagDcTiny : -kBidiagDcTiny;
    }

    // Split at negligible off-diagonal entries and solve each block.
    int32_t start = 0;
    for (int32_t i = 0; i < n - 1; ++i) {
      const bool split = std::fabs(e[i]) < kBidiagDcTiny;
      if (!split && i < n - 2) continue;
      int32_t nsub;
      if (i < n - 2 || split) {
        nsub = i - start + 1;
        if (i == n - 2) {
          // The last row stands alone.
          U[cm_offset(n - 1, n - 1, ldu)] = d[n - 1] >= 0.0 ? 1.0 : -1.0;
          d[n - 1] = std::fabs(d[n - 1]);
        }
      } else {
        nsub = n - start;
      }
      double* ds = d + start;
      double* es = e + start;
      double* us = U + cm_offset(start, start, ldu);
      double* vts = VT + cm_offset(start, start, ldvt);
      int32_t status;
      if (nsub <= kBidiagDcLeafMax) {
        status = svd_bidiag_qr(0, nsub, nsub, nsub, ds, es, vts, ldvt, us, ldu, w);
      } else {
        status = solve_tree(nsub, ds, es, us, ldu, vts, ldvt, w, iwork);
      }
      if (status != kStatusOk) return status;
      start = i + 1;
    }

    for (int32_t i = 0; i < n; ++i) d[i] = d[i] * orgnrm;
    for (int32_t i = 0; i < n - 1; ++i) e[i] = e[i] * orgnrm;
  }

  sort_decreasing(n, d, true, U, ldu, VT, ldvt);
  if (lower) {
    // U := R_0^T ... applied backward: U becomes the left vectors of the
    // lower bidiagonal input.
    rotation_apply_sequence('L', 'B', n, n, work, work + (n - 1), U, ldu);
  }
  return kStatusOk;
}

}  // namespace rs
