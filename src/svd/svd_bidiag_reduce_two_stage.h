// Two-stage reduction to bidiagonal form for singular values alone: dense
// to band by blocked QR and LQ factorisations, band to bidiagonal by plane
// rotations.  No orthogonal factor is kept.
#pragma once

#include <cstdint>

namespace rs {

// Band width of the two-stage reduction for size x (kSvdBandWidthTable).
int32_t svd_two_stage_band_width(int32_t x);

// Doubles of workspace svd_bidiag_reduce_two_stage needs for an m by n
// matrix with band width nb: k (nb + 1) + nb^2 + max(nb max(m, n), 2k)
// with k = min(m, n).
int64_t svd_bidiag_reduce_two_stage_work(int32_t m, int32_t n, int32_t nb);

// svd_bidiag_reduce_two_stage: the singular values of A are those of the
// upper bidiagonal (d, e).  First stage: column panels of nb columns (m >=
// n) are factored by QR, their Q' applied to the columns right of them, the
// row strip right of each panel factored by LQ and its orthogonal factor
// applied to the rows below (row panels and the mirror steps for m < n),
// the band copied into band storage; second stage: svd_band_to_bidiag.
//   m, n, A, lda: the m by n column-major matrix; overwritten
//   nb:    band width, 1 <= nb < min(m, n)
//   d, e:  out: min(m, n) and min(m, n) - 1 doubles (upper bidiagonal, also for
//          m < n; the signs of d are those of the rotations)
//   work:  svd_bidiag_reduce_two_stage_work(m, n, nb) doubles: the band
//          (k (nb + 1), leading dimension nb + 1), the block reflector's T
//          (nb^2), then the kernels' scratch and the rotations
// No status.  Flops: about 4 m n^2 - 4/3 n^3 (m >= n) in the first stage
// (level 3), O(k^2 nb) in the second.
void svd_bidiag_reduce_two_stage(int32_t m, int32_t n, double* a, int32_t lda, int32_t nb,
                                 double* d, double* e, double* work);

// svd_band_to_bidiag: reduces the n by n band matrix with kl sub- and ku
// superdiagonals to upper bidiagonal form by plane rotations from both
// sides, without accumulating them (bulges chased down the band; a lower
// band, ku = 0, is first reduced to lower bidiagonal form and then turned
// upper by rotations from the left).
//   n:     order, >= 1
//   kl, ku: band widths, both at most n - 1 (not clamped)
//   AB:    band storage, leading dimension kl + ku + 1: A(r, j) at
//          AB(ku + r - j, j); overwritten
//   d, e:  out: n and n - 1 doubles
//   work:  2n doubles (the sines of the pending rotations, then their cosines)
// No status.  Flops: about 6 n^2 (kl + ku) for kl + ku > 1.
void svd_band_to_bidiag(int32_t n, int32_t kl, int32_t ku, double* ab, double* d, double* e,
                        double* work);

}  // namespace rs
