// First stage of the two-stage bidiagonal reduction: dense to band by
// blocked QR and LQ factorisations with their T factors.
#include "svd/svd_bidiag_reduce_two_stage.h"

#include <cstring>

#include "common/dense_view.h"
#include "kernels/block_reflector.h"
#include "kernels/lq_factor.h"
#include "kernels/qr_factor.h"
#include "kernels/row_block_reflector.h"
#include "svd/svd_tuning.h"

namespace rs {

namespace {

// Band columns of more than this many entries are copied by memcpy.
constexpr int32_t kBandCopyMemFrom = 16;

// dst[0..count-1] := src[0..count-1].
inline void copy_entries(int32_t count, const double* src, double* dst) {
  if (count <= 0) return;
  if (count > kBandCopyMemFrom) {
    std::memcpy(dst, src, static_cast<size_t>(count) * sizeof(double));
    return;
  }
  for (int32_t i = 0; i < count; ++i) dst[i] = src[i];
}

}  // namespace

int32_t svd_two_stage_band_width(int32_t x) {
  for (const SvdBandWidthStep& step : kSvdBandWidthTable) {
    if (x <= step.up_to) return step.nb;
  }
  return kSvdBandWidthTable[sizeof(kSvdBandWidthTable) / sizeof(kSvdBandWidthTable[0]) - 1].nb;
}

int64_t svd_bidiag_reduce_two_stage_work(int32_t m, int32_t n, int32_t nb) {
  const int64_t k = m < n ? m : n;
  const int64_t mx = m > n ? m : n;
  const int64_t b = nb;
  const int64_t scratch = b * mx > 2 * k ? b * mx : 2 * k;
  return k * (b + 1) + b * b + scratch;
}

void svd_bidiag_reduce_two_stage(int32_t m, int32_t n, double* a_data, int32_t lda, int32_t nb,
                                 double* d, double* e, double* work) {
  const int32_t k = m < n ? m : n;
  if (k < 1) return;
  const DenseMatrix a{a_data, lda};
  const int32_t ldab = nb + 1;
  const DenseMatrix ab{work, ldab};
  double* const t = work + static_cast<int64_t>(k) * ldab;
  double* const w = t + static_cast<int64_t>(nb) * nb;

  if (m >= n) {
    for (int32_t c = 0; c < n; c += nb) {
      const int32_t v = nb < n - c ? nb : n - c;
      // QR of the column panel A(c:m-1, c:c+v-1), its T (v by v) in t.
      qr_factor_with_t(m - c, v, v, a.at(c, c), lda, t, w);
      // Band columns c..c+v-1: rows max(0, j - nb)..j (the previous strip's
      // L above row c, R from row c on), A(r, j) at AB(nb + r - j, j).
      for (int32_t j = c; j < c + v; ++j) {
        const int32_t r0 = j - nb > 0 ? j - nb : 0;
        copy_entries(j - r0 + 1, a.at(r0, j), ab.at(nb + r0 - j, j));
      }
      const int32_t nr = n - c - nb;
      if (nr <= 0) continue;
      const int32_t b = nb < nr ? nb : nr;
      // A(c:m-1, c+nb:n-1) := Q' * A(c:m-1, c+nb:n-1)
      block_reflector_apply_colwise('L', 'T', m - c, nr, nb, a.at(c, c), lda, t, nb,
                                    a.at(c, c + nb), lda, w);
      // LQ of the row strip A(c:c+nb-1, c+nb:n-1), its T (b by b) in t.
      lq_factor_with_t(nb, nr, b, a.at(c, c + nb), lda, t, w);
      // A(c+nb:m-1, c+nb:n-1) := A(c+nb:m-1, c+nb:n-1) * Q_strip'
      block_reflector_apply_rowwise('R', 'N', m - c - nb, nr, b, a.at(c, c + nb), lda, t, b,
                                    a.at(c + nb, c + nb), lda, w);
    }
    svd_band_to_bidiag(n, 0, nb, work, d, e, w);
    return;
  }

  for (int32_t r = 0; r < m; r += nb) {
    const int32_t v = nb < m - r ? nb : m - r;
    // LQ of the row panel A(r:r+v-1, r:n-1), its T (v by v) in t.
    lq_factor_with_t(v, n - r, v, a.at(r, r), lda, t, w);
    const int32_t mr = m - r - nb;
    if (mr > 0) {
      const int32_t b = nb < mr ? nb : mr;
      // A(r+nb:m-1, r:n-1) := A(r+nb:m-1, r:n-1) * Q_panel'
      block_reflector_apply_rowwise('R', 'N', mr, n - r, nb, a.at(r, r), lda, t, nb,
                                    a.at(r + nb, r), lda, w);
      // QR of the column strip A(r+nb:m-1, r:r+nb-1), its T (b by b) in t.
      qr_factor_with_t(mr, nb, b, a.at(r + nb, r), lda, t, w);
      // A(r+nb:m-1, r+nb:n-1) := Q_strip' * A(r+nb:m-1, r+nb:n-1)
      block_reflector_apply_colwise('L', 'T', mr, n - r - nb, b, a.at(r + nb, r), lda, t, b,
                                    a.at(r + nb, r + nb), lda, w);
    }
    // Band columns r..min(r + nb, m) - 1: rows i..min(m - 1, i + nb) (L of
    // the panel, below it R of the strip), A(q, i) at AB(q - i, i).
    const int32_t end = r + nb < m ? r + nb : m;
    for (int32_t i = r; i < end; ++i) {
      const int32_t q1 = i + nb < m - 1 ? i + nb : m - 1;
      copy_entries(q1 - i + 1, a.at(i, i), ab.at(0, i));
    }
  }
  svd_band_to_bidiag(m, nb, 0, work, d, e, w);
}

}  // namespace rs
