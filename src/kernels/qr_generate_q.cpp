// Q generation: backward accumulation, blocked through block reflectors,
// with the column-by-column step for the trailing block and inside blocks.
#include "kernels/qr_generate_q.h"

#include "common/blas.h"
#include "common/dense_view.h"
#include "common/letters.h"
#include "kernels/block_reflector.h"
#include "kernels/dense_helpers.h"
#include "kernels/kernels_tuning.h"
#include "kernels/reflectors.h"

namespace rs {

namespace {

// Unblocked step on a p by q block B (leading dimension ldb) with r
// reflectors, p >= q >= r: B := the first q columns of H(0)*...*H(r-1).
// work: q - 1 doubles.
void generate_unblocked(int32_t p, int32_t q, int32_t r, double* b, int32_t ldb, const double* tau,
                        double* work) {
  for (int32_t j = r; j < q; ++j) {
    double* bj = b + cm_offset(0, j, ldb);
    for (int32_t i = 0; i < p; ++i) bj[i] = 0.0;
    bj[j] = 1.0;
  }
  for (int32_t i = r - 1; i >= 0; --i) {
    double* bii = b + cm_offset(i, i, ldb);
    if (i < q - 1) {
      *bii = 1.0;
      // B(i:p-1, i+1:q-1) := H(i) * B(i:p-1, i+1:q-1)
      reflector_apply(kLeftText, p - i, q - 1 - i, bii, 1, tau[i], b + cm_offset(i, i + 1, ldb),
                      ldb, work);
    }
    if (i < p - 1) {
      // B(i+1:p-1, i) := -tau(i) * B(i+1:p-1, i)
      blas::dscal(p - 1 - i, -tau[i], bii + 1, 1);
    }
    double* bi = b + cm_offset(0, i, ldb);
    for (int32_t j = 0; j < i; ++j) bi[j] = 0.0;
    *bii = 1.0 - tau[i];
  }
}

}  // namespace

void qr_generate_q_blocking(int32_t k, int32_t* nb, int32_t* nx) {
  if (k < kQrGenerateMidFrom) {
    *nb = kQrGenerateBlockSmall;
    *nx = kQrGenerateCrossSmall;
  } else if (k == kQrGenerateMidFrom) {
    *nb = kQrGenerateBlockLarge;
    *nx = kQrGenerateCrossSmall;
  } else if (k < kQrGenerateLargeFrom) {
    *nb = kQrGenerateBlockLarge;
    *nx = kQrGenerateCrossMid;
  } else {
    *nb = kQrGenerateBlockLarge;
    *nx = kQrGenerateCrossLarge;
  }
}

int64_t qr_generate_q_work(int32_t n, int32_t k) {
  int32_t nb = 0, nx = 0;
  qr_generate_q_blocking(k, &nb, &nx);
  if (k <= nx) return n > 1 ? n - 1 : 0;
  return static_cast<int64_t>(nb) * n;
}

void qr_generate_q(int32_t m, int32_t n, int32_t k, double* a, int32_t lda, const double* tau,
                   double* work) {
  if (n < 1) return;
  int32_t nb = 0, nx = 0;
  qr_generate_q_blocking(k, &nb, &nx);

  int32_t ki = 0, kk = 0;
  if (k > nx) {
    ki = nb * ((k - nx - 1) / nb);   // start of the last full block
    kk = k < ki + nb ? k : ki + nb;  // columns handled by blocks
    // A(0:kk-1, kk:n-1) := 0
    if (kk < n) matrix_set_zero(kk, n - kk, a + cm_offset(0, kk, lda), lda);
  }

  if (kk < n) {
    generate_unblocked(m - kk, n - kk, k - kk, a + cm_offset(kk, kk, lda), lda, tau + kk, work);
  }

  if (kk > 0) {
    for (int32_t i = ki; i >= 0; i -= nb) {
      const int32_t ib = nb < k - i ? nb : k - i;
      double* aii = a + cm_offset(i, i, lda);
      if (i + ib < n) {
        // T of H(i)..H(i+ib-1) at the start of work, leading dimension ib.
        block_reflector_tfactor_colwise(m - i, ib, aii, lda, tau + i, work, ib);
        // A(i:m-1, i+ib:n-1) := H * A(i:m-1, i+ib:n-1)
        block_reflector_apply_colwise(kLeft, kNoTrans, m - i, n - i - ib, ib, aii, lda, work, ib,
                                      a + cm_offset(i, i + ib, lda), lda,
                                      work + static_cast<int64_t>(ib) * ib);
      }
      generate_unblocked(m - i, ib, ib, aii, lda, tau + i, work);
      // A(0:i-1, i:i+ib-1) := 0
      matrix_set_zero(i, ib, a + cm_offset(0, i, lda), lda);
    }
  }
}

}  // namespace rs
