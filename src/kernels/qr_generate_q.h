// Explicit orthogonal factor of a QR factorisation.
#pragma once

#include <cstdint>

namespace rs {

// Block size nb and crossover nx of qr_generate_q for k reflectors:
// k < 1000: (16, 16); k = 1000: (32, 16); 1001..2048: (32, 32);
// k >= 2049: (32, 64).  The blocked path runs when k > nx.
void qr_generate_q_blocking(int32_t k, int32_t* nb, int32_t* nx);

// qr_generate_q: overwrites A with the first n columns of
// Q = H(0)*H(1)*...*H(k-1), the reflectors stored below the diagonal of
// A's first k columns as qr_factor leaves them.
//   m >= n >= k >= 0; A is m by n, leading dimension lda >= m
//   tau    k scalars, read
//   work   n - 1 doubles when k <= nx (unblocked); otherwise ib*(n - i) for
//          every block start i (T, ib*ib, then the block application's
//          ib*(n - i - ib)); nb*n doubles always suffice (at most 32*n)
// Returns at once, touching nothing, when n < 1.  No status.
// Flops: 4*m*n*k - 2*(m + n)*k^2 + 4/3*k^3.
void qr_generate_q(int32_t m, int32_t n, int32_t k, double* a, int32_t lda, const double* tau,
                   double* work);

}  // namespace rs
