// Column-wise block reflectors H = H(0)*H(1)*...*H(k-1) = I - V*T*V' of
// forward-ordered reflectors stored by columns (v_i(i) = 1 implied, zeros
// above it; what V holds on and above its diagonal never enters a result),
// and the general T factor for either direction and storage.  No routine
// allocates or returns a status.
#pragma once

#include <cstdint>

namespace rs {

// Split of a recursive block of k > kHouseholderSmallBlock columns, rows or
// reflectors (QR and LQ panels, both T factors): the left (top) part
// takes k1 = 4*floor((floor(k/4) + 1)/2) (the multiple of four nearest to
// k/2, the upper one on a tie), formed as trunc(k*0.25 + 1.0) / 2 * 4.
inline int32_t householder_split(int32_t k) {
  return static_cast<int32_t>(static_cast<double>(k) * 0.25 + 1.0) / 2 * 4;
}

// block_reflector_tfactor_colwise: the k by k upper triangular T of k
// column-stored forward reflectors, by recursive splitting (k1 =
// 4*floor((floor(k/4)+1)/2)); blocks of at most four go to the unrolled
// form.  Writes T's upper triangle with the diagonal only.
//   m, k:  V is m by k, 1 <= k <= m, leading dimension ldv
//   tau:   k scalars
//   T:     k by k, leading dimension ldt >= k
// No workspace.  Flops: about m*k*k.
void block_reflector_tfactor_colwise(int32_t m, int32_t k, const double* v, int32_t ldv,
                                     const double* tau, double* t, int32_t ldt);

// block_reflector_tfactor_colwise_small: the same T for 1 <= k <= 4, k <= m,
// by unrolled code (exact tests of tau(i) != 0, a NaN counting as non-zero).
void block_reflector_tfactor_colwise_small(int32_t m, int32_t k, const double* v, int32_t ldv,
                                           const double* tau, double* t, int32_t ldt);

// The off-diagonal block T12 = T(0..k1-1, k1..k-1) of the T factor of k
// column-stored reflectors (V m by k), built in place from the finished
// T11 = T(0..k1-1, 0..k1-1) and T22 = T(k1..k-1, k1..k-1):
// T12 := -T11 * (V(:, 0:k1-1)' * V(:, k1:k-1)) * T22.
// Shared by the recursive T factor and the recursive QR panel.
void block_reflector_tfactor_join(int32_t m, int32_t k, int32_t k1, const double* v, int32_t ldv,
                                  double* t, int32_t ldt);

// T(i, i+1) of neighbouring reflectors i and i+1, for either storage:
// -tau_a*tau_b*(v_i . v_{i+1}).  va points at v_i(i) and vb at reflector
// i+1 in the same position (neither is read: v_i(i) = 1, v_{i+1}(i) = 0);
// successive entries of a reflector lie inc apart (1 for columns, the
// leading dimension for rows) and len is the order of v_i from position i
// on, len >= 2.  The product is v_i(i+1) (as v_{i+1}(i+1) = 1) plus the
// tail over positions i+2..i+len-1 by DDOT.  No test on tau.
double block_reflector_tfactor_neighbours(int32_t len, const double* va, const double* vb,
                                          int32_t inc, double tau_a, double tau_b);

// T(0..1, 2) of a three-reflector column-stored T factor from the finished
// T(0..1, 0..1) and T(2, 2): the closing formulas of the k = 3 unrolled
// form (no test on tau(2)).  V is m by 3, m >= 3.
void block_reflector_tfactor_small_close3(int32_t m, const double* v, int32_t ldv, double* t,
                                          int32_t ldt);

// T(0..1, 2..3) of a four-reflector T factor from the finished T(0..1,
// 0..1), T(2, 2), T(3, 3) and T(2, 3): the closing formulas of the k = 4
// unrolled form (no test on tau(2)).  V is m by 4, m >= 4.
void block_reflector_tfactor_small_close4(int32_t m, const double* v, int32_t ldv, double* t,
                                          int32_t ldt);

// block_reflector_tfactor: the T factor of k reflectors of order n, column
// by column with trailing-zero trimming.
//   direct: 'F' forward (T upper triangular), any other letter backward (T
//          lower triangular)
//   storev: 'C' columns (V is n by k), any other letter rows (V is k by n)
//   1 <= k <= n
// No workspace.  Flops: about n*k*k.
void block_reflector_tfactor(char direct, char storev, int32_t n, int32_t k, const double* v,
                             int32_t ldv, const double* tau, double* t, int32_t ldt);

// block_reflector_apply_colwise: C := H*C (side 'L', trans 'N'), H'*C
// (side 'L', trans 'T'), C*H or C*H' (any other side) for H = I - V*T*V'.
//   side, trans: characters; trans 'T' selects H', any other letter H
//   m, n:  C is m by n, leading dimension ldc
//   k:     reflectors, k >= 1; V is m by k (left) or n by k (right)
//   T:     k by k upper triangular, leading dimension ldt
//   work:  k*n doubles (left) or m*k (right), contents ignored
// Zero trailing rows of V and zero trailing columns (left) or rows (right)
// of C are trimmed; an all-zero target returns with C and work untouched.
// Flops: about 4*lastv*lastc*k.
void block_reflector_apply_colwise(char side, char trans, int32_t m, int32_t n, int32_t k,
                                   const double* v, int32_t ldv, const double* t, int32_t ldt,
                                   double* c, int32_t ldc, double* work);

// block_reflector_apply_left_small: C := H'*C = (I - V*T'*V')*C for
// 1 <= k <= 4 reflectors, k <= m, with unrolled products and no trimming.
// V's top k by k block is set to the unit lower triangle during the call
// and restored bit for bit.  work: k*n doubles.  Flops: about 4*m*n*k.
void block_reflector_apply_left_small(int32_t m, int32_t n, int32_t k, double* v, int32_t ldv,
                                      const double* t, int32_t ldt, double* c, int32_t ldc,
                                      double* work);

}  // namespace rs
