// Standardisation of a real 2 by 2 block to Schur form, and the plane
// rotation the Schur routines make from two entries.
#pragma once

#include <cmath>

namespace rs {

// geneig_rotation: c = f/r, s = g/r with r = ||(f, g)||, formed with both
// entries scaled by |f| + |g| (no overflow or harmful underflow); c = 1,
// s = 0 when f = g = 0.  Flops: about 10 and one square root.
inline void geneig_rotation(double f, double g, double* c, double* s) {
  const double scale = std::fabs(f) + std::fabs(g);
  *c = 1.0;
  *s = 0.0;
  if (scale != 0.0) {
    const double r = scale * std::sqrt((f / scale) * (f / scale) + (g / scale) * (g / scale));
    *c = f / r;
    *s = g / r;
  }
}

// geneig_standardize_2x2: an orthogonal rotation (cs, sn) with
//   [a b; c d] := [cs -sn; sn cs]' [a b; c d] [cs -sn; sn cs]
// such that the result is upper triangular (c = 0: two real eigenvalues)
// or has equal diagonal entries and off-diagonal entries of opposite sign
// (a complex pair a +- i sqrt|b| sqrt|c|).
//   a, b, c, d: in/out: the block
//   rt1r, rt1i, rt2r, rt2i: out: the eigenvalues (rt1i > 0 for a pair)
//   cs, sn: out: the rotation
// A discriminant below kGeneigRealPairThreshold counts as a complex pair
// (which may still turn out real after the rotation).  No status.
void geneig_standardize_2x2(double* a, double* b, double* c, double* d, double* rt1r, double* rt1i,
                            double* rt2r, double* rt2i, double* cs, double* sn);

}  // namespace rs
