// Exchange of two adjacent diagonal blocks of a real Schur form.
#pragma once

#include <cstdint>

namespace rs {

// geneig_schur_swap_blocks: swaps the adjacent diagonal blocks of orders
// nb1 (rows j1..j1+nb1-1) and nb2 (the next nb2 rows) of the upper
// quasi-triangular T by an orthogonal similarity T := P' T P, Q := Q P.
//   n:     order of T and Q
//   T, ldt: column-major; 2 by 2 blocks in standard form; the entries below the
//          first subdiagonal in rows j1..j1+3 of columns j1, j1+1 must be zero.
//          Swapped 2 by 2 blocks are standardised again.
//   Q, ldq: n rows; columns j1..j1+nb1+nb2-1 are rotated
//   j1, nb1, nb2: nb1, nb2 in {1, 2}, j1 + nb1 + nb2 <= n (not checked)
// Two 1 by 1 blocks are exchanged by one rotation and never refused.  With
// a 2 by 2 block the exchange is tried on a copy first (small Sylvester
// solve, one or two reflectors of order 3) and refused when the result
// would not be block triangular to kGeneigSwapTenUlp times the largest
// entry of the blocks.
// Returns kStatusOk, or kStatusSwapRejected with T and Q unchanged.
// No workspace.  Flops: about 12n (1 by 1 pair) to 40n.
int32_t geneig_schur_swap_blocks(int32_t n, double* t, int32_t ldt, double* q, int32_t ldq,
                                 int32_t j1, int32_t nb1, int32_t nb2);

}  // namespace rs
