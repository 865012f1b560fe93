// Moving diagonal blocks of a real Schur form by adjacent swaps.
#pragma once

#include <cstdint>

namespace rs {

// geneig_schur_move_block: moves the diagonal block starting at row ifst
// of the quasi-triangular T to row ilst by adjacent swaps
// (geneig_schur_swap_blocks), accumulating the transformation into Q.
//   n, T, ldt, Q, ldq: as for geneig_schur_swap_blocks
//   ifst:  first row of the block to move
//   ilst:  in: first row of the block at the target; out: first row of the
//          moved block where it ended (a 2 by 2 block moving down onto a 1 by 1
//          target ends one row higher, a 1 by 1 block moving down onto a 2 by 2
//          target one row lower)
//   nbf:   1 or 2: the order of the block; 3: two adjacent 1 by 1 blocks that
//          came from a split 2 by 2 block, moved together. A 2 by 2 block that
//          splits during the move continues as 3.
// Returns kStatusOk, or kStatusSwapRejected when a swap was refused: the
// move stops there, *ilst is the block's current first row and T and Q
// hold the partial move.  No workspace.
int32_t geneig_schur_move_block(int32_t n, double* t, int32_t ldt, double* q, int32_t ldq,
                                int32_t ifst, int32_t* ilst, int32_t nbf);

// geneig_schur_reorder: moves the selected eigenvalues of T to the leading
// positions, keeping their relative order, and recomputes all eigenvalues
// from the reordered T.
//   select: n flags: a 1 by 1 block at k is selected when select[k] == 1, a 2
//          by 2 block at k when select[k] != 0 or select[k+1] != 0
//   wr, wi: out: the eigenvalues in the order of T's diagonal (a pair has its
//          positive imaginary part first)
// Returns kStatusOk, or kStatusSwapRejected at the first refused swap
// (T and Q hold the partial reordering, wr and wi are not written).
int32_t geneig_schur_reorder(const int32_t* select, int32_t n, double* t, int32_t ldt, double* q,
                             int32_t ldq, double* wr, double* wi);

}  // namespace rs
