// Deflation of one merge of the bidiagonal divide and conquer.
#pragma once

#include <cstdint>

namespace rs {

// Joins two solved blocks, an nl by nl+1 upper block on the left and an nr
// by nr+sqre block on the right, through the coupling row (alpha on the
// diagonal, beta beside it) into one problem of order n = nl + nr + 1 with
// m = n + sqre columns; builds the z vector of the rank-one update, merges
// the two sorted value lists and deflates directions whose z entry is
// negligible or whose value is close to its neighbour's (a rotation then
// folds the pair into one), with tol = kBidiagDcDeflateFactor *
// max(|alpha|, |beta|, largest value).  Both tests accept equality.  When
// z-deflated positions lie between a rotated pair, they and the pair's upper
// member take the value of its lower member (a move of at most tol).
// Indices are 0-based; X(r, c) is X[r + c*ldX].
//   k:      out, 1 + the number of surviving directions (the order of the
//           secular equation).
//   d:      in: d[0..nl-1] left values, d[nl+1..n-1] right values, each
//           ascending in the order idxq gives; out: d[k..n-1] the deflated
//           values, the rest scratch.
//   z:      out, z[0..k-1] the z vector (|z[0]| >= tol); m entries.
//   u, vt:  in: the blocks' left vectors (rows and columns 0..nl-1 and
//           nl+1..n-1) and transposed right vectors (rows and columns 0..nl
//           and nl+1..m-1); out: columns k..n-1 of u and rows k..n-1 of vt
//           hold the deflated vectors, and with sqre = 1 row m-1 of vt is
//           rotated.
//   dsigma: out, dsigma[0] = 0 and dsigma[1..k-1] the ascending poles (n).
//   u2:     out, n by n (ldu2 = n): column 0 the unit vector of row nl,
//           columns 1..k-1 the surviving left vectors grouped by type.
//   vt2:    out, m by m (ldvt2 = m): row 0 the coupling row, rows 1..k-1
//           the surviving right vectors grouped by type.
//   idxp:   out, slots 1..k-1 the merged positions of the survivors, slots
//           k..n-1 those of the deflated directions (n entries).
//   idx:    out, slots 1..n-1 the merge permutation of the two lists (n).
//   idxc:   out, slots 1..n-1 the slots of idxp grouped by column type (n).
//   idxq:   in: slots 0..nl-1 the left block's positions in ascending
//           order of value, slots nl+1..n-1 the right block's relative to
//           the block; destroyed (n entries).
//   coltyp: out, coltyp[0..3] the counts of the column types, indexed by
//           DcColumnType (kernels/dc_column_type.h: the left block only,
//           the right block only, mixed by a rotation, deflated); the rest
//           scratch (max(n, kDcColumnTypeCount) entries: the counts need
//           all of them even for n = 3).
// No other workspace, no status.  Flops: O(n) for the scan plus 6(n + m)
// per rotation deflation; the vector copies move n^2 + m^2 doubles.
void svd_dc_deflate(int32_t nl, int32_t nr, int32_t sqre, int32_t* k, double* d, double* z,
                    double alpha, double beta, double* u, int32_t ldu, double* vt, int32_t ldvt,
                    double* dsigma, double* u2, int32_t ldu2, double* vt2, int32_t ldvt2,
                    int32_t* idxp, int32_t* idx, int32_t* idxc, int32_t* idxq, int32_t* coltyp);

}  // namespace rs
