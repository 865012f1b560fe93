// Explicit orthogonal factor of a QR factorisation.
#pragma once

#include <cstdint>

namespace rs {

// Block size nb and crossover nx of qr_generate_q for k reflectors:
// (kQrGenerateBlockSmall, kQrGenerateCrossSmall) below kQrGenerateMidFrom;
// (kQrGenerateBlockLarge, kQrGenerateCrossSmall) at it;
// (kQrGenerateBlockLarge, kQrGenerateCrossMid) below kQrGenerateLargeFrom;
// (kQrGenerateBlockLarge, kQrGenerateCrossLarge) from it on.  The blocked
// path runs when k > nx.
void qr_generate_q_blocking(int32_t k, int32_t* nb, int32_t* nx);

// Doubles of workspace qr_generate_q needs for n columns and k reflectors:
// n - 1 (0 for n < 2) when k <= nx (unblocked), nb*n otherwise, with nb
// and nx from qr_generate_q_blocking.
int64_t qr_generate_q_work(int32_t n, int32_t k);

// qr_generate_q: overwrites A with the first n columns of
// Q = H(0)*H(1)*...*H(k-1), the reflectors stored below the diagonal of
// A's first k columns as qr_factor leaves them.
//   m, n, k: m >= n >= k >= 0; A is m by n, leading dimension lda >= m.
//   tau:   k scalars, read.
//   work:  qr_generate_q_work(n, k) doubles (the blocked path uses
//          ib*(n - i) of them at block start i: T, ib*ib, then the block
//          application's ib*(n - i - ib)).
// Returns at once, touching nothing, when n < 1.  No status.
// Flops: 4*m*n*k - 2*(m + n)*k^2 + 4/3*k^3.
void qr_generate_q(int32_t m, int32_t n, int32_t k, double* a, int32_t lda, const double* tau,
                   double* work);

}  // namespace rs
