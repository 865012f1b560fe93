// In-place conversions of a dense column-major matrix between storage
// layouts, in the caller's array, with at most one panel of scratch.
//
// Square layouts have order n and the full form leading dimension n:
// A(r, c) sits at c*n + r.  With width b >= 1, column panel p covers the
// columns c = p*b .. c+w-1, w = min(b, n-c), and starts at
//   P_p = p*n*b - b*b*p*(p-1)/2,
// so the panels follow one another without gaps; the total length is
// T = sum_p (n - c_p)*w_p.
//
// Panel layout (lower triangle): panel p holds rows c..n-1 of its w
// columns as a row-major (n-c) by w block, (r, c+k) at P_p + (r-c)*w + k;
// the positions above the diagonal of its diagonal block hold 0.0.
//
// Lower tile layout: panel p holds, from P_p, its w by w diagonal tile
// column-major (all of it, the part above the diagonal as the full array
// held it), then the tiles below it from top to bottom; tile t covers rows
// u = c + w + t*b .. u+h-1, h = min(b, n-u), column-major with leading
// dimension h, at P_p + w*w + t*b*w.
//
// Full tile layout (m by n, tile size t): column panel i keeps its own
// stretch i*t*m .. i*t*m + w_i*m - 1, w_i = min(t, n - i*t); inside it the
// row tiles j follow one another, tile j (rows j*t .. j*t+h_j-1, h_j =
// min(t, m - j*t)) column-major with leading dimension h_j at
// i*t*m + j*t*w_i.
//
// Packed storage by columns: lower (flag != 0) column j holds rows j..n-1
// from j*n - j*(j-1)/2; upper (flag == 0) column c holds rows 0..c from
// c*(c+1)/2; n*(n+1)/2 entries.
//
// None of these routines allocates or reports a status.  Positions are
// formed in 64 bits.
#pragma once

#include <cstdint>

namespace rs {

// Lower triangle of the full n by n A to the panel layout of width b at the
// start of A.  The strict upper part of each diagonal block becomes 0.0.
//   total:   out, T (exact while T < 2^31).
//   scratch: n*min(b, n) doubles.
void dense_lower_to_panels(int32_t n, int32_t b, double* a, int32_t* total, double* scratch);

// The panel layout of width b back to full n by n storage: the lower
// triangle is restored, the positions above each diagonal block's diagonal
// receive the panel's zeros, and rows 0..c-1 above a panel's diagonal block
// are left undefined.  Panels are moved from the last to the first, each
// through scratch, so no element is overwritten before it has moved.
//   scratch: n*min(b, n) doubles.
void dense_panels_to_full(int32_t n, int32_t b, double* a, double* scratch);

// Full n by n A to packed storage of the lower (flag != 0) or upper
// (flag == 0) triangle at the start of A.  Every entry moves towards the
// start, so the copies run forwards.  Nothing for n < 2.  No workspace.
void dense_full_to_packed(int32_t n, int32_t flag, double* a);

// Packed storage of the lower (flag != 0) or upper (flag == 0) triangle
// back to its positions in full n by n storage.  Every entry moves towards
// the end, so the columns are copied from the last backwards.  The other
// triangle is not written and keeps leftover packed entries.  Nothing for
// n < 2.  No workspace.
void dense_packed_to_full(int32_t n, int32_t flag, double* a);

// Lower triangle of the full n by n A to the lower tile layout of tile
// size b.
//   total:   out, T (exact while T < 2^31).
//   scratch: n*min(b, n) doubles.
void dense_lower_to_tiles(int32_t n, int32_t b, double* a, int32_t* total, double* scratch);

// Full m by n A (leading dimension m) to the full tile layout of tile size
// t, one column panel at a time through scratch.  Nothing for n = 0.
//   scratch: t*m doubles.
void dense_to_tiles(int32_t m, int32_t n, int32_t t, double* a, double* scratch);

// A(j, i) := A(i, j) for every i < j (upper triangle mirrored onto the
// strictly lower one), in groups of four columns; the diagonal and the
// upper triangle are not written.
void dense_mirror_upper_to_lower(int32_t n, double* a, int32_t lda);

// A(i, j) := A(j, i) for every i < j (lower triangle mirrored onto the
// strictly upper one), in groups of four rows; the diagonal and the lower
// triangle are not written.
void dense_mirror_lower_to_upper(int32_t n, double* a, int32_t lda);

}  // namespace rs
