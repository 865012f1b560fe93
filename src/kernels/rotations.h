// Plane rotations and the overflow-safe length of a 2-vector.
//
// A rotation is a pair (c, s) with c^2 + s^2 = 1; applied to (x, y) it gives
// (c*x + s*y, c*y - s*x).
#pragma once

#include <cstdint>

namespace rs {

// sqrt(x^2 + y^2) without overflow: w*sqrt((z/w)^2 + 1) with w the larger and
// z the smaller magnitude (w itself when z = 0).  No workspace.
// Flops: 5 and one square root.
double scalar_hypot(double x, double y);

// Builds the rotation (c, s) that zeroes the second component of (a, b).
// In: *a, *b.  Out: *c, *s; *a receives r = sqrt(a^2 + b^2) >= 0 and *b
// receives 0.  When a = b = 0: c = 1, s = 0 and *a, *b keep their values.
// There is no sign normalisation: a negative a gives a negative c.  When
// |a| + |b| overflows the larger magnitude scales instead; when it lies
// below 2^-1021 (r may be subnormal) the pair is first scaled up by a power
// of two, so that c and s are orthogonal to rounding for every finite pair
// and only r rounds to the subnormal grid; when sqrt(a^2 + b^2) exceeds the
// largest double, r is infinite and c, s are still a rotation.  No
// workspace.
// Flops: about 10 and one square root.
void rotation_generate(double* a, double* b, double* c, double* s);

// Applies a sequence of rotations to adjacent rows (side 'L') or adjacent
// columns (any other side) of the m by n column-major matrix A (leading
// dimension lda).  Rotation k uses (c[k], s[k]) and acts on rows (columns)
// k and k+1; there are m-1 of them for side 'L', n-1 otherwise.  direct 'F'
// applies rotation 0 first; any other letter applies the last one first.
// Rotations are applied two per sweep over the matrix; a rotation inside a
// pair is always applied, a single left-over rotation is skipped only when
// c = s = 0.  No workspace.  Flops: 6 per rotation and element pair, i.e.
// 6*(m-1)*n ('L') or 6*m*(n-1) ('R').
void rotation_apply_sequence(char side, char direct, int32_t m, int32_t n, const double* c,
                             const double* s, double* a, int32_t lda);

}  // namespace rs
