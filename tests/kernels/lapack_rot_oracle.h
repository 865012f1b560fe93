// LAPACK routines used as the oracle of the rotation, merge and random-vector
// tests (reference Fortran interface of the OpenBLAS the tests link; option
// letters are one-character strings with their hidden size_t lengths).
#pragma once

#include <cstddef>

extern "C" {
double dlapy2_(const double* x, const double* y);
void dlartg_(const double* f, const double* g, double* c, double* s, double* r);
void dlasr_(const char* side, const char* pivot, const char* direct, const int* m, const int* n,
            const double* c, const double* s, double* a, const int* lda, std::size_t, std::size_t,
            std::size_t);
void dlamrg_(const int* n1, const int* n2, const double* a, const int* dtrd1, const int* dtrd2,
             int* index);
void dlarnv_(const int* idist, int* iseed, const int* n, double* x);
}
