// Residual and orthogonality measures of sparse eigenpairs and singular
// triplets.
#include "sparse/sparse_accuracy.h"

#include <cmath>

#include "common/blas.h"
#include "sparse/csc_matvec.h"
#include "sparse/dense_sparse_products.h"
#include "sparse/sparse_tuning.h"

namespace rs {
namespace {

inline void take_max(double& r, double e) {
  if (e > r) r = e;
}

// Largest |G(i, i) - 1| and |G(j, i)|, j > i, over the lower triangle of
// the Gram matrix G of order N (leading dimension N); 0.0 for N = 0.
double gram_orthogonality(int32_t order, const double* g) {
  double r = 0.0;
  const int64_t ld = order;
  for (int64_t i = 0; i < order; ++i) {
    const double* gi = g + i * ld;
    take_max(r, std::fabs(gi[i] - 1.0));
    for (int64_t j = i + 1; j < order; ++j) take_max(r, std::fabs(gi[j]));
  }
  return r;
}

// A leading dimension acceptable to the BLAS for a dimension that may be 0.
inline int32_t blas_ld(int32_t ld) { return ld > 1 ? ld : 1; }

inline double scaled_residual(double error, double scale) {
  return scale == 0.0 ? kAccuracyNoScale : error / scale;
}

}  // namespace

void sparse_eig_check_symmetric(int32_t n, int32_t k, const int32_t* colptr, const int32_t* rowind,
                                const double* values, const double* lambda, const double* x,
                                double* residual, double* orthogonality, double* work) {
  const int64_t ld = n;
  // P = A'X (= AX for a symmetric A), n by k in work.
  csc_times_dense_blocked("N", n, k, n, colptr, rowind, values, x, n, 0.0, work, n, nullptr);
  double err = 0.0;
  for (int64_t i = 0; i < k; ++i) {
    const double* pi = work + i * ld;
    const double* xi = x + i * ld;
    for (int64_t j = 0; j < n; ++j) take_max(err, std::fabs(pi[j] - lambda[i] * xi[j]));
  }
  const double scale = kAccuracyEps * static_cast<double>(n) * csc_norm1(n, colptr, values);
  *residual = scaled_residual(err, scale);

  double orth = 0.0;
  if (k > 0) {
    // G := X' * X (lower triangle), k by k
    blas::dsyrk('L', 'T', k, n, 1.0, x, blas_ld(n), 0.0, work, k);
    orth = gram_orthogonality(k, work);
  }
  *orthogonality = orth / (kAccuracyEps * static_cast<double>(n));
}

void sparse_eig_check_general(int32_t n, int32_t k, const int32_t* colptr, const int32_t* rowind,
                              const double* values, const double* wr, const double* wi,
                              const double* x, double* residual, double* work) {
  const int64_t ld = n;
  double* first = work;
  double* second = work + ld;
  double err = 0.0;
  int32_t j = 0;
  while (j < k) {
    const double* xr = x + j * ld;
    if (!(wi[j] == 0.0)) {
      // Complex pair: first + i*second := A*(xr + i*xi) - lambda*(xr + i*xi),
      // both parts in one pass over A.
      const double* xi = xr + ld;
      const double lr = wr[j], li = wi[j];
      for (int64_t r = 0; r < n; ++r) {
        first[r] = -lr * xr[r] + li * xi[r];
        second[r] = -lr * xi[r] - li * xr[r];
      }
      for (int32_t c = 0; c < n; ++c) {
        const double ar = xr[c], ai = xi[c];
        for (int32_t p = colptr[c]; p < colptr[c + 1]; ++p) {
          const int32_t r = rowind[p];
          first[r] = first[r] + values[p] * ar;
          second[r] = second[r] + values[p] * ai;
        }
      }
      for (int64_t r = 0; r < n; ++r) take_max(err, std::fabs(first[r]) + std::fabs(second[r]));
      j += 2;
    } else {
      const double lr = wr[j];
      for (int64_t r = 0; r < n; ++r) first[r] = -lr * xr[r];
      csc_matvec(n, n, colptr, rowind, values, 1.0, xr, first);
      for (int64_t r = 0; r < n; ++r) take_max(err, std::fabs(first[r]));
      j += 1;
    }
  }
  const double scale = csc_norm1(n, colptr, values) * (static_cast<double>(n) * kAccuracyEps);
  *residual = scaled_residual(err, scale);
}

void sparse_svd_check(int32_t full, int32_t m, int32_t n, int32_t k, const int32_t* colptr,
                      const int32_t* rowind, const double* values, const double* s, const double* u,
                      int32_t ldu, const double* vt, int32_t ldv, double* residual,
                      double* orthogonality_u, double* orthogonality_v, double* work) {
  const int64_t kk = k;
  double err = 0.0;
  if (k > 0) {
    // T = U'A, k by n, after the first k*k doubles of work.
    double* t = work + kk * kk;
    dense_times_csc("T", k, n, u, ldu, colptr, rowind, values, 0.0, t, k);
    // W := T * Vt' = U'AV, k by k
    blas::dgemm('N', 'T', k, k, n, 1.0, t, k, vt, ldv, 0.0, work, k);
    for (int64_t j = 0; j < kk; ++j) {
      const double* wj = work + j * kk;
      for (int64_t i = 0; i < kk; ++i) take_max(err, std::fabs(i == j ? wj[i] - s[i] : wj[i]));
    }
  }
  const int32_t mn = m < n ? m : n;
  const double scale = csc_norm1(n, colptr, values) * kAccuracyEps * static_cast<double>(mn);
  *residual = scaled_residual(err, scale);

  const int32_t nu = full != 0 ? m : k;
  const int32_t nv = full != 0 ? n : k;
  double orth = 0.0;
  if (nu > 0) {
    // G := U' * U (lower triangle), Nu by Nu
    blas::dsyrk('L', 'T', nu, m, 1.0, u, ldu, 0.0, work, nu);
    orth = gram_orthogonality(nu, work);
  }
  *orthogonality_u = orth / (static_cast<double>(m) * kAccuracyEps);
  orth = 0.0;
  if (nv > 0) {
    // G := Vt * Vt' (lower triangle), Nv by Nv
    blas::dsyrk('L', 'N', nv, n, 1.0, vt, ldv, 0.0, work, nv);
    orth = gram_orthogonality(nv, work);
  }
  *orthogonality_v = orth / (kAccuracyEps * static_cast<double>(n));
}

}  // namespace rs
