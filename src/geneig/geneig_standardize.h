// Standardisation of a real 2 by 2 block to Schur form.
#pragma once

namespace rs {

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
