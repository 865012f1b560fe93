// Thin wrappers (sizing their workspace by query) of the LAPACK routines
// that serve as the oracle of the general eigen tests, declared in
// support/lapack_oracle.h, and the measures the general eigen tests share.
#pragma once

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "geneig/geneig_balance.h"
#include "geneig/geneig_input_scaling.h"
#include "kernels/dense_helpers.h"
#include "support/lapack_oracle.h"

namespace geneigtest {

namespace lapack {

// Balancing, job 'B'; ilo and ihi 1-based as LAPACK returns them.
inline int gebal(int n, double* a, int lda, int* ilo, int* ihi, double* scale) {
  int info = 0;
  const char job = 'B';
  dgebal_(&job, &n, a, &lda, ilo, ihi, scale, &info, 1);
  return info;
}
// ilo, ihi 1-based.
inline int gehrd(int n, int ilo, int ihi, double* a, int lda, double* tau) {
  int info = 0, lwork = -1;
  double q = 0;
  dgehrd_(&n, &ilo, &ihi, a, &lda, tau, &q, &lwork, &info);
  lwork = static_cast<int>(q) + 1;
  std::vector<double> work(static_cast<size_t>(lwork));
  dgehrd_(&n, &ilo, &ihi, a, &lda, tau, work.data(), &lwork, &info);
  return info;
}
inline int orghr(int n, int ilo, int ihi, double* a, int lda, const double* tau) {
  int info = 0, lwork = -1;
  double q = 0;
  dorghr_(&n, &ilo, &ihi, a, &lda, tau, &q, &lwork, &info);
  lwork = static_cast<int>(q) + 1;
  std::vector<double> work(static_cast<size_t>(lwork));
  dorghr_(&n, &ilo, &ihi, a, &lda, tau, work.data(), &lwork, &info);
  return info;
}
// (A - (wr + i wi)) X = scale B without transposition, ca = d1 = d2 = 1.
inline int laln2(int na, int nw, double smin, const double* a, int lda, const double* b, int ldb,
                 double wr, double wi, double* x, int ldx, double* scale) {
  int info = 0;
  const int ltrans = 0;
  const double one = 1.0;
  double xnorm = 0;
  dlaln2_(&ltrans, &na, &nw, &smin, &one, a, &lda, &one, &one, b, &ldb, &wr, &wi, x, &ldx, scale,
          &xnorm, &info);
  return info;
}
// Eigenvalues ('E') or Schur form ('S') with Z accumulated from the
// identity ('I') or not at all ('N'); ilo, ihi 1-based.
inline int hseqr(char job, char compz, int n, int ilo, int ihi, double* h, int ldh, double* wr,
                 double* wi, double* z, int ldz) {
  int info = 0, lwork = -1;
  double q = 0;
  dhseqr_(&job, &compz, &n, &ilo, &ihi, h, &ldh, wr, wi, z, &ldz, &q, &lwork, &info, 1, 1);
  lwork = std::max(static_cast<int>(q), n) + 1;
  std::vector<double> work(static_cast<size_t>(lwork));
  dhseqr_(&job, &compz, &n, &ilo, &ihi, h, &ldh, wr, wi, z, &ldz, work.data(), &lwork, &info, 1, 1);
  return info;
}
// All right eigenvectors of T ('A'), or back-transformed by VR ('B').
inline int trevc3(char howmny, int n, const double* t, int ldt, double* vr, int ldvr) {
  int info = 0, lwork = -1, m = 0;
  const char side = 'R';
  double q = 0, vl = 0;
  const int one = 1;
  dtrevc3_(&side, &howmny, nullptr, &n, t, &ldt, &vl, &one, vr, &ldvr, &n, &m, &q, &lwork, &info, 1,
           1);
  lwork = std::max(static_cast<int>(q), 3 * n) + 1;
  std::vector<double> work(static_cast<size_t>(lwork));
  dtrevc3_(&side, &howmny, nullptr, &n, t, &ldt, &vl, &one, vr, &ldvr, &n, &m, work.data(), &lwork,
           &info, 1, 1);
  return info;
}
// Eigenvalues and, with jobvr 'V', right eigenvectors.
inline int geev(char jobvr, int n, double* a, int lda, double* wr, double* wi, double* vr,
                int ldvr) {
  int info = 0, lwork = -1;
  const char jobvl = 'N';
  double q = 0, vl = 0;
  const int one = 1;
  dgeev_(&jobvl, &jobvr, &n, a, &lda, wr, wi, &vl, &one, vr, &ldvr, &q, &lwork, &info, 1, 1);
  lwork = std::max(static_cast<int>(q), 4 * n) + 1;
  std::vector<double> work(static_cast<size_t>(lwork));
  dgeev_(&jobvl, &jobvr, &n, a, &lda, wr, wi, &vl, &one, vr, &ldvr, work.data(), &lwork, &info, 1,
         1);
  return info;
}

}  // namespace lapack

// ---- measures ---------------------------------------------------------------

// Largest magnitude of the n by n column-major A.
inline double max_abs(int n, const double* a, int lda) {
  double m = 0;
  for (int j = 0; j < n; ++j)
    for (int i = 0; i < n; ++i) m = std::max(m, std::fabs(a[i + static_cast<size_t>(j) * lda]));
  return m;
}

// Frobenius norm of the n by n column-major A.
inline double frobenius(int n, const double* a, int lda) {
  double s = 0, scale = 0;
  for (int j = 0; j < n; ++j)
    for (int i = 0; i < n; ++i) {
      const double x = std::fabs(a[i + static_cast<size_t>(j) * lda]);
      if (x == 0) continue;
      if (scale < x) {
        s = 1 + s * (scale / x) * (scale / x);
        scale = x;
      } else {
        s += (x / scale) * (x / scale);
      }
    }
  return scale * std::sqrt(s);
}

// Complex eigenvector k of the driver's layout (wi(k) = 0: column k; a pair
// at (j, j+1): columns j +- i column j+1).
inline std::vector<std::complex<double>> eigenvector(int n, const double* v, int ldv,
                                                     const double* wi, int k) {
  std::vector<std::complex<double>> x(static_cast<size_t>(n));
  const double* col = v + static_cast<size_t>(k) * ldv;
  if (wi[k] == 0) {
    for (int i = 0; i < n; ++i) x[i] = col[i];
  } else if (wi[k] > 0) {
    for (int i = 0; i < n; ++i) x[i] = {col[i], col[i + ldv]};
  } else {
    for (int i = 0; i < n; ++i) x[i] = {col[i - ldv], -col[i]};
  }
  return x;
}

// max_k ||A x_k - lambda_k x_k|| / (||A||_F ||x_k|| n eps), the vectors in
// the driver's layout (columns of the column-major v).
inline double eigen_residual(int n, const double* a, int lda, const double* wr, const double* wi,
                             const double* v, int ldv) {
  const double anorm = std::max(frobenius(n, a, lda), 1e-300);
  double worst = 0;
  for (int k = 0; k < n; ++k) {
    const std::vector<std::complex<double>> x = eigenvector(n, v, ldv, wi, k);
    const std::complex<double> lambda(wr[k], wi[k]);
    double r2 = 0, x2 = 0;
    for (int i = 0; i < n; ++i) {
      std::complex<double> s = -lambda * x[i];
      for (int j = 0; j < n; ++j) s += a[i + static_cast<size_t>(j) * lda] * x[j];
      r2 += std::norm(s);
      x2 += std::norm(x[i]);
    }
    const double eps = 2.220446049250313e-16;
    worst = std::max(worst, std::sqrt(r2) / (anorm * std::sqrt(x2) * n * eps));
  }
  return worst;
}

// eigen_residual on the matrix the general driver iterates on: B =
// D^-1 P' (2^e A) P D from the library's own input scaling and balancing
// (geneig_scale_exponent, geneig_balance), the vectors y = D^-1 P' x and the
// values 2^e (wr, wi).  A method that balances is backward stable on B, and
// B may be smaller than A by hundreds of orders of magnitude, so the small
// entries of a vector carry accuracy that the normwise residual on A cannot
// see.  A column-major with leading dimension lda; vectors in the driver's
// layout.  B, the values and each vector are brought to a largest magnitude
// near 1 by powers of two first, so that nothing over- or underflows.
inline double library_balanced_residual(int n, const double* a, int lda, const double* wr,
                                        const double* wi, const double* v, int ldv) {
  const size_t nn = static_cast<size_t>(n);
  std::vector<double> b(nn * nn), record(nn), y(nn * nn), mr(nn), mi(nn);
  for (size_t j = 0; j < nn; ++j)
    for (size_t i = 0; i < nn; ++i) {
      b[i + j * nn] = a[i + j * lda];
      y[i + j * nn] = v[i + j * ldv];
    }
  int32_t e = 0, ilo = 0, ihi = 0;
  rs::geneig_scale_exponent(n, b.data(), n, &e);
  rs::matrix_scale_power_of_two(n, n, b.data(), n, e);
  rs::geneig_balance(n, b.data(), n, record.data(), &ilo, &ihi);
  int f = 0;
  std::frexp(max_abs(n, b.data(), n), &f);
  rs::matrix_scale_power_of_two(n, n, b.data(), n, -f);
  for (size_t k = 0; k < nn; ++k) {
    mr[k] = std::ldexp(wr[k], e - f);
    mi[k] = std::ldexp(wi[k], e - f);
  }
  // y := D^-1 P' x: the exchanges of the balancing in reverse order, then
  // the rows of the active block divided by their factors.
  auto swap_rows = [&](int i, int k) {
    for (size_t j = 0; j < nn; ++j) std::swap(y[i + j * nn], y[k + j * nn]);
  };
  for (int i = n - 1; i >= ihi; --i) swap_rows(i, static_cast<int>(record[i]));
  for (int i = 0; i < ilo; ++i) swap_rows(i, static_cast<int>(record[i]));
  for (int i = ilo; i < ihi; ++i)
    for (size_t j = 0; j < nn; ++j) y[i + j * nn] /= record[i];
  // Each vector (a pair's two columns together) to a largest entry of 1.
  for (int k = 0; k < n; ++k) {
    const int cols = wi[k] == 0 ? 1 : 2;
    double m = 0;
    for (size_t i = 0; i < nn * cols; ++i) m = std::max(m, std::fabs(y[i + k * nn]));
    if (m > 0 && std::isfinite(m))
      for (size_t i = 0; i < nn * cols; ++i) y[i + k * nn] /= m;
    k += cols - 1;
  }
  return eigen_residual(n, b.data(), n, mr.data(), mi.data(), y.data(), n);
}

// Largest distance from each eigenvalue in (wr, wi) to its nearest unused
// partner in (wr2, wi2) (greedy matching), relative to scale.
inline double eigenvalue_distance(int n, const double* wr, const double* wi, const double* wr2,
                                  const double* wi2, double scale) {
  std::vector<bool> used(static_cast<size_t>(n), false);
  double worst = 0;
  for (int k = 0; k < n; ++k) {
    int best = -1;
    double bd = 0;
    for (int j = 0; j < n; ++j) {
      if (used[j]) continue;
      const double d = std::abs(std::complex<double>(wr[k] - wr2[j], wi[k] - wi2[j]));
      if (best < 0 || d < bd) {
        best = j;
        bd = d;
      }
    }
    if (best >= 0) used[best] = true;
    worst = std::max(worst, bd / scale);
  }
  return worst;
}

}  // namespace geneigtest
