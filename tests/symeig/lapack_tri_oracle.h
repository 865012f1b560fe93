// LAPACK routines used as the oracle of the tridiagonal eigen solvers
// (reference Fortran interface of the OpenBLAS the tests link; option
// letters are one-character strings with their hidden size_t lengths).
#pragma once

#include <cstddef>
#include <vector>

extern "C" {
void dsterf_(const int* n, double* d, double* e, int* info);
void dsteqr_(const char* compz, const int* n, double* d, double* e, double* z, const int* ldz,
             double* work, int* info, std::size_t);
void dstedc_(const char* compz, const int* n, double* d, double* e, double* z, const int* ldz,
             double* work, const int* lwork, int* iwork, const int* liwork, int* info, std::size_t);
// orgati is a Fortran LOGICAL (a 4-byte integer, non-zero for true).
void dlaed6_(const int* kniter, const int* orgati, const double* rho, const double* d,
             const double* z, const double* finit, double* tau, int* info);
void dlaev2_(const double* a, const double* b, const double* c, double* rt1, double* rt2,
             double* cs1, double* sn1);
void dlae2_(const double* a, const double* b, const double* c, double* rt1, double* rt2);
}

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
