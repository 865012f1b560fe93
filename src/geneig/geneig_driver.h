// All eigenvalues and, on request, the right eigenvectors of a general real
// matrix.
#pragma once

#include <cstdint>

namespace rs {

// Doubles of workspace geneig_driver needs: 2n for the balancing record
// and the Hessenberg scalars, then p*n + kGeneigHessenbergBlockLarge^2 with
// p = kGeneigHessenbergBlockLarge values only and p = 2*kGeneigVectorBlock
// with vectors.  That holds the Hessenberg reduction's widest panel
// (geneig_hessenberg_reduce_work), from work + n the Schur routine's
// geneig_schur_multishift_work(n) and with vectors
// geneig_right_vectors_work(n, 1), and from work + 2n the generation of
// the Schur vectors' start (qr_generate_q_work).
int64_t geneig_driver_work(char job, int32_t n);

// geneig_driver: screen A for non-finite entries, scale it by an even power
// of two so that its largest magnitude lies in [1/4, 1), balance, scale the
// balanced matrix again in the same way (balancing can leave it smaller by
// many orders of magnitude, and the later stages' absolute floors are set
// for a matrix of moderate norm), reduce to Hessenberg form, compute the
// real Schur form (with the Schur vectors for job 'V'), and for 'V' the
// eigenvectors of the quasi-triangular factor transformed back, the
// balancing undone and every vector normalised; the eigenvalues are scaled
// back at the end.
//   job:   'V' eigenvalues and right eigenvectors; any other letter
//          ('N') eigenvalues only.
//   n, A, lda: the n by n column-major matrix, lda >= n; overwritten (with
//          'V' it ends holding the Schur factor of the scaled balanced
//          matrix on and above the first subdiagonal).
//   wr, wi: n doubles each: the eigenvalues in the order of the Schur
//          form's diagonal; a pair occupies (j, j+1) with wi(j) > 0 and
//          wi(j+1) = -wi(j); a real eigenvalue has wi exactly 0.
//   VR:    n by n, leading dimension n, used only with 'V' (may be null
//          otherwise): column j the unit eigenvector of a real eigenvalue;
//          for a pair columns j and j+1 the real and imaginary parts of
//          the vector of wr(j) + i wi(j), of unit norm together, with the
//          component of largest modulus real and positive (its imaginary
//          part exactly 0).
//   work:  geneig_driver_work(job, n) doubles, contents ignored.
// The Schur form comes from the double-shift QR below the multishift
// crossover (kGeneigMultishiftFromValues for 'N',
// kGeneigMultishiftFromVectors for 'V', by the full order n) and from the
// multishift QR at and above it.
// Statuses: kStatusOk; kStatusNonFiniteInput when A holds a NaN or an
// infinity, returned before anything is written; kStatusNoConvergence
// when the Schur iteration does not converge (wr, wi, A, VR then
// unspecified).  n = 0 returns kStatusOk and writes nothing.
// Flops: about 10 n^3 values only, 25 n^3 with vectors.
int32_t geneig_driver(char job, int32_t n, double* a, int32_t lda, double* wr, double* wi,
                      double* vr, double* work);

// geneig_driver_scaled: geneig_driver without the final scaling of the
// eigenvalues: wr and wi are left in the units of the matrix the Schur
// form was computed from, the balanced 2^e A with its largest magnitude in
// [1/4, 1), and *exponent receives e, the sum of both scalings (0 when
// nothing was scaled or on a failure before scaling).  The eigen operation
// sorts in these units, where the sort's absolute tolerance is relative to
// that matrix and so to the accuracy of the values, and scales back
// afterwards.  Vectors are not affected by the scaling.
int32_t geneig_driver_scaled(char job, int32_t n, double* a, int32_t lda, double* wr, double* wi,
                             double* vr, double* work, int32_t* exponent);

}  // namespace rs
