// Right eigenvectors of an upper quasi-triangular matrix in real Schur form.
#pragma once

#include <cstdint>

namespace rs {

// Doubles of workspace geneig_right_vectors needs: with back = 1 an n by
// 2*kGeneigVectorBlock array followed by kGeneigVectorBlock int32 (counted
// in doubles, rounded up); otherwise 2n.
int64_t geneig_right_vectors_work(int32_t n, int32_t back);

// geneig_right_vectors: the right eigenvectors of T by back substitution,
// multiplied by the Schur vectors Q given in VR (back = 1) or returned as
// the eigenvectors of T itself (any other back).
//   n, T, ldt: the n by n upper quasi-triangular T, read only: a 2 by 2
//          block sits at (k-1, k) exactly when T(k, k-1) != 0 (a NaN
//          counts as non-zero), and its diagonal entries must be equal.
//   nk:    vectors are computed for positions nk-1 down to 0.
//   VR:    n by n, leading dimension n.  back = 1: Q on entry, Q X on
//          return; otherwise written only.  Column k is the vector of a
//          real eigenvalue at k; a pair at (k-1, k) gets the real part in
//          column k-1 and the imaginary part in column k (eigenvalue
//          T(k, k) + i sqrt|T(k, k-1)| sqrt|T(k-1, k)|).
//   work:  geneig_right_vectors_work(n, back) doubles.
// Scaling: a real vector is divided by its entry of largest magnitude, a
// pair by the largest |re| + |im| over its rows (with back != 1 over rows
// 0..k of the vector of T, rows k+1..n-1 being set to zero).  Pivots are
// kept from zero by kGeneigUlp * max(|wr|, kGeneigUlp) (real) or
// kGeneigUlp * (|wr| + |wi|) (pairs).  With back = 1 the vectors are
// multiplied by Q in blocks of up to kGeneigVectorBlock columns, one dgemm
// per block.  No status.  Flops: about n^3/3 for the back substitution,
// 2 n^3 for the products with Q.
void geneig_right_vectors(int32_t n, int32_t nk, const double* t, int32_t ldt, int32_t back,
                          double* vr, double* work);

}  // namespace rs
