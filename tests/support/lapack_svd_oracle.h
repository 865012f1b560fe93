// Thin wrappers (sizing their workspace) of the LAPACK routines that serve
// as the oracle of the bidiagonal singular value tests.
#pragma once

#include <cstddef>
#include <vector>

#include "support/lapack_oracle.h"

namespace svdoracle {

// dbdsqr('U') on the n by n upper bidiagonal (d, e[0..n-2]); vt (n by ncvt,
// ld ldvt) and u (nru by n, ld ldu) are updated as given.  Values leave in
// decreasing order.
inline int bdsqr(int n, int ncvt, int nru, double* d, double* e, double* vt, int ldvt, double* u,
                 int ldu) {
  const char uplo = 'U';
  const int ncc = 0, ldc = 1;
  int info = 0;
  std::vector<double> work(static_cast<std::size_t>(4 * n + 4));
  double c = 0.0;
  dbdsqr_(&uplo, &n, &ncvt, &nru, &ncc, d, e, vt, &ldvt, u, &ldu, &c, &ldc, work.data(), &info, 1);
  return info;
}

// dlasdq('U') with sqre 0 or 1; values leave in ascending order.
inline int lasdq(int sqre, int n, int ncvt, int nru, double* d, double* e, double* vt, int ldvt,
                 double* u, int ldu) {
  const char uplo = 'U';
  const int ncc = 0, ldc = 1;
  int info = 0;
  std::vector<double> work(static_cast<std::size_t>(4 * n + 4));
  double c = 0.0;
  dlasdq_(&uplo, &sqre, &n, &ncvt, &nru, &ncc, d, e, vt, &ldvt, u, &ldu, &c, &ldc, work.data(),
          &info, 1);
  return info;
}

// dlasq1: singular values of (d, e[0..n-2]) in decreasing order into d.
inline int lasq1(int n, double* d, double* e) {
  int info = 0;
  std::vector<double> work(static_cast<std::size_t>(4 * n + 4));
  dlasq1_(&n, d, e, work.data(), &info);
  return info;
}

// dlasq2: z (4n doubles) holds q_0, e_0, q_1, ... on entry; the eigenvalues
// leave in decreasing order in z[0..n-1].
inline int lasq2(int n, double* z) {
  int info = 0;
  dlasq2_(&n, z, &info);
  return info;
}

}  // namespace svdoracle
