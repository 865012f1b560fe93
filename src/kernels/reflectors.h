// Elementary Householder reflectors H = I - tau*v*v' with v(0) = 1:
// generation (three storage forms of the vector) and application to general
// and to symmetric matrices.  No routine allocates or returns a status.
#pragma once

#include <cstdint>

namespace rs {

// reflector_generate: builds H of order n with H*(alpha, x) = (beta, 0),
// x being the n-1 doubles stored right behind alpha.
//   n:     order of H
//   alpha: in/out: alpha[0] is alpha on entry and beta on return; alpha[1..n-1]
//          is x on entry and v(1..n-1) on return
//   tau:   out
// tau = 0 (H = I, nothing else touched) when n <= 1 or x is exactly zero.
// beta = -r for alpha >= 0 (-0.0 included), +r for alpha < 0, with
// r = ||(alpha, x)||.  A column whose norm lies at or below kSafeTiny is
// scaled up by 2^969 before the reflector is formed, and beta is scaled
// back, so tiny non-zero vectors are still reduced.
// No workspace.  Flops: about 3n (6n when rescaled).
void reflector_generate(int32_t n, double* alpha, double* tau);

// As reflector_generate with x in a separate array of n-1 doubles.
void reflector_generate_separate(int32_t n, double* alpha, double* x, double* tau);

// As reflector_generate with x(i) at alpha[(i+1)*incx], incx > 0.
void reflector_generate_strided(int32_t n, double* alpha, int32_t incx, double* tau);

// reflector_apply: C := H*C (side 'L') or C*H (any other side letter) for
// H = I - tau*v*v', v read exactly as stored (the caller puts 1 in v(0)).
//   side:  one-character text, first character read
//   m, n:  C is m by n with leading dimension ldc
//   v:     m entries (left) or n entries (right), v(k) at v[k*incv], incv > 0
//   tau:   not tested: tau = 0 runs the same arithmetic
//   work:  n doubles (left) or m doubles (right), contents ignored
// Trailing zeros of v and zero trailing columns (left) or rows (right) of C
// are trimmed; the BLAS then works on the trimmed block only.
// Flops: 4*lastv*lastc.
void reflector_apply(const char* side, int32_t m, int32_t n, const double* v, int32_t incv,
                     double tau, double* c, int32_t ldc, double* work);

// reflector_apply_small: as reflector_apply for an order (m for 'L', n for
// any other side, after trimming trailing zeros of v) of at most 4, by
// unrolled code; v is contiguous and every entry, v(0) included, is read.
// No workspace, no BLAS.  Flops: about 4*order*(n or m).
void reflector_apply_small(const char* side, int32_t m, int32_t n, const double* v, double tau,
                           double* c, int32_t ldc);

// reflector_apply_symmetric: C := H*C*H on the lower triangle of the order-n
// symmetric matrix C (the upper triangle is neither read nor written).
//   v:     n entries, contiguous, read as stored
//   work:  n doubles, contents ignored
// Flops: about 4*n*n.
void reflector_apply_symmetric(int32_t n, const double* v, double tau, double* c, int32_t ldc,
                               double* work);

}  // namespace rs
