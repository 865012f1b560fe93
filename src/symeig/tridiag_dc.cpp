// Cuppen's divide and conquer for the symmetric tridiagonal eigenproblem:
// the splitting driver and the merge tree; each merge deflates
// (tridiag_dc_deflate), solves the secular equation (secular_update) and
// merges the two value lists.
#include "symeig/tridiag_dc.h"

#include <cmath>
#include <limits>

#include "common/blas.h"
#include "common/dense_view.h"
#include "common/status.h"
#include "kernels/dense_helpers.h"
#include "kernels/sort_merge_runs.h"
#include "symeig/secular_update.h"
#include "symeig/symeig_tuning.h"
#include "symeig/tridiag_blocks.h"
#include "symeig/tridiag_dc_deflate.h"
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

  // z: the last row of the upper half's vectors and the first row of the
  // lower half's.
  // z(0:m1-1) := Q(m1-1, 0:m1-1) (a row, stride ldq).
  blas::dcopy(m1, qq + (m1 - 1), ldq, z, 1);
  // z(m1:k0-1) := Q(m1, m1:k0-1).
  blas::dcopy(m2, qq + cm_offset(m1, m1, ldq), ldq, z + m1, 1);

  int32_t k = 0;
  symeig_dc_deflate(k0, m1, &k, dd, qq, ldq, indxq, rho_slot, z, dlamda, w, q2, indx, indxc, indxp,
                    coltyp);
  if (k == 0) {
    // The coupling was negligible: dd and qq are already in order.
    for (int32_t t = 0; t < k0; ++t) indxq[t] = t;
    return kStatusOk;
  }

  // Secular equation for the k remaining values; its workspace follows the
  // packed upper and lower parts of q2.
  double* s = q2 + symeig_dc_packed_offsets(coltyp, m1, m2).deflated;
  if (symeig_dc_secular_update(k, k0, m1, dd, qq, ldq, *rho_slot, dlamda, q2, indxc, coltyp, w,
                               s) != kStatusOk) {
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
