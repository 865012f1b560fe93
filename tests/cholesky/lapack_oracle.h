// LAPACK routines used as the oracle of the Cholesky tests (Fortran
// interface, hidden string lengths last).
#pragma once

#include <cstddef>

extern "C" {
void dpotrf_(const char* uplo, const int* n, double* a, const int* lda, int* info, std::size_t);
}

namespace rstest {

inline int lapack_dpotrf(char uplo, int n, double* a, int lda) {
  int info = 0;
  dpotrf_(&uplo, &n, a, &lda, &info, 1);
  return info;
}

}  // namespace rstest
