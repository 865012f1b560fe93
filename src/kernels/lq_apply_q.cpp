#include "kernels/lq_apply_q.h"

#include <algorithm>

#include "common/dense_view.h"
#include "common/letters.h"
#include "kernels/kernels_tuning.h"
#include "kernels/reflectors.h"
#include "kernels/row_block_reflector.h"

namespace rs {

int32_t lq_apply_q_block_size(int32_t k) {
  return k <= kLqApplySmallUpTo ? kLqApplyBlockSmall : kLqApplyBlockLarge;
}

int64_t lq_apply_q_work(char side, int32_t m, int32_t n, int32_t k) {
  const int64_t nb = lq_apply_q_block_size(k);
  const int64_t nw = side == kLeft ? n : m;
  return k < nb ? nw : nw * nb + nb * nb;
}

void lq_apply_q(char side, char trans, int32_t m, int32_t n, int32_t k, double* a, int32_t lda,
                const double* tau, double* c, int32_t ldc, double* work) {
  const bool left = side == kLeft;
  // One reading of trans for both the order and the block transposition,
  // so that a letter other than kNoTrans or kTrans means Q' on every path.
  const bool notrans = trans == kNoTrans;
  const int32_t nq = left ? m : n;
  const int32_t nw = left ? n : m;
  const int32_t nb = lq_apply_q_block_size(k);
  // Q = H(k-1) ... H(0): Q C and C Q' take H(0) first.
  const bool forward = left == notrans;

  // Target of reflector (block) i: C(i:m-1, :) for 'L', C(:, i:n-1) otherwise.
  auto target = [&](int32_t i) { return left ? c + i : c + cm_offset(0, i, ldc); };

  if (k < nb) {
    const char* side_text = left ? kLeftText : kRightText;
    for (int32_t s = 0; s < k; ++s) {
      const int32_t i = forward ? s : k - 1 - s;
      double* aii = a + cm_offset(i, i, lda);
      const double keep = *aii;
      *aii = 1.0;
      // H(i) is symmetric: trans only decides the order.
      reflector_apply(side_text, left ? m - i : m, left ? n : n - i, aii, lda, tau[i], target(i),
                      ldc, work);
      *aii = keep;
    }
    return;
  }

  // Q = B_last' ... B_0' with B = H(i) ... H(i+ib-1) = I - V' T V, so Q C
  // and C Q apply the blocks transposed, Q' C and C Q' as they are.
  const char transt = notrans ? kTrans : kNoTrans;
  double* t = work + static_cast<int64_t>(nw) * nb;
  const int32_t last = nb * ((k - 1) / nb);
  for (int32_t s = 0; s <= last; s += nb) {
    const int32_t i = forward ? s : last - s;
    const int32_t ib = std::min(nb, k - i);
    const double* v = a + cm_offset(i, i, lda);
    block_reflector_tfactor_rowwise(nq - i, ib, v, lda, tau + i, t, ib);
    block_reflector_apply_rowwise(left ? kLeft : kRight, transt, left ? m - i : m, left ? n : n - i,
                                  ib, v, lda, t, ib, target(i), ldc, work);
  }
}

}  // namespace rs
