// Householder reduction of a general matrix to bidiagonal form.
#pragma once

#include <cstdint>

namespace rs {

// Panel width of svd_bidiag_reduce for k = min(m, n): kBidiagReduceBlockSmall
// below kBidiagReduceLargeFrom, kBidiagReduceBlockLarge from there on.
int32_t svd_bidiag_reduce_block_size(int32_t k);

// Doubles of workspace svd_bidiag_reduce needs for an m by n matrix,
// k = min(m, n) and nb = svd_bidiag_reduce_block_size(k): (m + n) * nb when
// a panel is taken (k > nb), max(m, n) otherwise; 0 for k < 1.
int64_t svd_bidiag_reduce_work(int32_t m, int32_t n);

// svd_bidiag_reduce: B = Q' A P, upper bidiagonal for m >= n and lower
// bidiagonal for m < n, by reflectors applied alternately from the left and
// from the right; panels of nb columns (nb from svd_bidiag_reduce_block_size)
// while the panel start l satisfies l < k - nb, each panel's rows and
// columns by matrix-vector products into the panel matrices X and Y, the
// trailing matrix by two matrix products; the rest one column at a time.
//   m, n, A, lda: the m by n column-major matrix; on return the diagonal
//          and the first super- (m >= n) or subdiagonal (m < n) hold B, the
//          reflectors of Q lie below it in the columns and those of P right
//          of it in the rows (the layout bidiag_apply_qp reads):
//          m >= n: Q = H(0)...H(n-1), v_i(i) = 1, v_i(i+1..m-1) in
//          A(i+1.., i); P = G(0)...G(n-2), u_i(i+1) = 1, u_i(i+2..n-1) in
//          A(i, i+2..).  m < n: Q = H(0)...H(m-2), v_i(i+1) = 1,
//          v_i(i+2..) in A(i+2.., i); P = G(0)...G(m-1), u_i(i) = 1,
//          u_i(i+1..) in A(i, i+1..).
//   d:     k doubles, the diagonal of B.
//   e:     k - 1 doubles, its off-diagonal.
//   tauq, taup: k doubles each; taup[n-1] = 0 for m >= n, tauq[m-1] = 0
//          for m < n.
//   work:  svd_bidiag_reduce_work(m, n) doubles ((m + n) * nb always
//          suffices).
// No status.  Flops: 4 m n^2 - 4/3 n^3 (m >= n).
void svd_bidiag_reduce(int32_t m, int32_t n, double* a, int32_t lda, double* d, double* e,
                       double* tauq, double* taup, double* work);

}  // namespace rs
