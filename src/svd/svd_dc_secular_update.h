// Secular equation and vector update of one divide-and-conquer merge.
#pragma once

#include <cstdint>

namespace rs {

// Second half of a merge after svd_dc_deflate: finds the k roots of the
// secular equation with poles dsigma[0] = 0 < dsigma[1] < ... < dsigma[k-1]
// and vector z (svd_secular_root, z normalised by one reciprocal scaling),
// recomputes z from the roots so that the vectors come out orthogonal
// (Loewner), forms the singular vectors of the modified problem and
// multiplies them into the merged blocks' vectors, one dgemm per column
// type group so that the known zero blocks of u2 and vt2 never enter.
// n = nl + nr + 1, m = n + sqre; indices 0-based, X(r, c) = X[r + c*ldX].
//   k:      the order of the secular equation (>= 1).
//   d:      out, d[0..k-1] the new singular values, ascending.
//   q:      scratch, k by k (leading dimension k).
//   dsigma: in, the k poles.
//   u:      out, columns 0..k-1 (n rows) the updated left vectors.
//   u2:     in, n by n (ldu2): column 0 the unit vector of row nl, columns
//           1..k-1 the surviving left vectors grouped by type.
//   vt:     out, rows 0..k-1 (m columns) the updated right vectors.
//   vt2:    in, m by m (ldvt2): row 0 the coupling row, rows 1..k-1 the
//           surviving right vectors grouped by type; row c1 is
//           overwritten in columns nl+1..m-1 when c1 > 0.
//   idxc:   in, slots 1..k-1: the pole position of each type-grouped slot.
//   ctot:   in, the counts of the column types, indexed by DcColumnType:
//           c1 = ctot[kDcColumnFirstBlock], c2 = ctot[kDcColumnSecondBlock],
//           c3 = ctot[kDcColumnBothBlocks].
//   z:      in, the z vector (k entries); out, the recomputed one.
// During the root search the columns of u and vt hold the differences and
// sums of poles and roots.  No other workspace.
// Returns kStatusOk, or the status of the first root that fails
// (kStatusNoConvergence) at once, with d, u and vt partly overwritten.
// Flops: about 2k(nl*(c1 + c3) + nr*(c2 + c3)) for u and
// 2k((nl + 1)(1 + c1 + c3) + (nr + sqre)(1 + c2 + c3)) for vt, plus O(k^2)
// per root.
int32_t svd_dc_secular_update(int32_t nl, int32_t nr, int32_t sqre, int32_t k, double* d, double* q,
                              const double* dsigma, double* u, int32_t ldu, const double* u2,
                              int32_t ldu2, double* vt, int32_t ldvt, double* vt2, int32_t ldvt2,
                              const int32_t* idxc, const int32_t* ctot, double* z);

}  // namespace rs
