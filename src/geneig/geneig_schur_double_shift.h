// Francis double-shift implicit QR of an upper Hessenberg matrix.
#pragma once

#include <cstdint>

namespace rs {

// geneig_schur_double_shift: eigenvalues of the active block [ilo, ihi) of
// the upper Hessenberg H and, with wantt = 1, its real Schur form
// T = Z' H Z, with the transformations accumulated into Z.
//   wantt: 1: the full Schur form (left transformations reach columns up to
//          n-1, right ones rows from 0) and Z updated; 0: eigenvalues only,
//          only the active block is transformed and Z not touched
//   n:     order of H (read only for the column range with wantt = 1)
//   ilo, ihi: the active block, ihi exclusive
//   H, ldh: column-major; H(j+2, j) and H(j+3, j) inside the active block must
//          be zero on entry (they serve as bulge positions).  With wantt = 1
//          the block becomes quasi-triangular with 1 by 1 blocks and
//          standardised 2 by 2 blocks (equal diagonal, off-diagonal entries of
//          opposite sign).
//   wr, wi: eigenvalues of positions ilo..ihi-1; a pair at (i-1, i) has
//          wi(i-1) > 0 and wi(i) = -wi(i-1)
//   zrow:  0: Z is a matrix with leading dimension ldz whose rows [ilo, ihi)
//          are transformed; non-zero: Z is one contiguous row (element
//          j = column j) and ldz is not read
//   info:  out: 0, or i + 1 when the block ending at row i did not split off
//          within kGeneigSweepLimit + 1 sweeps (eigenvalues i+1..ihi-1 are
//          final then; H and Z hold the transformations so far)
// Deflation: a subdiagonal entry below kGeneigSafeMin, or one passing the
// Ahues-Kressner test with kGeneigUlp.  Exceptional shifts at multiples of
// kGeneigExceptionalTop sweeps (from the bottom at multiples of
// kGeneigExceptionalBottom).  No workspace.
// Flops: about 10 n^2 per sweep with wantt = 1 (6 (i2-i1) rows and columns
// of 3 entries per bulge step), 6 nh^2 with wantt = 0.
void geneig_schur_double_shift(int32_t wantt, int32_t n, int32_t ilo, int32_t ihi, double* h,
                               int32_t ldh, double* wr, double* wi, int32_t zrow, double* z,
                               int32_t ldz, int32_t* info);

// geneig_clear_bulge_positions: zeroes the entries of the active block
// [ilo, ihi) of H that geneig_schur_double_shift reads as bulge positions,
// H(j+2, j) and H(j+3, j) where they lie inside the block.
//   ilo, ihi: the active block, ihi exclusive
//   H, ldh:   column-major; only those entries are written
// No workspace.
void geneig_clear_bulge_positions(int32_t ilo, int32_t ihi, double* h, int32_t ldh);

}  // namespace rs
