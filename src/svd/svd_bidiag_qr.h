// Singular value decomposition of a small upper bidiagonal matrix, possibly
// bordered by one extra column, by implicit zero-shift and shifted QR
// sweeps (values only: dqds, with QR as the fall-back).
#pragma once

#include <cstdint>

namespace rs {

// B is n by (n + sqre) upper bidiagonal: diagonal d[0..n-1], superdiagonal
// e[0..n-2] (e[i] in row i, column i+1) and, for sqre = 1, e[n-1] in row
// n-1 of the extra column n.
//   sqre:  0 or 1.  n >= 1 (n = 0 is not allowed).
//   ncvt:  columns of vt to update (0 for none); vt has n + sqre rows,
//          leading dimension ldvt, and its rows are rotated, swapped
//          (row i belongs to singular value i).
//   nru:   rows of u to update (0 for none); u has n columns, leading
//          dimension ldu, and its columns are rotated, swapped and negated.
//   d:     out, the singular values in ascending order, all >= 0.
//   e:     destroyed (all 0 once the iteration has converged).
//   work:  4n doubles.
// On success vt := R^T vt and u := u L with B = L diag(d) R^T for the
// rotations, swaps and sign changes applied.  With ncvt = nru = 0 and
// n >= 2 the values come from dqds (svd_dqds) on the scaled squares of the
// entries, falling back to the QR iteration when dqds fails.
// Returns kStatusOk, or kStatusNoConvergence when the QR iteration exceeds
// kBidiagQrPassesPerOrderSquared * n^2 rows swept; d, e, vt and u then
// hold the partly reduced state (no sign correction, no sort).  Non-finite
// input ends with a status within that budget.  Flops: about 12n per sweep
// for the values plus 6n per sweep per column of vt and row of u; a sweep
// typically per 2 to 3 values.
int32_t svd_bidiag_qr(int32_t sqre, int32_t n, int32_t ncvt, int32_t nru, double* d, double* e,
                      double* vt, int32_t ldvt, double* u, int32_t ldu, double* work);

}  // namespace rs
