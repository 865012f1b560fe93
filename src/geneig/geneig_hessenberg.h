// Reduction of a general matrix to upper Hessenberg form by an orthogonal
// similarity.
#pragma once

#include <cstdint>

namespace rs {

// Panel width of geneig_hessenberg_reduce for the active block [ilo, ihi):
// kGeneigHessenbergBlockLarge when ihi - ilo > kGeneigHessenbergLargeAbove,
// else kGeneigHessenbergBlockSmall.
int32_t geneig_hessenberg_block(int32_t ilo, int32_t ihi);

// Doubles of workspace geneig_hessenberg_reduce needs for the active block
// [ilo, ihi) of an n by n matrix: n*nb + nb*nb with
// nb = geneig_hessenberg_block(ilo, ihi).  The panel widens with the
// block, so geneig_hessenberg_reduce_work(n, 0, n) covers every active
// block of the matrix, and kGeneigHessenbergBlockLarge *
// (n + kGeneigHessenbergBlockLarge) every order n.
int64_t geneig_hessenberg_reduce_work(int32_t n, int32_t ilo, int32_t ihi);

// geneig_hessenberg_reduce: Q' A Q = H on rows and columns [ilo, ihi), with
// Q = H(ilo) H(ilo+1) ... H(ihi-2), H(i) = I - tau(i) v v', v(i+1) = 1,
// v(i+2:ihi-1) stored in A(i+2:ihi-1, i), v zero elsewhere.
//   n, A, lda: the n by n column-major matrix; columns 0..ilo-1 and rows
//          ihi..n-1 are expected upper triangular (as balancing leaves
//          them) and only rows 0..ihi-1 of columns [ilo, ihi) and rows
//          [ilo, ihi) of the columns beyond are transformed.
//   tau:   n doubles: tau(ilo..ihi-2) receive the scalars, tau(0..ilo-1)
//          and tau(ihi..n-1) are set to 0, tau(ihi-1) is not written.
//   work:  geneig_hessenberg_reduce_work(n, ilo, ihi) doubles.
// Panels of nb columns are reduced with a block reflector (level-3 trailing
// updates) while a full panel fits; the remaining columns one by one.
// No status.  Flops: about 10/3 (ihi-ilo)^3 plus the updates of the rows
// above and the columns to the right.
void geneig_hessenberg_reduce(int32_t n, int32_t ilo, int32_t ihi, double* a, int32_t lda,
                              double* tau, double* work);

}  // namespace rs
