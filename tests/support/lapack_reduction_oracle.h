// Wrappers of the LAPACK routines used as oracles for the symmetric
// reductions, the symmetric eigen driver and the eigen operation, and the
// residual measures these tests share.
#pragma once

#include <cmath>
#include <cstddef>
#include <limits>
#include <vector>

#include "common/blas.h"
#include "support/lapack_oracle.h"

namespace rstest {

// Eigenvalues (ascending) of the symmetric n by n matrix whose lower
// triangle is in a (column-major, leading dimension lda); a is overwritten,
// with vectors when jobz is 'V'.  Returns LAPACK's info.
inline int oracle_dsyevd(char jobz, int n, double* a, int lda, double* w) {
  int info = 0;
  int lwork = -1, liwork = -1;
  double wq = 0;
  int iq = 0;
  dsyevd_(&jobz, "L", &n, a, &lda, w, &wq, &lwork, &iq, &liwork, &info, 1, 1);
  lwork = static_cast<int>(wq) + 1;
  liwork = iq + 1;
  std::vector<double> work(static_cast<std::size_t>(lwork));
  std::vector<int> iwork(static_cast<std::size_t>(liwork));
  dsyevd_(&jobz, "L", &n, a, &lda, w, work.data(), &lwork, iwork.data(), &liwork, &info, 1, 1);
  return info;
}

// Tridiagonal reduction of the lower triangle (d, e, tau as LAPACK leaves them).
inline int oracle_dsytrd(int n, double* a, int lda, double* d, double* e, double* tau) {
  int info = 0;
  int lwork = -1;
  double wq = 0;
  dsytrd_("L", &n, a, &lda, d, e, tau, &wq, &lwork, &info, 1);
  lwork = static_cast<int>(wq) + 1;
  std::vector<double> work(static_cast<std::size_t>(lwork));
  dsytrd_("L", &n, a, &lda, d, e, tau, work.data(), &lwork, &info, 1);
  return info;
}

// Eigenvalues (ascending) of the tridiagonal matrix (d, e); both overwritten.
inline int oracle_dsterf(int n, double* d, double* e) {
  int info = 0;
  dsterf_(&n, d, e, &info);
  return info;
}

// ||A V - V diag(w)||_F / (||A||_F n eps) for the full symmetric n by n
// matrix A (leading dimension n) and the n columns of V (leading dimension ldv).
inline double eigen_residual(int n, const double* a, const double* v, int ldv, const double* w) {
  if (n < 1) return 0.0;
  std::vector<double> r(static_cast<std::size_t>(n) * n);
  for (int j = 0; j < n; ++j)
    for (int i = 0; i < n; ++i)
      r[i + static_cast<std::size_t>(j) * n] = v[i + static_cast<std::size_t>(j) * ldv] * w[j];
  // R = A V - V diag(w)
  rs::blas::dgemm('N', 'N', n, n, n, 1.0, a, n, v, ldv, -1.0, r.data(), n);
  double rn = 0, an = 0;
  for (std::size_t k = 0; k < r.size(); ++k) {
    rn += r[k] * r[k];
    an += a[k] * a[k];
  }
  if (an == 0) return std::sqrt(rn);
  return std::sqrt(rn) / (std::sqrt(an) * n * std::numeric_limits<double>::epsilon());
}

// ||V'V - I||_F / (n eps) for the n columns of V (leading dimension ldv).
inline double eigen_orthogonality(int n, const double* v, int ldv) {
  if (n < 1) return 0.0;
  std::vector<double> g(static_cast<std::size_t>(n) * n);
  // G = V' V
  rs::blas::dgemm('T', 'N', n, n, n, 1.0, v, ldv, v, ldv, 0.0, g.data(), n);
  double s = 0;
  for (int j = 0; j < n; ++j)
    for (int i = 0; i < n; ++i) {
      double x = g[i + static_cast<std::size_t>(j) * n] - (i == j ? 1.0 : 0.0);
      s += x * x;
    }
  return std::sqrt(s) / (n * std::numeric_limits<double>::epsilon());
}

}  // namespace rstest
