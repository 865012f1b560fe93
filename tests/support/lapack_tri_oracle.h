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

// dlaed2, the deflation of one merge of dstedc's divide and conquer, with
// 0-based indices: indxq on input as the halves' sorting permutations, the
// lower half's relative to that half; indx, indxc and indxp on output.
// coltyp[0..3] receives the counts of the column types 1 to 4 as returned
// (upper half only, both halves, lower half only, deflated).
inline int oracle_dlaed2(int n, int n1, int* k, double* d, double* q, int ldq, int* indxq,
                         double* rho, double* z, double* dlamda, double* w, double* q2, int* indx,
                         int* indxc, int* indxp, int* coltyp) {
  for (int i = 0; i < n; ++i) indxq[i] += 1;
  int info = 0;
  dlaed2_(k, &n, &n1, d, q, &ldq, indxq, rho, z, dlamda, w, q2, indx, indxc, indxp, coltyp, &info);
  for (int i = 0; i < n; ++i) {
    indx[i] -= 1;
    indxc[i] -= 1;
    indxp[i] -= 1;
  }
  return info;
}

}  // namespace tritest
