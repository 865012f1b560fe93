// One small-bulge multishift QR sweep on an upper Hessenberg matrix.
#pragma once

#include <cstdint>

namespace rs {

// geneig_schur_sweep: introduces nshfts/2 bulges of degree two at the top
// of the active block ktop..kbot (inclusive) of the Hessenberg H, one per
// pair of shifts, and chases the chain of 3 by 3 bulges, two columns
// apart, down and off the bottom.
//   wantt: 1: all of H is transformed (rows above the block, columns to its
//          right) and Z's rows [iloz, ihiz) too; 0: only rows and columns
//          ktop..kbot, Z not read
//   kacc22: > 0: each window's reflections are accumulated in U and applied far
//          from the diagonal by dgemm; 0: every reflection is applied directly
//          (U, WV and WH not touched)
//   n:     order of H
//   nshfts: even number of shifts, at least 2
//   sr, si: the shifts (conjugate pairs adjacent); may be reordered
//   H, ldh: column-major; the block must be unreduced Hessenberg, and
//          H(ktop+2, ktop) is cleared
//   Z, ldz: Schur vectors (wantt = 1 only)
//   V:     3 by nshfts/2 (leading dimension 3): the bulges' reflectors
//   U:     2*nshfts by 2*nshfts, leading dimension ldh
//   WV:    nv by 2*nshfts, leading dimension ldh (vertical products)
//   WH:    2*nshfts by nh, leading dimension ldh (horizontal products)
// A block of order 2 or less is left alone (returns at once).
// Reflections that make a subdiagonal entry negligible (Ahues-Kressner
// test with kGeneigUlp, floor kGeneigSafeMin) set it to zero on the way.
// No status.  Flops: about 12 nshfts (kbot-ktop)^2 for the block with
// wantt = 0, plus 6 nshfts (kbot-ktop) per row or column outside it.
void geneig_schur_sweep(int32_t wantt, int32_t kacc22, int32_t n, int32_t ktop, int32_t kbot,
                        int32_t nshfts, double* sr, double* si, double* h, int32_t ldh,
                        int32_t iloz, int32_t ihiz, double* z, int32_t ldz, double* v, double* u,
                        int32_t nv, double* wv, int32_t nh, double* wh);

}  // namespace rs
