// Solve of a 1 by 1 or 2 by 2 shifted system of the back substitution.
#pragma once

#include <cstdint>

namespace rs {

// geneig_small_solve: X with (A - w I) X = scale * B, w = wr + i wi, for a
// diagonal block A of a real Schur form.
//   na:    1 or 2, the order of A; for na = 2 only A(0,0), A(1,0) and A(0,1)
//          are read, A(1,1) being taken equal to A(0,0) (as in a standardised
//          block)
//   nw:    1: real shift, B and X one column; any other value: complex shift, B
//          and X two columns (real part, then imaginary part, ldb or ldx
//          further on)
//   smin:  pivots smaller than smin are raised to it
//   B, ldb: na rows.
//   X, ldx: na rows, out.
//   scale: out: 1, or below 1 where the 1 by 1 solves (or a block whose largest
//          entry is below smin) would overflow beyond kGeneigBigNum; the 2 by 2
//          eliminations never scale
// No workspace, no status.  Flops: at most about 60.
void geneig_small_solve(int32_t na, int32_t nw, double smin, const double* a, int32_t lda,
                        const double* b, int32_t ldb, double wr, double wi, double* x, int32_t ldx,
                        double* scale);

}  // namespace rs
