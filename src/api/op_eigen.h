// The eigen operation and its two methods.
#pragma once

#include <cstdint>

#include "kernels/kernels_tuning.h"
#include "rynsolve.h"

namespace rs {

// op_eigen (the solver's second slot): byte 0 of the options block non-zero
// selects op_eigen_symmetric, zero op_eigen_general.  n < 0 returns
// kStatusRejected with nothing made.
int32_t op_eigen(SolverObject* solver, double* a, int32_t n, double* values, double* vectors);

// Doubles of driver workspace the symmetric method hands to symeig_driver,
// a fixed allotment at least symeig_driver_work(job, n): values only
// kSymmetricValuesWorkPerRow * n; with vectors ('V') 2n^2 +
// kSymmetricVectorsWorkPerRow * n + kSymmetricVectorsWorkExtra (the last
// kQrApplyBlockLarge^2, the back-transformation's block factor).
inline constexpr int64_t kSymmetricValuesWorkPerRow = 288;
inline constexpr int64_t kSymmetricVectorsWorkPerRow = 6;
inline constexpr int64_t kSymmetricVectorsWorkExtra =
    int64_t{kQrApplyBlockLarge} * kQrApplyBlockLarge;
int64_t op_eigen_symmetric_work(char job, int32_t n);

// Symmetric method: n real eigenvalues, descending, and with vectors given
// the orthonormal eigenvectors as the columns of the row-major vectors
// array, which also holds the input (A is then neither read nor written).
// Working arrays come from the solver's pool (op_eigen_symmetric_work(job,
// n) doubles, besides n doubles and up to 13n + 3 int32); an array of
// kOperationByteLimit bytes or more gives kStatusRejected before anything
// is made.  Statuses: kStatusOk,
// kStatusRejected, kStatusAllocationFailed, kStatusNonFiniteInput (a NaN or
// infinite entry in the triangle read, before anything is made), the
// driver's kStatusNoConvergence (nothing transposed or sorted), the sort's
// kStatusRejected or kStatusSortStack.  Cost: the driver's (about 4/3 n^3
// values only, up to about 4.7 n^3 with vectors) plus O(n^2) for the
// transpose and the sort.
int32_t op_eigen_symmetric(SolverObject* solver, double* a, int32_t n, double* values,
                           double* vectors);

// General method: n eigenvalues as (real, imaginary) pairs in values (2n
// doubles), descending by real part, a pair's positive imaginary part
// first; with vectors given, the unit right eigenvectors as the columns of
// the row-major vectors array (a pair's real and imaginary parts in its two
// columns, its largest component real).  A is only read.  Working arrays
// come from the solver's pool (geneig_driver_work(job, n) doubles, the n^2
// copy of A, 8n int32); an array of kOperationByteLimit bytes or more
// gives kStatusRejected before anything is made.  Statuses: kStatusOk,
// kStatusRejected, kStatusAllocationFailed, kStatusNonFiniteInput, the
// driver's kStatusNoConvergence, the sort's kStatusRejected or
// kStatusSortStack.
// Cost: the driver's (about 10 n^3 values only, 25 n^3 with vectors) plus
// O(n^2).
int32_t op_eigen_general(SolverObject* solver, double* a, int32_t n, double* values,
                         double* vectors);

// interleave_eigenvalues: values (n real parts on entry, 2n doubles of
// room) becomes n pairs (real, imaginary) with the imaginary parts from
// imag, which may be the second half of values: imag is first copied into
// scratch (n doubles).  Cost: 3n copies.
void interleave_eigenvalues(int32_t n, double* values, const double* imag, double* scratch);

}  // namespace rs
