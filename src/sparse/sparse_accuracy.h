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

// Real eigenpairs (lambda[i], X(:, i)), i < k, of the symmetric n by n A
// (both triangles stored); X has leading dimension n.
//   *residual      = max |(A'X)(j, i) - lambda[i] X(j, i)| / (eps*n*||A||_1)
//   *orthogonality = orthogonality of X'X / (eps*n)
// Workspace: work of max(n*k, k*k) doubles.  Flops: 2*k*nnz + k*k*n.
void sparse_eig_check_symmetric(int32_t n, int32_t k, const int32_t* colptr, const int32_t* rowind,
                                const double* values, const double* lambda, const double* x,
                                double* residual, double* orthogonality, double* work);

// Real and complex eigenpairs of the general n by n A.  wi[j] == 0.0 marks a
// real eigenvalue wr[j] with eigenvector X(:, j); any other wi[j] (NaN
// included) starts a complex pair wr[j] + i*wi[j] with eigenvector
// X(:, j) + i*X(:, j+1) (wr[j+1], wi[j+1] unread); a pair must lie wholly
// within the k columns.  X has leading dimension n.
//   *residual = max over pairs and rows of |Re(Ax - lambda x)| +
//               |Im(Ax - lambda x)| / (||A||_1*(n*eps))
// Workspace: work of 2n doubles.  Flops: about 2*k*nnz + 4*k*n.
void sparse_eig_check_general(int32_t n, int32_t k, const int32_t* colptr, const int32_t* rowind,
                              const double* values, const double* wr, const double* wi,
                              const double* x, double* residual, double* work);

// k singular triplets (s[i], U(:, i), Vt(i, :)) of the m by n A; U has m rows
// (leading dimension ldu), the right vectors are the rows of Vt (n columns,
// leading dimension ldv).  With full == 0 the orthogonality measures use the
// first k columns of U and rows of Vt (Nu = Nv = k), otherwise all m
// columns of U and all n rows of Vt (Nu = m, Nv = n).
//   *residual        = max |(U'AV)(i, j) - [i == j] s[i]| / (||A||_1*eps*min(m, n))
//   *orthogonality_u = orthogonality of U'U (order Nu) / (m*eps)
//   *orthogonality_v = orthogonality of Vt*Vt' (order Nv) / (eps*n)
// Workspace: work of max(k*k + k*n, Nu*Nu, Nv*Nv) doubles.
// Flops: 2*k*nnz + 2*k*k*n + Nu*Nu*m + Nv*Nv*n.
void sparse_svd_check(int32_t full, int32_t m, int32_t n, int32_t k, const int32_t* colptr,
                      const int32_t* rowind, const double* values, const double* s, const double* u,
                      int32_t ldu, const double* vt, int32_t ldv, double* residual,
                      double* orthogonality_u, double* orthogonality_v, double* work);

}  // namespace rs
