// LAPACK routines that serve as the oracle of the bidiagonal singular value
// tests (reference Fortran interface of the OpenBLAS the tests link; option
// letters are one-character strings with their hidden size_t lengths), with
// thin wrappers that size their workspace.
#pragma once

#include <cstddef>
#include <vector>

extern "C" {
void dbdsqr_(const char* uplo, const int* n, const int* ncvt, const int* nru, const int* ncc,
             double* d, double* e, double* vt, const int* ldvt, double* u, const int* ldu,
             double* c, const int* ldc, double* work, int* info, std::size_t);
void dlasdq_(const char* uplo, const int* sqre, const int* n, const int* ncvt, const int* nru,
             const int* ncc, double* d, double* e, double* vt, const int* ldvt, double* u,
             const int* ldu, double* c, const int* ldc, double* work, int* info, std::size_t);
void dlasq1_(const int* n, double* d, double* e, double* work, int* info);
void dlasq2_(const int* n, double* z, int* info);
void dlas2_(const double* f, const double* g, const double* h, double* ssmin, double* ssmax);
void dlasv2_(const double* f, const double* g, const double* h, double* ssmin, double* ssmax,
             double* snr, double* csr, double* snl, double* csl);
}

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
