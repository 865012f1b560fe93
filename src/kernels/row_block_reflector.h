// Block reflectors of row-stored Householder vectors (the LQ storage).
//
// A block V of k reflectors of order nv lives in k rows of a column-major
// array: reflector i in row i, v_i(j) = 0 for j < i and v_i(i) = 1 (neither
// is read), v_i(j) = V(i, j) for j > i.  With H(i) = I - tau(i) v_i v_i',
// H = H(0) H(1) ... H(k-1) = I - V' T V, T k by k upper triangular.
#pragma once

#include <cstdint>

namespace rs {

// T factor of k row-stored reflectors of order nv (nv >= k >= 1), built by
// recursive halving: T11 and T22 of the two halves, then
// T12 = -T11 (V1 V2') T22 in place.  Writes only the upper triangle of T
// (leading dimension ldt >= k); V and tau are read only.  No workspace, no
// status.  Flops: about nv k^2 - k^3/3.
void block_reflector_tfactor_rowwise(int32_t nv, int32_t k, const double* v, int32_t ldv,
                                     const double* tau, double* t, int32_t ldt);

// The same T for 1 <= k <= 4, unrolled (dot products by DDOT or plain loops).
// A reflector with tau(i) = 0 gets a zero column above T(i, i) (for k = 4 the
// third column is formed without that test, through the product).  No
// workspace, no status.  Flops: about nv k^2.
void block_reflector_tfactor_rowwise_small(int32_t nv, int32_t k, const double* v, int32_t ldv,
                                           const double* tau, double* t, int32_t ldt);

// T(0..1, 2) of three row-stored reflectors (V 3 by nv, nv >= 3) from the
// finished T(0..1, 0..1) and T(2, 2): the closing formulas of the k = 3
// unrolled form (no test on tau(2)).  The dot products accumulate from the
// first entry on, in one loop.
void block_reflector_tfactor_rowwise_close3(int32_t nv, const double* v, int32_t ldv, double* t,
                                            int32_t ldt);

// T(0..1, 2..3) of four row-stored reflectors (V 4 by nv, nv >= 4) from the
// finished T(0..1, 0..1), T(2, 2), T(3, 3) and T(2, 3): the closing
// formulas of the k = 4 unrolled form (no test on tau(2) or tau(3)).
void block_reflector_tfactor_rowwise_close4(int32_t nv, const double* v, int32_t ldv, double* t,
                                            int32_t ldt);

// Applies H = I - V' T V or its transpose to the m by n matrix C:
//   side 'L': C := H C (trans 'N') or H' C (trans 'T'); V is k by m.
//   any other side: C := C H (trans 'N') or C H' (trans 'T'); V is k by n.
// Any trans other than 'T' is taken as 'N'.  nv (m or n) >= k >= 1.
// Trailing zero columns of V (every stored entry of the k rows counts) and
// trailing zero columns ('L') or rows ('R') of C are trimmed first; when
// either extent is zero, C and work are left untouched.  Reflectors that
// fall beyond the trimmed extent must carry tau = 0 (a zero row and column
// of T), as the reflector generator gives for a zero vector.
// Workspace: lastc * k doubles (at most n * k for 'L', m * k for 'R'), used
// as a lastc by k matrix.  No status.
// Flops: about 4 lastc lastv k.
void block_reflector_apply_rowwise(char side, char trans, int32_t m, int32_t n, int32_t k,
                                   const double* v, int32_t ldv, const double* t, int32_t ldt,
                                   double* c, int32_t ldc, double* work);

}  // namespace rs
