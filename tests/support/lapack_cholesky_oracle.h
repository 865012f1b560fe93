// Wrappers of the LAPACK routines that serve as the oracle of the Cholesky
// family's and the inverse family's tests: each returns LAPACK's info.
#pragma once

#include "support/lapack_oracle.h"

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
