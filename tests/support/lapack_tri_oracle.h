// Wrappers of the LAPACK routines used as the oracle of the tridiagonal
// eigen solvers (the declarations, dlaed6_, dlaev2_ and dlae2_ included, are
// in support/lapack_oracle.h).
#pragma once

#include <cstddef>
#include <vector>

#include "support/lapack_oracle.h"

namespace tritest {

// dstedc('I'): eigenvalues into d, eigenvectors into z (n by n, ld n).
inline int oracle_dstedc(int n, double* d, double* e, double* z) {
  const char compz = 'I';
  int info = 0, lwork = -1, liwork = -1, iq = 0;
  double wq = 0;
  const int ldz = n > 0 ? n : 1;
  dstedc_(&compz, &n, d, e, z, &ldz, &wq, &lwork, &iq, &liwork, &info, 1);
  lwork = static_cast<int>(wq) + 1;
  liwork = iq + 1;
  std::vector<double> work(static_cast<std::size_t>(lwork));
  std::vector<int> iwork(static_cast<std::size_t>(liwork));
  dstedc_(&compz, &n, d, e, z, &ldz, work.data(), &lwork, iwork.data(), &liwork, &info, 1);
  return info;
}

inline int oracle_dsteqr(int n, double* d, double* e, double* z) {
  const char compz = 'I';
  int info = 0;
  const int ldz = n > 0 ? n : 1;
  std::vector<double> work(static_cast<std::size_t>(2 * n + 2));
  dsteqr_(&compz, &n, d, e, z, &ldz, work.data(), &info, 1);
  return info;
}

inline int oracle_dsterf(int n, double* d, double* e) {
  int info = 0;
  dsterf_(&n, d, e, &info);
  return info;
}

}  // namespace tritest
