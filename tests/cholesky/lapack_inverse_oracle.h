// LAPACK routines used as the oracle of the inverse family's tests (the
// LAPACK inside the test BLAS).  Fortran interface: every argument by
// address, hidden string lengths appended.
#pragma once

#include <cstddef>

extern "C" {
void dpotrf_(const char* uplo, const int* n, double* a, const int* lda, int* info, std::size_t);
void dpotri_(const char* uplo, const int* n, double* a, const int* lda, int* info, std::size_t);
void dtrtri_(const char* uplo, const char* diag, const int* n, double* a, const int* lda, int* info,
             std::size_t, std::size_t);
void dlauum_(const char* uplo, const int* n, double* a, const int* lda, int* info, std::size_t);
void spotrf_(const char* uplo, const int* n, float* a, const int* lda, int* info, std::size_t);
}

namespace invoracle {

inline int dpotrf(char uplo, int n, double* a, int lda) {
  int info = 0;
  dpotrf_(&uplo, &n, a, &lda, &info, 1);
  return info;
}
inline int dpotri(char uplo, int n, double* a, int lda) {
  int info = 0;
  dpotri_(&uplo, &n, a, &lda, &info, 1);
  return info;
}
inline int dtrtri(char uplo, int n, double* a, int lda) {
  int info = 0;
  char diag = 'N';
  dtrtri_(&uplo, &diag, &n, a, &lda, &info, 1, 1);
  return info;
}
inline int dlauum(char uplo, int n, double* a, int lda) {
  int info = 0;
  dlauum_(&uplo, &n, a, &lda, &info, 1);
  return info;
}
inline int spotrf(char uplo, int n, float* a, int lda) {
  int info = 0;
  spotrf_(&uplo, &n, a, &lda, &info, 1);
  return info;
}

}  // namespace invoracle
