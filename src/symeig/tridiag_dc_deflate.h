// Deflation of one merge of the tridiagonal divide and conquer.
#pragma once

#include <cstdint>

#include "kernels/dc_column_type.h"

namespace rs {

// Where the parts that symeig_dc_deflate packs into q2 start, from the
// counts of the column types (ctot, indexed by DcColumnType) and the
// halves' orders m1 and m2: the lower rows after the upper m1 rows of the
// kDcColumnFirstBlock and kDcColumnBothBlocks columns, the deflated
// columns after the lower m2 rows of the kDcColumnBothBlocks and
// kDcColumnSecondBlock columns.
struct DcPackedOffsets {
  int64_t lower;
  int64_t deflated;
};
inline DcPackedOffsets symeig_dc_packed_offsets(const int32_t* ctot, int32_t m1, int32_t m2) {
  const int64_t c12 = ctot[kDcColumnFirstBlock] + ctot[kDcColumnBothBlocks];
  const int64_t c23 = ctot[kDcColumnBothBlocks] + ctot[kDcColumnSecondBlock];
  return {c12 * m1, c12 * m1 + c23 * m2};
}

// Joins the solved halves of a block of order k0 (the upper one of order
// m1, the lower one of order m2 = k0 - m1) through the rank-one coupling
// rho*z*z': normalises z (each half contributes a unit vector), merges the
// two sorted value lists, deflates the directions whose z entry is
// negligible or whose value is close to its neighbour's (a rotation then
// folds the pair into one), with tol = kDcDeflationEps * max(largest |d|,
// largest |z|) and rho*|z(j)| <= tol or |(d(j) - d(p)) c s| <= tol as the
// tests, and packs the surviving vectors by column type for the secular
// update.  Indices are 0-based; X(r, c) is X[r + c*ldX].
//   k0, m1: the block's order and its upper half's, 1 <= m1 < k0.
//   k:      out, the number of directions that do not deflate (the order
//           of the secular equation); 0 when the coupling itself is
//           negligible, rho*max|z| <= tol: then only dd and the columns of
//           qq are put into ascending order and nothing else is written
//           but the scratch.
//   dd:     in, dd[0..m1-1] and dd[m1..k0-1] the halves' eigenvalues, each
//           ascending in the order indxq gives; out, dd[k..k0-1] the
//           deflated values (all of dd, ascending, when k = 0), the rest
//           scratch.
//   qq, ldq: in, the halves' eigenvectors in the diagonal blocks of the
//           k0 by k0 block (zero outside them); out, columns k..k0-1 the
//           deflated vectors (all columns, in dd's order, when k = 0);
//           columns of a deflated pair are rotated in place.
//   indxq:  in, slots 0..m1-1 the upper half's sorting permutation, slots
//           m1..k0-1 the lower half's relative to that half; out, slots
//           m1..k0-1 made relative to the block.
//   rho:    in, the coupling; out, 2|rho|, the weight of the normalised z.
//   z:      in, the last row of the upper half's vectors and the first row
//           of the lower half's (k0 entries); out, scratch.
//   dlamda: out, dlamda[0..k-1] the poles of the secular equation,
//           ascending (k0 entries of room).
//   w:      out, w[0..k-1] the survivors' z entries in dlamda's order.
//   q2:     out, the survivors' vectors packed by type: the first m1 rows
//           of the kDcColumnFirstBlock and kDcColumnBothBlocks columns
//           (leading dimension m1), then the last m2 rows of the
//           kDcColumnBothBlocks and kDcColumnSecondBlock columns (leading
//           dimension m2), then the deflated columns whole (leading
//           dimension k0); at most k0^2 doubles (also the room the
//           reordering of a negligible coupling uses).
//   indx:   out, the columns grouped by type (k0 entries).
//   indxc:  out, slots 0..k-1: for each grouped survivor its position in
//           dlamda (k0 entries).
//   indxp:  out, slots 0..k-1 the survivors in dlamda's order, slots
//           k..k0-1 the deflated columns (k0 entries).
//   coltyp: out, coltyp[0..3] the counts of the column types, indexed by
//           DcColumnType (kernels/dc_column_type.h); the rest scratch
//           (max(k0, kDcColumnTypeCount) entries).
// No other workspace, no status.  Flops: O(k0) for the scan plus 6 k0 per
// rotation deflation; the vector copies move about k0^2 doubles.
void symeig_dc_deflate(int32_t k0, int32_t m1, int32_t* k, double* dd, double* qq, int32_t ldq,
                       int32_t* indxq, double* rho, double* z, double* dlamda, double* w,
                       double* q2, int32_t* indx, int32_t* indxc, int32_t* indxp, int32_t* coltyp);

}  // namespace rs
