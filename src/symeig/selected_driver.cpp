// Selected eigenpairs of a symmetric matrix (lower triangle): scaling,
// tridiagonal reduction, bisection, the k of largest magnitude, inverse
// iteration, back-transformation, unscaling and the final sort.
#include "symeig/selected_driver.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>

#include "common/blas.h"
#include "common/dense_view.h"
#include "common/letters.h"
#include "common/status.h"
#include "kernels/qr_apply_q.h"
#include "symeig/bisect.h"
#include "symeig/input_scaling.h"
#include "symeig/inverse_iteration.h"
#include "symeig/symeig_tuning.h"
#include "symeig/tridiag_reduce.h"
#include "symeig/tridiag_reduce_two_stage.h"

namespace rs {

namespace {

// The k of largest magnitude among L(0..2k-1) (the k smallest eigenvalues
// ascending, then the k largest ascending), values only: taken from both
// ends into buf, larger magnitude first (on a tie the front, then the
// back), then written to w in ascending order of magnitude.
void merge_largest_magnitude(int32_t k, double* w, double* buf) {
  int32_t front = 0, back = 2 * k - 1, taken = 0;
  while (taken < k) {
    const double af = std::fabs(w[front]);
    const double ab = std::fabs(w[back]);
    if (ab > af) {
      buf[taken++] = w[back--];
    } else if (af > ab) {
      buf[taken++] = w[front++];
    } else {
      buf[taken++] = w[front++];
      if (taken < k) buf[taken++] = w[back--];
    }
  }
  for (int32_t i = 0; i < k; ++i) w[i] = buf[k - 1 - i];
}

// The k of largest magnitude among L(0..2k-1) with their block numbers,
// kept in their order: k times the unmarked entry of largest |L| (the
// lowest index among equal magnitudes) is marked; the marked ones move
// down to w(0..k-1).
void mark_largest_magnitude(int32_t k, double* w, int32_t* iblock, int32_t* mark) {
  for (int32_t p = 0; p < 2 * k; ++p) mark[p] = 0;
  for (int32_t t = 0; t < k; ++t) {
    int32_t best = -1;
    for (int32_t p = 0; p < 2 * k; ++p) {
      if (mark[p] != 0) continue;
      if (best < 0 || std::fabs(w[p]) > std::fabs(w[best])) best = p;
    }
    mark[best] = 1;
  }
  int32_t q = 0;
  for (int32_t p = 0; p < 2 * k; ++p) {
    if (mark[p] == 0) continue;
    w[q] = w[p];
    iblock[q] = iblock[p];
    ++q;
  }
}

// Stable insertion sort of (w, iblock) by block number: inverse iteration
// takes its eigenvalues grouped by block, ascending within a block, which
// the two ascending, block-ordered halves of a range-'L' selection give
// once merged by block.
void group_by_block(int32_t m, double* w, int32_t* iblock) {
  for (int32_t i = 1; i < m; ++i) {
    const double v = w[i];
    const int32_t b = iblock[i];
    int32_t j = i;
    while (j > 0 && iblock[j - 1] > b) {
      w[j] = w[j - 1];
      iblock[j] = iblock[j - 1];
      --j;
    }
    w[j] = v;
    iblock[j] = b;
  }
}

// Selection sort of w(0..m-1) ascending by value or by magnitude, swapping
// the matching columns of Z; the first of several equal smallest keys is
// taken, and only a strictly smaller key moves.
void sort_pairs(bool by_magnitude, int32_t n, int32_t m, double* w, DenseMatrix z) {
  auto key = [by_magnitude](double v) { return by_magnitude ? std::fabs(v) : v; };
  for (int32_t i = 0; i + 1 < m; ++i) {
    int32_t best = i;
    double best_key = key(w[i]);
    for (int32_t j = i + 1; j < m; ++j) {
      if (key(w[j]) < best_key) {
        best = j;
        best_key = key(w[j]);
      }
    }
    if (best != i) {
      std::swap(w[i], w[best]);
      // Z(:, i) <-> Z(:, best)
      blas::dswap(n, z.at(0, i), 1, z.at(0, best), 1);
    }
  }
}

}  // namespace

int64_t symeig_selected_driver_work(char jobz, int32_t n, int32_t m) {
  const int64_t n64 = n;
  int64_t reduction = symeig_tridiag_reduce_work(n);
  if (symeig_uses_two_stage(jobz, n)) {
    reduction = symeig_tridiag_reduce_two_stage_work(n, symeig_two_stage_band(n));
  }
  const int64_t back = jobz == 'V' ? qr_apply_q_work('L', n - 1, m, n - 1) : 0;
  return std::max({3 * n64 + reduction, 8 * n64, n64 + back});
}

int32_t symeig_selected_driver(char jobz, char range, int32_t n, double* a_data, int32_t lda,
                               double vl, double vu, int32_t il, int32_t iu, int32_t* m, double* w,
                               double* z_data, int32_t ldz, double* work, int32_t* iwork) {
  const bool vectors = jobz == kJobVectors;
  const bool largest = range == kRangeLargest;
  if (n < 1 || (largest && iu < 1)) {
    *m = 0;
    return kStatusOk;
  }
  DenseMatrix a{a_data, lda};
  DenseMatrix z{z_data, ldz};

  if (n == 1) {
    const double v = a(0, 0);
    if (range == kRangeValues && (vl >= v || v > vu)) {
      *m = 0;
      return kStatusOk;
    }
    *m = 1;
    w[0] = v;
    if (vectors) z(0, 0) = 1.0;
    return kStatusOk;
  }

  const int64_t n64 = n;
  double* const tau = work;
  double* const d = work + n64;
  double* const e = work + 2 * n64;
  double* const scratch = work + 3 * n64;
  int32_t* const iblock = iwork;
  int32_t* const isplit = iwork + n64;
  int32_t* const iscratch = iwork + 2 * n64;
  const int64_t bisect_iwork = std::max<int64_t>(2 * n64, 6);

  // Scaling into [rmin, rmax]; the upper bound keeps the squares of the
  // tridiagonal entries finite in the bisection.
  const double anrm = symeig_lower_max_abs(n, a);
  double sigma = 1.0;
  const bool scaled = symeig_scale_factor(anrm, kSelectedScaleMax, &sigma);
  if (scaled) {
    symeig_scale_lower(n, sigma, a);
    if (range != kRangeIndices && !largest) {
      vl *= sigma;
      vu *= sigma;
    }
  }

  if (symeig_uses_two_stage(jobz, n)) {
    symeig_tridiag_reduce_two_stage(n, a_data, lda, symeig_two_stage_band(n), d, e, scratch);
  } else {
    symeig_tridiag_reduce(n, a_data, lda, d, e, tau, scratch);
  }

  // Range 'L': the k smallest and then the k largest by index, unless k is
  // so large that all n are wanted.
  const int32_t k = iu;
  const bool two_calls = largest && k <= (n - 1) / 2;
  char brange = range;
  int32_t bil = il, biu = iu;
  if (largest) {
    brange = kRangeIndices;
    bil = 1;
    biu = two_calls ? k : n;
  }
  const char order = vectors ? kOrderByBlock : kOrderEntire;
  int32_t nsplit = 0;
  int32_t status = symeig_bisect_values(brange, order, n, vl, vu, bil, biu, d, e, m, &nsplit, w,
                                        iblock, isplit, scratch, iscratch);
  if (status != kStatusOk) return status;

  if (two_calls) {
    // The second call writes every eigenvalue of its bracket before it
    // drops the extra ones (up to n of them for a cluster at index n - k),
    // so it runs into scratch arrays of n entries; its k results follow
    // the first k.
    double* const w2 = work + 7 * n64;
    int32_t* const iblock2 = iscratch + bisect_iwork;
    int32_t m2 = 0, nsplit2 = 0;
    status = symeig_bisect_values(kRangeIndices, order, n, vl, vu, n - k + 1, n, d, e, &m2,
                                  &nsplit2, w2, iblock2, isplit, scratch, iscratch);
    if (status != kStatusOk) return status;
    for (int32_t i = 0; i < k; ++i) {
      w[k + i] = w2[i];
      iblock[k + i] = iblock2[i];
    }
    *m = k;

    bool done = false;
    if (nsplit == 1) {
      if (std::fabs(w[k]) > std::fabs(w[0])) {
        // The k largest are the answer.
        for (int32_t i = 0; i < k; ++i) {
          w[i] = w[k + i];
          iblock[i] = iblock[k + i];
        }
        done = true;
      } else if (std::fabs(w[k - 1]) > std::fabs(w[2 * k - 1])) {
        done = true;  // the k smallest, already in place
      }
    }
    if (!done) {
      if (!vectors) {
        merge_largest_magnitude(k, w, d);
      } else {
        mark_largest_magnitude(k, w, iblock, iscratch);
        if (nsplit > 1) group_by_block(k, w, iblock);
      }
    }
  }

  const int32_t count = *m;
  if (!vectors) {
    if (scaled) {
      // w := w/sigma
      blas::dscal(count, 1.0 / sigma, w, 1);
    }
    return kStatusOk;
  }

  int32_t failed = 0;
  symeig_inverse_iteration(n, d, e, count, w, iblock, isplit, z_data, ldz, scratch, iwork + 3 * n64,
                           iscratch, &failed);
  if (failed > 0) return kStatusNoConvergence;

  // Z(1:n-1, :) := Q*Z(1:n-1, :); Q fixes the first coordinate
  qr_apply_q(kLeft, kNoTrans, n - 1, count, n - 1, a.at(1, 0), lda, tau, z.at(1, 0), ldz, d);

  if (scaled) {
    // w := w/sigma
    blas::dscal(count, 1.0 / sigma, w, 1);
  }

  if (largest) {
    if (!(nsplit == 1 && count > 0 && w[0] >= 0.0)) sort_pairs(true, n, count, w, z);
  } else if (nsplit > 1) {
    sort_pairs(false, n, count, w, z);
  }
  return kStatusOk;
}

}  // namespace rs
