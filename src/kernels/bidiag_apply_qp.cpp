/*
 * Applies Q or P of a bidiagonal reduction by handing the call to the QR or LQ routine, which does
 * all the arithmetic. The factor's letter and the comparison of nq with k decide whether the whole
 * target or one short of its first row or column is passed on. The workspace query repeats these
 * tests, so the two functions must change together.
 */
#include "kernels/bidiag_apply_qp.h"

#include "common/dense_view.h"
#include "common/letters.h"
#include "kernels/lq_apply_q.h"
#include "kernels/qr_apply_q.h"

namespace rs {

int64_t bidiag_apply_qp_work(char vect, char side, int32_t m, int32_t n, int32_t k) {
  const bool left = side == kLeft;
  const char s = left ? kLeft : kRight;
  const int32_t nq = left ? m : n;
  const int32_t mi = left ? m - 1 : m;
  const int32_t ni = left ? n : n - 1;
  if (vect == kFactorQ) {
    if (nq >= k) return qr_apply_q_work(s, m, n, k);
    return nq > 1 ? qr_apply_q_work(s, mi, ni, nq - 1) : 0;
  }
  if (k < nq) return lq_apply_q_work(s, m, n, k);
  return nq > 1 ? lq_apply_q_work(s, mi, ni, nq - 1) : 0;
}

void bidiag_apply_qp(char vect, char side, char trans, int32_t m, int32_t n, int32_t k, double* a,
                     int32_t lda, const double* tau, double* c, int32_t ldc, double* work) {
  // The letters are read once here and handed on as kLeft/kRight and
  // kNoTrans/kTrans.
  const bool left = side == kLeft;
  const char s = left ? kLeft : kRight;
  const bool notrans = trans == kNoTrans;
  const int32_t nq = left ? m : n;
  // Shifted target: C without its first row ('L') or column.
  const int32_t mi = left ? m - 1 : m;
  const int32_t ni = left ? n : n - 1;
  double* shifted = left ? c + 1 : c + cm_offset(0, 1, ldc);

  if (vect == kFactorQ) {
    const char t = notrans ? kNoTrans : kTrans;
    if (nq >= k) {
      qr_apply_q(s, t, m, n, k, a, lda, tau, c, ldc, work);
    } else if (nq > 1) {
      // Starting one below the diagonal, these reflectors leave index 0 alone: from the left with
      // m = 4, k = 6, three of them act on rows 1 to 3 of C.
      qr_apply_q(s, t, mi, ni, nq - 1, a + 1, lda, tau, shifted, ldc, work);
    }
    return;
  }
  const char transt = notrans ? kTrans : kNoTrans;
  // Strict, unlike Q's test: at nq = k = 4 Q takes four reflectors, P only three, starting right
  // of the diagonal.
  if (k < nq) {
    lq_apply_q(s, transt, m, n, k, a, lda, tau, c, ldc, work);
  } else if (nq > 1) {
    lq_apply_q(s, transt, mi, ni, nq - 1, a + cm_offset(0, 1, lda), lda, tau, shifted, ldc, work);
  }
}

}  // namespace rs
