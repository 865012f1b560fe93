// Balancing of a general matrix before the Hessenberg reduction, and its
// undoing on the right eigenvectors.
#pragma once

#include <cstdint>

namespace rs {

// geneig_balance: permutes and scales A in place into D^-1 P' A P D, with P
// a permutation that isolates eigenvalues at the top and bottom and D a
// diagonal of powers of two that evens the row and column norms of the
// remaining active block.
//   n, A, lda: the n by n column-major matrix, overwritten
//   record: n doubles, out: for an isolated position i (i < ilo or i >= ihi)
//          the index exchanged with i, as an integral double (i itself when
//          nothing moved); for an active position its scale factor (1 when
//          never scaled)
//   ilo, ihi: out: the active block [ilo, ihi); ilo = ihi = 0 when every row is
//          isolated.  Outside the block the balanced matrix is upper triangular
//          (columns 0..ilo-1, rows ihi..n-1).
// Row searches run from the bottom up and are repeated while they isolate
// a row; a row pass does not restart after an exchange.  Column searches
// follow in the same way.  Scaling sweeps repeat until one scales nothing.
// A NaN makes every test of its position fail: it is never scaled.  The
// factors are powers of two, so the result carries no rounding error.
// No workspace, no status.  Flops: O(n^2) per sweep.
void geneig_balance(int32_t n, double* a, int32_t lda, double* record, int32_t* ilo, int32_t* ihi);

// geneig_balance_undo: applies the balancing to the rows of the n by n
// vector array VR (leading dimension n): rows ilo..ihi-1 are multiplied by
// their factors, then the exchanges are undone, for i = ilo-1 down to 0 and
// then i = ihi up to n-1.  record as geneig_balance left it.  Writes VR only.
void geneig_balance_undo(int32_t n, int32_t ilo, int32_t ihi, const double* record, double* vr);

}  // namespace rs
