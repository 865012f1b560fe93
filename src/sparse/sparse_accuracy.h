// Accuracy measures of computed eigenpairs and singular triplets of a
// compressed-column matrix A (colptr, rowind, values).
//
// Each measure is a largest absolute error divided by a scale made of the
// unit roundoff kAccuracyEps, a dimension and, for residuals, the 1-norm of
// A (csc_norm1).  A residual whose scale is exactly zero is reported as
// kAccuracyNoScale; the orthogonality scales are not guarded (n and
// m must be at least 1).  Orthogonality of a Gram matrix G of order N: the
// largest of |G(i, i) - 1| and |G(j, i)|, j > i, over its lower triangle.
// Dense blocks are column-major.  No allocation, no status.
#pragma once

#include <cstdint>

namespace rs {

// Accuracy of the real eigenpairs (lambda[i], X(:, i)), i < k, of the
// symmetric n by n A (both triangles stored).
//   x:     n by k, leading dimension n.
//   residual: out, max |(A'X)(j, i) - lambda[i] X(j, i)| / (eps*n*||A||_1).
//   orthogonality: out, the orthogonality of X'X / (eps*n).
//   work:  max(n*k, k*k) doubles.
// Flops: 2*k*nnz + k*k*n.
void sparse_eig_check_symmetric(int32_t n, int32_t k, const int32_t* colptr, const int32_t* rowind,
                                const double* values, const double* lambda, const double* x,
                                double* residual, double* orthogonality, double* work);

// Accuracy of the real and complex eigenpairs of the general n by n A.
//   wr, wi: wi[j] == 0.0 marks a real eigenvalue wr[j] with eigenvector
//          X(:, j); any other wi[j] (NaN included) starts a complex pair
//          wr[j] + i*wi[j] with eigenvector X(:, j) + i*X(:, j+1) (wr[j+1],
//          wi[j+1] unread); a pair must lie wholly within the k columns.
//   x:     n by k, leading dimension n.
//   residual: out, max over pairs and rows of |Re(Ax - lambda x)| +
//          |Im(Ax - lambda x)| / (||A||_1*(n*eps)).
//   work:  2n doubles.
// Flops: about 2*k*nnz + 4*k*n.
void sparse_eig_check_general(int32_t n, int32_t k, const int32_t* colptr, const int32_t* rowind,
                              const double* values, const double* wr, const double* wi,
                              const double* x, double* residual, double* work);

// Accuracy of k singular triplets (s[i], U(:, i), Vt(i, :)) of the m by n A.
//   full:  0: the orthogonality measures use the first k columns of U and
//          rows of Vt (Nu = Nv = k); otherwise all m columns of U and all n
//          rows of Vt (Nu = m, Nv = n).
//   u, ldu: U, m rows.
//   vt, ldv: Vt, n columns; its rows are the right vectors.
//   residual: out, max |(U'AV)(i, j) - [i == j] s[i]| / (||A||_1*eps*min(m, n)).
//   orthogonality_u: out, the orthogonality of U'U (order Nu) / (m*eps).
//   orthogonality_v: out, the orthogonality of Vt*Vt' (order Nv) / (eps*n).
//   work:  max(k*k + k*n, Nu*Nu, Nv*Nv) doubles.
// Flops: 2*k*nnz + 2*k*k*n + Nu*Nu*m + Nv*Nv*n.
void sparse_svd_check(int32_t full, int32_t m, int32_t n, int32_t k, const int32_t* colptr,
                      const int32_t* rowind, const double* values, const double* s, const double* u,
                      int32_t ldu, const double* vt, int32_t ldv, double* residual,
                      double* orthogonality_u, double* orthogonality_v, double* work);

}  // namespace rs
