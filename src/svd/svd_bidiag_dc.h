// Singular value decomposition of a bidiagonal matrix by divide and conquer.
#pragma once

#include <cstdint>

namespace rs {

// B = U diag(d) VT for the n by n bidiagonal B (n >= 1).
//   uplo:  'L': e is the subdiagonal (B is first rotated to upper form from
//          the left); any other letter: e is the superdiagonal.
//   compq: 'N': singular values only; 'I': also U and VT, accumulated from
//          the identity.  No other letter is supported.
//   d:     in, the diagonal; out, the singular values, >= 0, decreasing.
//   e:     in, the n-1 off-diagonal entries; destroyed.
//   U:     'I': out, the left singular vectors (column j for d[j]); all ldu
//          rows of the first n columns are written (rows n..ldu-1 zero).
//          'N': not referenced (may be null).
//   VT:    'I': out, the transposed right singular vectors (row j for
//          d[j]); rows n..ldvt-1 are not touched.  'N': not referenced.
//   work:  'N': 4n doubles.  'I': 3n^2 + 4n doubles: 2n-2 for the
//          rotations of lower input, then the bidiagonal QR's workspace or,
//          for one merge of order nn = nl + nr + 1 with mm = nn + sqre
//          columns, z (mm), the poles (nn), u2 (nn^2), vt2 (mm^2) and q
//          (up to nn^2), at most 3n^2 + 2n.
//   iwork: 'I': 8n int32 (per unreduced subproblem of order N: the tree's
//          centres, left and right sizes (N each), the merge permutation
//          (N) and a merge's scratch (4 nn)).  'N': not referenced.
// Orders below kBidiagDcDirectBelow go to svd_bidiag_qr as a whole (values
// only always do).  Otherwise B is scaled to norm 1, diagonal entries below
// kBidiagDcTiny are raised to it, B splits at off-diagonal entries below
// kBidiagDcTiny, and each unreduced block larger than kBidiagDcLeafMax is
// cut into a binary tree whose leaves svd_bidiag_qr solves and whose nodes
// are merged bottom-up by svd_dc_deflate and svd_dc_secular_update.
// Returns kStatusOk, or kStatusNoConvergence when an inner solver fails
// (returned at once: the scaling is then not undone and nothing is sorted).
// Flops: about (8/3) n^3 for the vectors when little deflates (the root
// merge's products dominate), far less with much deflation; values only
// O(n^2).
int32_t svd_bidiag_dc(char uplo, char compq, int32_t n, double* d, double* e, double* U,
                      int32_t ldu, double* VT, int32_t ldvt, double* work, int32_t* iwork);

}  // namespace rs
