// Secular equation and eigenvector update of one divide-and-conquer merge.
#pragma once

#include <cstdint>

namespace rs {

// Finishes a merge of order m = m1 + m2 after deflation: solves the rank-one
// problem diag(dlamda) + rho*w*w' of order k (dlamda ascending and distinct,
// rho > 0, ||w|| = 1), recomputes w from the roots (Gu-Eisenstat) so that the
// eigenvectors come out orthogonal, and multiplies the normalised vectors
// into the merge's compressed eigenvector blocks.
//   k:      number of non-deflated eigenvalues, k >= 1.
//   d:      out, d[0..k-1] the new eigenvalues, ascending.
//   q:      out, the first k columns of the m by m block (leading dimension
//           ldq >= m) become the updated eigenvectors.
//   dlamda: the k poles.  w: in, the weights in dlamda's order; out, the
//           recomputed weights.
//   q2:     the compressed blocks: the first m1 rows of the
//           kDcColumnFirstBlock and kDcColumnBothBlocks columns (leading
//           dimension m1), then at offset m1*c12 the last m2 rows of the
//           kDcColumnBothBlocks and kDcColumnSecondBlock columns (leading
//           dimension m2).
//   indx:   k entries, grouped column order -> dlamda order (0-based).
//   ctot:   the counts of the column types, indexed by DcColumnType;
//           c12 = ctot[kDcColumnFirstBlock] + ctot[kDcColumnBothBlocks],
//           c23 = ctot[kDcColumnBothBlocks] + ctot[kDcColumnSecondBlock].
//   s:      workspace of max(k, c12*k, c23*k) doubles.
// Returns kStatusOk, or kStatusNoConvergence when a root does not converge
// within kSecularPassLimit passes (or its three-pole step within
// kThreePolePassLimit iterations); d and q are then partly written.
// Flops: O(k^2) per root pass for the secular equation, 2*m2*k*c23 +
// 2*m1*k*c12 for the two products.
int32_t symeig_dc_secular_update(int32_t k, int32_t m, int32_t m1, double* d, double* q,
                                 int32_t ldq, double rho, const double* dlamda, const double* q2,
                                 const int32_t* indx, const int32_t* ctot, double* w, double* s);

}  // namespace rs
