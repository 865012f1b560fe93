#include "kernels/lq_generate_q.h"

#include <algorithm>

#include "common/blas.h"
#include "common/dense_view.h"
#include "common/letters.h"
#include "kernels/dense_helpers.h"
#include "kernels/kernels_tuning.h"
#include "kernels/reflectors.h"
#include "kernels/row_block_reflector.h"

namespace rs {

namespace {

// The one-reflector step on a p by q block B (q >= p >= r) whose first r
// rows hold reflectors: B := rows 0..p-1 of H(r-1) ... H(0) of order q,
// built from the bottom up.  work: p - 1 doubles.
void generate_rows_unblocked(int32_t p, int32_t q, int32_t r, double* b, int32_t ldb,
                             const double* tau, double* work) {
  const DenseMatrix B{b, ldb};
  if (r < p) {
    // Rows r..p-1 start as rows of the identity.
    for (int32_t j = 0; j < q; ++j) {
      for (int32_t i = r; i < p; ++i) B(i, j) = 0.0;
      if (j >= r && j < p) B(j, j) = 1.0;
    }
  }
  for (int32_t i = r - 1; i >= 0; --i) {
    if (i < q - 1) {
      if (i < p - 1) {
        // B(i+1:p-1, i:q-1) := B(i+1:p-1, i:q-1) * H(i), v = B(i, i:q-1)
        B(i, i) = 1.0;
        reflector_apply(kRightText, p - i - 1, q - i, &B(i, i), ldb, tau[i], &B(i + 1, i), ldb,
                        work);
      }
      // B(i, i+1:q-1) := -tau(i) * B(i, i+1:q-1)
      blas::dscal(q - i - 1, -tau[i], &B(i, i + 1), ldb);
    }
    B(i, i) = 1.0 - tau[i];
    for (int32_t j = 0; j < i; ++j) B(i, j) = 0.0;
  }
}

}  // namespace

int32_t lq_generate_q_block_size(int32_t k) {
  if (k <= kLqGenerateSmallUpTo) return kLqGenerateBlockSmall;
  return k <= kLqGenerateMediumUpTo ? kLqGenerateBlockMedium : kLqGenerateBlockLarge;
}

int64_t lq_generate_q_work(int32_t m, int32_t k) {
  const int32_t nb = lq_generate_q_block_size(k);
  if (k <= nb) return m > 1 ? m - 1 : 0;
  return static_cast<int64_t>(nb) * m;
}

void lq_generate_q(int32_t m, int32_t n, int32_t k, double* a, int32_t lda, const double* tau,
                   double* work) {
  const DenseMatrix A{a, lda};
  const int32_t nb = lq_generate_q_block_size(k);
  int32_t ki = 0, kk = 0;
  if (k > nb) {
    // Blocks cover reflectors 0..kk-1; the one-reflector step takes the rest.
    ki = nb * ((k - nb - 1) / nb);
    kk = std::min(k, ki + nb);
    if (kk < m) matrix_set_zero(m - kk, kk, A.at(kk, 0), lda);
  } else if (m < 1) {
    return;
  }

  if (kk < m) generate_rows_unblocked(m - kk, n - kk, k - kk, A.at(kk, kk), lda, tau + kk, work);

  if (kk == 0) return;
  for (int32_t i = ki; i >= 0; i -= nb) {
    const int32_t ib = std::min(nb, k - i);
    double* v = A.at(i, i);
    if (i + ib < m) {
      // T at the start of work (leading dimension ib), the block
      // reflector's area behind it.
      block_reflector_tfactor_rowwise(n - i, ib, v, lda, tau + i, work, ib);
      // A(i+ib:m-1, i:n-1) := A(i+ib:m-1, i:n-1) * H', H = I - V' T V
      block_reflector_apply_rowwise(kRight, kTrans, m - i - ib, n - i, ib, v, lda, work, ib,
                                    A.at(i + ib, i), lda, work + static_cast<int64_t>(ib) * ib);
    }
    generate_rows_unblocked(ib, n - i, ib, v, lda, tau + i, work);
    matrix_set_zero(ib, i, A.at(i, 0), lda);
  }
}

}  // namespace rs
