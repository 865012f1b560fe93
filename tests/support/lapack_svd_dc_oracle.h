// Thin wrappers (sizing their workspace and translating the 1-based
// indices) of the LAPACK routines that serve as the oracle of the
// bidiagonal divide and conquer tests, declared in support/lapack_oracle.h.
#pragma once

#include <cstddef>
#include <vector>

#include "support/lapack_oracle.h"

namespace svddcoracle {

// dbdsdc(uplo, compq 'N' or 'I') on the n by n bidiagonal (d, e[0..n-2]);
// with 'I' u and vt (n by n, leading dimensions ldu, ldvt) receive the
// vectors.  Values leave in decreasing order.
inline int bdsdc(char uplo, char compq, int n, double* d, double* e, double* u, int ldu, double* vt,
                 int ldvt) {
  int info = 0;
  const std::size_t nn = static_cast<std::size_t>(n);
  std::vector<double> work(3 * nn * nn + 4 * nn + 8);
  std::vector<int> iwork(8 * nn + 8);
  double q = 0.0;
  int iq = 0;
  double u1 = 0.0, vt1 = 0.0;
  int ld1 = 1;
  if (compq != 'I') {
    u = &u1;
    vt = &vt1;
    ldu = ld1;
    ldvt = ld1;
  }
  dbdsdc_(&uplo, &compq, &n, d, e, u, &ldu, vt, &ldvt, &q, &iq, work.data(), iwork.data(), &info, 1,
          1);
  return info;
}

// dlasd4 for the 0-based root index i.
inline int lasd4(int n, int i, const double* d, const double* z, double* delta, double rho,
                 double* sigma, double* work) {
  int info = 0;
  const int i1 = i + 1;
  dlasd4_(&n, &i1, d, z, delta, &rho, sigma, work, &info);
  return info;
}

// dlasd2 with 0-based idxq on input (slots 0..nl-1 and nl+1..n-1) and
// 0-based idxp, idx, idxc on output (slots 1..n-1); coltyp[0..3] the type
// counts as returned.
inline int lasd2(int nl, int nr, int sqre, int* k, double* d, double* z, double alpha, double beta,
                 double* u, int ldu, double* vt, int ldvt, double* dsigma, double* u2, int ldu2,
                 double* vt2, int ldvt2, int* idxp, int* idx, int* idxc, int* idxq, int* coltyp) {
  const int n = nl + nr + 1;
  for (int i = 0; i < n; ++i) {
    if (i != nl) idxq[i] += 1;
  }
  int info = 0;
  dlasd2_(&nl, &nr, &sqre, k, d, z, &alpha, &beta, u, &ldu, vt, &ldvt, dsigma, u2, &ldu2, vt2,
          &ldvt2, idxp, idx, idxc, idxq, coltyp, &info);
  for (int i = 1; i < n; ++i) {
    idxp[i] -= 1;
    idx[i] -= 1;
    idxc[i] -= 1;
  }
  return info;
}

}  // namespace svddcoracle
