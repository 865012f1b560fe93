// Thin wrappers (sizing their workspace) of the LAPACK routines that serve
// as the oracle of the dense reduction, driver and operation tests of the
// singular value decomposition, declared in support/lapack_oracle.h.
#pragma once

#include <algorithm>
#include <cstddef>
#include <vector>

#include "support/lapack_oracle.h"

namespace svdoporacle {

// dgebrd on the m by n column-major a (leading dimension lda).
inline int gebrd(int m, int n, double* a, int lda, double* d, double* e, double* tauq,
                 double* taup) {
  int info = 0, query = -1;
  double size = 0.0;
  dgebrd_(&m, &n, a, &lda, d, e, tauq, taup, &size, &query, &info);
  int lwork = std::max(1, static_cast<int>(size));
  std::vector<double> work(static_cast<std::size_t>(lwork));
  dgebrd_(&m, &n, a, &lda, d, e, tauq, taup, work.data(), &lwork, &info);
  return info;
}

// dormbr(vect, side, trans) with the reflectors of gebrd (or of any routine
// that leaves the same layout) on the m by n c.
inline int ormbr(char vect, char side, char trans, int m, int n, int k, const double* a, int lda,
                 const double* tau, double* c, int ldc) {
  int info = 0, query = -1;
  double size = 0.0;
  dormbr_(&vect, &side, &trans, &m, &n, &k, a, &lda, tau, c, &ldc, &size, &query, &info, 1, 1, 1);
  int lwork = std::max(1, static_cast<int>(size));
  std::vector<double> work(static_cast<std::size_t>(lwork));
  dormbr_(&vect, &side, &trans, &m, &n, &k, a, &lda, tau, c, &ldc, work.data(), &lwork, &info, 1, 1,
          1);
  return info;
}

// dgesdd(jobz) on the m by n column-major a; u (m by m) and vt (n by n) for
// 'A', may be null for 'N'.
inline int gesdd(char jobz, int m, int n, double* a, int lda, double* s, double* u, int ldu,
                 double* vt, int ldvt) {
  int info = 0, query = -1;
  double size = 0.0;
  const int k = std::min(m, n);
  std::vector<int> iwork(static_cast<std::size_t>(8 * std::max(k, 1)));
  double dummy = 0.0;
  if (u == nullptr) u = &dummy;
  if (vt == nullptr) vt = &dummy;
  dgesdd_(&jobz, &m, &n, a, &lda, s, u, &ldu, vt, &ldvt, &size, &query, iwork.data(), &info, 1);
  int lwork = std::max(1, static_cast<int>(size));
  std::vector<double> work(static_cast<std::size_t>(lwork));
  dgesdd_(&jobz, &m, &n, a, &lda, s, u, &ldu, vt, &ldvt, work.data(), &lwork, iwork.data(), &info,
          1);
  return info;
}

}  // namespace svdoporacle
