// Multishift Hessenberg QR with aggressive early deflation.
#pragma once

#include <cstdint>

namespace rs {

// Tuning of geneig_schur_multishift for order n and active range nh.
struct GeneigMultishiftParams {
  int32_t itmax;   // iteration limit
  int32_t nwmax;   // largest window
  int32_t nsmax;   // most shifts
  int32_t ns_rec;  // recommended shifts
  int32_t nw_rec;  // recommended window
  int32_t nsr;     // shifts used
  int32_t kacc22;  // the accumulation choice of the sweep
};
GeneigMultishiftParams geneig_multishift_params(int32_t n, int32_t nh);

// Doubles of workspace geneig_schur_multishift needs for order n, a bound
// for every active range: (kGeneigHessenbergBlockLarge + 1) * n +
// kGeneigHessenbergBlockLarge^2.  It covers the sweep's 3 by ns/2
// reflectors and the deflation window's geneig_deflation_window_work for
// the largest window, (n - 1) / kGeneigWindowCapDivisor, recursion
// included.
int64_t geneig_schur_multishift_work(int32_t n);

// geneig_schur_multishift: eigenvalues of the active block [ilo, ihi) of
// the upper Hessenberg H and, with wantt = 1, its real Schur form
// T = Z' H Z with the transformations accumulated into Z.
//   wantt: 1: full Schur form (2 by 2 blocks standardised) and Z's rows
//          [ilo, ihi) updated; 0: eigenvalues only, Z not read (may be
//          null).
//   n:     order of H, above kGeneigMultishiftMinOrder.
//   H, ldh: column-major; entries below the first subdiagonal are not
//          read as matrix entries (three regions of them serve as
//          scratch, so they are overwritten).
//   wr, wi: out, eigenvalues of positions ilo..ihi-1, pairs adjacent with
//          the positive imaginary part first.
//   work:  geneig_schur_multishift_work(n) doubles.
//   info:  out, 0, or kbot + 1 when the iteration limit
//          (kGeneigMultishiftIterFactor per row) was reached with rows
//          ilo..kbot unconverged.
// Windows and shift subproblems above kGeneigMultishiftMinOrder use this
// routine, smaller ones geneig_schur_double_shift.  An active block of
// order 2 or less is never swept.
void geneig_schur_multishift(int32_t wantt, int32_t n, int32_t ilo, int32_t ihi, double* h,
                             int32_t ldh, double* wr, double* wi, double* z, int32_t ldz,
                             double* work, int32_t* info);

}  // namespace rs
