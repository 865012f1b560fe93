// Product with the QR factor's Q, one reflector at a time below one block,
// by block reflectors from one block on.
#include "kernels/qr_apply_q.h"

#include "common/dense_view.h"
#include "common/letters.h"
#include "kernels/block_reflector.h"
#include "kernels/kernels_tuning.h"
#include "kernels/reflectors.h"

namespace rs {

int32_t qr_apply_q_block_size(int32_t k) {
  return k >= kQrApplyLargeFrom ? kQrApplyBlockLarge : kQrApplyBlockSmall;
}

int64_t qr_apply_q_work(char side, int32_t m, int32_t n, int32_t k) {
  const int64_t nb = qr_apply_q_block_size(k);
  const int64_t nw = side == kLeft ? n : m;
  return k < nb ? nw : nb * (nw + nb);
}

void qr_apply_q(char side, char trans, int32_t m, int32_t n, int32_t k, double* a, int32_t lda,
                const double* tau, double* c, int32_t ldc, double* work) {
  // The letters are normalised once, so that every later test and every
  // callee sees 'L'/'R' and 'N'/'T'.
  const bool left = side == kLeft;
  const char sd = left ? kLeft : kRight;
  const char tr = trans == kNoTrans ? kNoTrans : kTrans;
  if (m <= 0 || n <= 0 || k <= 0) return;
  const int32_t nq = left ? m : n;
  if (k > nq || lda < nq) return;

  const int32_t nb = qr_apply_q_block_size(k);
  const bool forward = (left && tr == kTrans) || (!left && tr == kNoTrans);

  if (k < nb) {
    const char side_text[2] = {sd, '\0'};
    for (int32_t step = 0; step < k; ++step) {
      const int32_t i = forward ? step : k - 1 - step;
      double* aii = a + cm_offset(i, i, lda);
      const double keep = *aii;
      *aii = 1.0;
      if (left) {
        // C(i:m-1, :) := H(i) * C(i:m-1, :)
        reflector_apply(side_text, m - i, n, aii, 1, tau[i], c + cm_offset(i, 0, ldc), ldc, work);
      } else {
        // C(:, i:n-1) := C(:, i:n-1) * H(i)
        reflector_apply(side_text, m, n - i, aii, 1, tau[i], c + cm_offset(0, i, ldc), ldc, work);
      }
      *aii = keep;
    }
    return;
  }

  // T behind the block application's work area, leading dimension ib.
  double* t = work + (left ? static_cast<int64_t>(nb) * n : static_cast<int64_t>(m) * nb);
  const int32_t last = nb * ((k - 1) / nb);
  for (int32_t i = forward ? 0 : last; forward ? i < k : i >= 0; i += forward ? nb : -nb) {
    const int32_t ib = nb < k - i ? nb : k - i;
    const double* aii = a + cm_offset(i, i, lda);
    block_reflector_tfactor_colwise(nq - i, ib, aii, lda, tau + i, t, ib);
    if (left) {
      // C(i:m-1, :) := H * C(i:m-1, :) or H' * C(i:m-1, :)
      block_reflector_apply_colwise(sd, tr, m - i, n, ib, aii, lda, t, ib, c + cm_offset(i, 0, ldc),
                                    ldc, work);
    } else {
      // C(:, i:n-1) := C(:, i:n-1) * H or C(:, i:n-1) * H'
      block_reflector_apply_colwise(sd, tr, m, n - i, ib, aii, lda, t, ib, c + cm_offset(0, i, ldc),
                                    ldc, work);
    }
  }
}

}  // namespace rs
