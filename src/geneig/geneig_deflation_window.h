// Aggressive early deflation on the trailing window of a Hessenberg block.
#pragma once

#include <cstdint>

namespace rs {

// Doubles of workspace geneig_schur_deflation_window needs for a window of
// order nw: nw + max(nw, geneig_hessenberg_reduce_work(nw, 0, nw),
// qr_apply_q_work('R', nw, nw - 1, nw - 1)), and for nw above
// kGeneigMultishiftMinOrder at least geneig_schur_multishift_work(nw).
int64_t geneig_deflation_window_work(int32_t nw);

// geneig_schur_deflation_window: computes the real Schur form of the
// trailing window kwtop..kbot (kwtop = kbot - nw + 1) of the active block
// ktop..kbot (inclusive) of the Hessenberg H, deflates the eigenvalues
// whose spike entries are negligible, moves the others to the top of the
// window sorted by decreasing magnitude, returns the window to Hessenberg
// form and applies its orthogonal transformation to the rest of H and Z.
//   wantt: 1: rows 0..kwtop-1 above the window, the columns right of kbot
//          and Z's rows [iloz, ihiz) are updated; otherwise only rows
//          ktop..kwtop-1 and Z is not read.
//   nw:    window order, at most kbot - ktop + 1 (not checked).
//   ns:    out, undeflated window eigenvalues usable as shifts, left in
//          sr, si at kbot - nd - ns + 1 .. kbot - nd.
//   nd:    out, eigenvalues deflated at the bottom of the window.
//   sr, si: out, the window's eigenvalues at kwtop + infqr .. kbot, where
//          infqr rows at the top failed to converge in the window's Schur
//          computation.
//   V:     nw by nw (leading dimension ldh): the window's orthogonal
//          matrix.
//   T:     nw by nho (leading dimension ldh): the window's copy, also the
//          target of the horizontal products (nho columns at a time).
//   WV:    nve by nw (leading dimension ldh): the vertical products.
//   work:  geneig_deflation_window_work(nw) doubles.
// Deflation test |s V(0, j)| <= max(kGeneigSafeMin, kGeneigUlp |lambda|),
// for a window of order 1 with the floor kGeneigWindowSingleFloor.  A
// refused swap in the reordering leaves that block undeflated in place.
// No status.  Flops: the window's Schur form plus 2 nw^2 per row or column
// of H and Z updated.
void geneig_schur_deflation_window(int32_t wantt, int32_t n, int32_t ktop, int32_t kbot, int32_t nw,
                                   double* h, int32_t ldh, int32_t iloz, int32_t ihiz, double* z,
                                   int32_t ldz, int32_t* ns, int32_t* nd, double* sr, double* si,
                                   double* v, int32_t nho, double* t, int32_t nve, double* wv,
                                   double* work);

}  // namespace rs
