// BLAS through its reference Fortran interface.
//
// Every argument goes by address, integers are 32-bit, and each option
// letter is a one-character string whose hidden length argument (size_t,
// appended after the other arguments) is passed explicitly.  The inline
// wrappers in rs::blas take their arguments by value so that callers read
// like the formulas they implement.
#pragma once

#include <cstddef>

#include "common/blas_kernel_set.h"

extern "C" {
// Level 3
void dgemm_(const char* transa, const char* transb, const int* m, const int* n, const int* k,
            const double* alpha, const double* a, const int* lda, const double* b, const int* ldb,
            const double* beta, double* c, const int* ldc, std::size_t, std::size_t);
// The number of trailing size_t arguments must equal the number of option letters: two here, four
// for dtrsm_, one for dsymv_, none for dger_. C linkage carries no argument types, so the linker
// cannot catch a wrong count.
void dsyrk_(const char* uplo, const char* trans, const int* n, const int* k, const double* alpha,
            const double* a, const int* lda, const double* beta, double* c, const int* ldc,
            std::size_t, std::size_t);
void dtrsm_(const char* side, const char* uplo, const char* transa, const char* diag, const int* m,
            const int* n, const double* alpha, const double* a, const int* lda, double* b,
            const int* ldb, std::size_t, std::size_t, std::size_t, std::size_t);
void dtrmm_(const char* side, const char* uplo, const char* transa, const char* diag, const int* m,
            const int* n, const double* alpha, const double* a, const int* lda, double* b,
            const int* ldb, std::size_t, std::size_t, std::size_t, std::size_t);
void dsymm_(const char* side, const char* uplo, const int* m, const int* n, const double* alpha,
            const double* a, const int* lda, const double* b, const int* ldb, const double* beta,
            double* c, const int* ldc, std::size_t, std::size_t);
void dsyr2k_(const char* uplo, const char* trans, const int* n, const int* k, const double* alpha,
             const double* a, const int* lda, const double* b, const int* ldb, const double* beta,
             double* c, const int* ldc, std::size_t, std::size_t);
// Level 2
void dgemv_(const char* trans, const int* m, const int* n, const double* alpha, const double* a,
            const int* lda, const double* x, const int* incx, const double* beta, double* y,
            const int* incy, std::size_t);
void dsymv_(const char* uplo, const int* n, const double* alpha, const double* a, const int* lda,
            const double* x, const int* incx, const double* beta, double* y, const int* incy,
            std::size_t);
void dtrmv_(const char* uplo, const char* trans, const char* diag, const int* n, const double* a,
            const int* lda, double* x, const int* incx, std::size_t, std::size_t, std::size_t);
void dtrsv_(const char* uplo, const char* trans, const char* diag, const int* n, const double* a,
            const int* lda, double* x, const int* incx, std::size_t, std::size_t, std::size_t);
// No option letter, hence no trailing length.
void dger_(const int* m, const int* n, const double* alpha, const double* x, const int* incx,
           const double* y, const int* incy, double* a, const int* lda);
void dsyr2_(const char* uplo, const int* n, const double* alpha, const double* x, const int* incx,
            const double* y, const int* incy, double* a, const int* lda, std::size_t);
// Level 1
double ddot_(const int* n, const double* x, const int* incx, const double* y, const int* incy);
void daxpy_(const int* n, const double* alpha, const double* x, const int* incx, double* y,
            const int* incy);
void dscal_(const int* n, const double* alpha, double* x, const int* incx);
void dcopy_(const int* n, const double* x, const int* incx, double* y, const int* incy);
void dswap_(const int* n, double* x, const int* incx, double* y, const int* incy);
// Here c and s are scalars passed by address, unlike the matrix c of the level 3 routines.
void drot_(const int* n, double* x, const int* incx, double* y, const int* incy, const double* c,
           const double* s);
double dnrm2_(const int* n, const double* x, const int* incx);
// The result is a Fortran position: subtract 1 before indexing a C++ array. For n < 1 it is 0,
// which would then become -1.
int idamax_(const int* n, const double* x, const int* incx);
// Single precision
void strsm_(const char* side, const char* uplo, const char* transa, const char* diag, const int* m,
            const int* n, const float* alpha, const float* a, const int* lda, float* b,
            const int* ldb, std::size_t, std::size_t, std::size_t, std::size_t);
void ssyrk_(const char* uplo, const char* trans, const int* n, const int* k, const float* alpha,
            const float* a, const int* lda, const float* beta, float* c, const int* ldc,
            std::size_t, std::size_t);
void sgemv_(const char* trans, const int* m, const int* n, const float* alpha, const float* a,
            const int* lda, const float* x, const int* incx, const float* beta, float* y,
            const int* incy, std::size_t);
#if RYNSOLVE_PRIVATE_BLAS
// The private BLIS's teardown: frees its buffer pools (they are made on the
// first BLAS call and live as long as the library).
void bli_finalize(void);
#endif
}

namespace rs::blas {

// The sizes describe the operands after ta and tb are applied: c is m by n and k is the inner
// dimension. c must not overlap a or b, which holds in the block tasks because the target is a
// different block from the two being read.
inline void dgemm(char ta, char tb, int m, int n, int k, double alpha, const double* a, int lda,
                  const double* b, int ldb, double beta, double* c, int ldc) {
#if RYNSOLVE_PRIVATE_BLAS && defined(RYNSOLVE_BUILDING_LIBRARY)
  // Taken only when both macros are set. An inline function needs one definition across a program,
  // so sources linked together must agree on these macros.
  dgemm_by_shape(ta, tb, m, n, k, alpha, a, lda, b, ldb, beta, c, ldc);
#else
  // The by-value parameters are local copies, so their addresses stay valid for the whole call.
  // &ta points to one character with no terminator, which is why the length 1 has to be passed.
  dgemm_(&ta, &tb, &m, &n, &k, &alpha, a, &lda, b, &ldb, &beta, c, &ldc, 1, 1);
#endif
}
// Only the uplo triangle of c is read and written. n is the order of c and k the inner dimension,
// so a is n by k for trans 'N' and k by n for 'T'. The lower product task passes an ht by nb block
// with 'T', giving n = nb and k = ht.
inline void dsyrk(char uplo, char trans, int n, int k, double alpha, const double* a, int lda,
                  double beta, double* c, int ldc) {
  dsyrk_(&uplo, &trans, &n, &k, &alpha, a, &lda, &beta, c, &ldc, 1, 1);
}
// Solves op(a)*X = alpha*b for side 'L' or X*op(a) = alpha*b for 'R' and leaves X in b. An alpha
// of -1 therefore negates and solves in one call: with 1 by 1 blocks a = 2 and b = 6, b becomes
// -3. A zero on the diagonal is not tested for.
inline void dtrsm(char side, char uplo, char ta, char diag, int m, int n, double alpha,
                  const double* a, int lda, double* b, int ldb) {
#if RYNSOLVE_PRIVATE_BLAS && defined(RYNSOLVE_BUILDING_LIBRARY)
  dtrsm_by_shape(side, uplo, ta, diag, m, n, alpha, a, lda, b, ldb);
#else
  dtrsm_(&side, &uplo, &ta, &diag, &m, &n, &alpha, a, &lda, b, &ldb, 1, 1, 1, 1);
#endif
}
// m and n are the sizes of b, which is overwritten; the triangle a has order m for side 'L' and n
// for 'R'. The inverse task thus passes (h, nb) with 'L' but (nb, h) with 'R', and its diagonal
// block is h by h in both cases.
inline void dtrmm(char side, char uplo, char ta, char diag, int m, int n, double alpha,
                  const double* a, int lda, double* b, int ldb) {
  dtrmm_(&side, &uplo, &ta, &diag, &m, &n, &alpha, a, &lda, b, &ldb, 1, 1, 1, 1);
}
// side tells whether the symmetric a stands left or right of b. Just its uplo triangle is read, so
// the other may hold unrelated data.
inline void dsymm(char side, char uplo, int m, int n, double alpha, const double* a, int lda,
                  const double* b, int ldb, double beta, double* c, int ldc) {
  dsymm_(&side, &uplo, &m, &n, &alpha, a, &lda, b, &ldb, &beta, c, &ldc, 1, 1);
}
// Adds both a*b' and b*a' (transposed forms for trans 'T'), which keeps c symmetric: 1 by 1 values
// 2 and 3 with alpha 1 add 12.
inline void dsyr2k(char uplo, char trans, int n, int k, double alpha, const double* a, int lda,
                   const double* b, int ldb, double beta, double* c, int ldc) {
  dsyr2k_(&uplo, &trans, &n, &k, &alpha, a, &lda, b, &ldb, &beta, c, &ldc, 1, 1);
}
// Unlike in dgemm, m and n are the sizes of a as stored. With trans 'T', x therefore has m entries
// and y has n.
inline void dgemv(char trans, int m, int n, double alpha, const double* a, int lda, const double* x,
                  int incx, double beta, double* y, int incy) {
  dgemv_(&trans, &m, &n, &alpha, a, &lda, x, &incx, &beta, y, &incy, 1);
}
inline void dsymv(char uplo, int n, double alpha, const double* a, int lda, const double* x,
                  int incx, double beta, double* y, int incy) {
  dsymv_(&uplo, &n, &alpha, a, &lda, x, &incx, &beta, y, &incy, 1);
}
inline void dtrmv(char uplo, char trans, char diag, int n, const double* a, int lda, double* x,
                  int incx) {
  dtrmv_(&uplo, &trans, &diag, &n, a, &lda, x, &incx, 1, 1, 1);
}
// x enters as the right-hand side and leaves as the solution, so a caller that still needs the
// former must copy it first.
inline void dtrsv(char uplo, char trans, char diag, int n, const double* a, int lda, double* x,
                  int incx) {
  dtrsv_(&uplo, &trans, &diag, &n, a, &lda, x, &incx, 1, 1, 1);
}
// There is no beta: the product is added to a, which must already hold valid values.
inline void dger(int m, int n, double alpha, const double* x, int incx, const double* y, int incy,
                 double* a, int lda) {
  dger_(&m, &n, &alpha, x, &incx, y, &incy, a, &lda);
}
inline void dsyr2(char uplo, int n, double alpha, const double* x, int incx, const double* y,
                  int incy, double* a, int lda) {
  dsyr2_(&uplo, &n, &alpha, x, &incx, y, &incy, a, &lda, 1);
}
inline double ddot(int n, const double* x, int incx, const double* y, int incy) {
  return ddot_(&n, x, &incx, y, &incy);
}
// With n <= 0 or alpha equal to 0, y is left as it was.
inline void daxpy(int n, double alpha, const double* x, int incx, double* y, int incy) {
  daxpy_(&n, &alpha, x, &incx, y, &incy);
}
// A stride of lda walks along a row of a column-major matrix: with lda = 5 the entries scaled are
// x[0], x[5], x[10].
inline void dscal(int n, double alpha, double* x, int incx) { dscal_(&n, &alpha, x, &incx); }
// The source comes first and the destination second, the reverse of memcpy. A negative stride
// starts at the far end: n = 3 with incx = -1 reads x[2], x[1], x[0].
inline void dcopy(int n, const double* x, int incx, double* y, int incy) {
  dcopy_(&n, x, &incx, y, &incy);
}
inline void dswap(int n, double* x, int incx, double* y, int incy) {
  dswap_(&n, x, &incx, y, &incy);
}
// Both results use the old values: x becomes c*x + s*y and y becomes c*y - s*x. With c = 0 and s =
// 1, the pair (2, 3) turns into (3, -2).
inline void drot(int n, double* x, int incx, double* y, int incy, double c, double s) {
  drot_(&n, x, &incx, y, &incy, &c, &s);
}
inline double dnrm2(int n, const double* x, int incx) { return dnrm2_(&n, x, &incx); }
// 1-based index of the entry of largest magnitude, as the BLAS returns it.
inline int idamax(int n, const double* x, int incx) { return idamax_(&n, x, &incx); }
// Calls the Fortran routine directly in every build, whereas dtrsm may go through a shape-based
// choice.
inline void strsm(char side, char uplo, char ta, char diag, int m, int n, float alpha,
                  const float* a, int lda, float* b, int ldb) {
  strsm_(&side, &uplo, &ta, &diag, &m, &n, &alpha, a, &lda, b, &ldb, 1, 1, 1, 1);
}
inline void ssyrk(char uplo, char trans, int n, int k, float alpha, const float* a, int lda,
                  float beta, float* c, int ldc) {
  ssyrk_(&uplo, &trans, &n, &k, &alpha, a, &lda, &beta, c, &ldc, 1, 1);
}
// With beta equal to 0, y is set without being read, so it may be uninitialised on entry.
inline void sgemv(char trans, int m, int n, float alpha, const float* a, int lda, const float* x,
                  int incx, float beta, float* y, int incy) {
  sgemv_(&trans, &m, &n, &alpha, a, &lda, x, &incx, &beta, y, &incy, 1);
}

}  // namespace rs::blas
