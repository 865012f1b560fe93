// Thin wrappers of the LAPACK routines that serve as the oracle of the
// Householder and QR tests, sizing their workspace by query.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "support/lapack_oracle.h"

namespace qrtest::lapack {

// On return alpha holds the leading entry of the reflected vector and x holds the tail of v, whose
// first entry is an implicit 1.
inline void larfg(int n, double* alpha, double* x, int incx, double* tau) {
  dlarfg_(&n, alpha, x, &incx, tau);
}
inline void larf(char side, int m, int n, const double* v, int incv, double tau, double* c,
                 int ldc) {
  // One entry per column of c for side 'L', per row otherwise: a 5 by 3 c needs 3 from the left
  // and 5 from the right. The extra entry keeps the buffer nonempty when that dimension is 0.
  std::vector<double> work(static_cast<size_t>(side == 'L' ? n : m) + 1);
  // The trailing 1 is the hidden length Fortran expects for the character argument side.
  dlarf_(&side, &m, &n, v, &incv, &tau, c, &ldc, work.data(), 1);
}
inline void larfx(char side, int m, int n, const double* v, double tau, double* c, int ldc) {
  std::vector<double> work(static_cast<size_t>(side == 'L' ? n : m) + 1);
  dlarfx_(&side, &m, &n, v, &tau, c, &ldc, work.data(), 1);
}
// Applies the reflector from both sides of a symmetric c, of which just the lower triangle is
// referenced and updated.
inline void larfy(int n, const double* v, double tau, double* c, int ldc) {
  std::vector<double> work(static_cast<size_t>(n) + 1);
  const int one = 1;
  const char uplo = 'L';
  dlarfy_(&uplo, &n, v, &one, &tau, c, &ldc, work.data(), 1);
}
inline void larft(char direct, char storev, int n, int k, const double* v, int ldv,
                  const double* tau, double* t, int ldt) {
  dlarft_(&direct, &storev, &n, &k, v, &ldv, tau, t, &ldt, 1, 1);
}
inline void larfb(char side, char trans, int m, int n, int k, const double* v, int ldv,
                  const double* t, int ldt, double* c, int ldc) {
  // LAPACK rejects a leading dimension below 1, so an empty c still gets ldwork 1.
  const int ldwork = side == 'L' ? (n > 0 ? n : 1) : (m > 0 ? m : 1);
  std::vector<double> work(static_cast<size_t>(ldwork) * k + 1);
  // Forward, columnwise storage is the layout geqrf and geqrt leave, so t must be the upper
  // triangular factor that goes with it.
  const char direct = 'F', storev = 'C';
  dlarfb_(&side, &trans, &direct, &storev, &m, &n, &k, v, &ldv, t, &ldt, c, &ldc, work.data(),
          &ldwork, 1, 1, 1, 1);
}
inline int geqrf(int m, int n, double* a, int lda, double* tau) {
  int info = 0, lwork = -1;
  double q = 0;
  // With lwork -1 this call factors nothing and just writes the preferred workspace size into q,
  // so a reaches the second call intact.
  dgeqrf_(&m, &n, a, &lda, tau, &q, &lwork, &info);
  // The size comes back as a double; adding 1 after truncation covers a fractional loss and keeps
  // lwork at least 1.
  lwork = static_cast<int>(q) + 1;
  std::vector<double> work(static_cast<size_t>(lwork));
  dgeqrf_(&m, &n, a, &lda, tau, work.data(), &lwork, &info);
  return info;
}
inline int geqr2(int m, int n, double* a, int lda, double* tau) {
  int info = 0;
  std::vector<double> work(static_cast<size_t>(n) + 1);
  dgeqr2_(&m, &n, a, &lda, tau, work.data(), &info);
  return info;
}
// Column blocks of width nb each leave their own triangular factor, side by side in t, so ldt must
// be at least nb.
inline int geqrt(int m, int n, int nb, double* a, int lda, double* t, int ldt) {
  int info = 0;
  std::vector<double> work(static_cast<size_t>(nb) * (n > 0 ? n : 1) + 1);
  dgeqrt_(&m, &n, &nb, a, &lda, t, &ldt, work.data(), &info);
  return info;
}
// The recursive variant takes no workspace, needs m >= n and fills one n by n triangular factor.
inline int geqrt3(int m, int n, double* a, int lda, double* t, int ldt) {
  int info = 0;
  dgeqrt3_(&m, &n, a, &lda, t, &ldt, &info);
  return info;
}
inline int ormqr(char side, char trans, int m, int n, int k, const double* a, int lda,
                 const double* tau, double* c, int ldc) {
  int info = 0, lwork = -1;
  double q = 0;
  dormqr_(&side, &trans, &m, &n, &k, a, &lda, tau, c, &ldc, &q, &lwork, &info, 1, 1);
  lwork = static_cast<int>(q) + 1;
  std::vector<double> work(static_cast<size_t>(lwork));
  dormqr_(&side, &trans, &m, &n, &k, a, &lda, tau, c, &ldc, work.data(), &lwork, &info, 1, 1);
  return info;
}
// Replaces the k reflectors in a with the first n columns of the explicit Q, which requires m >= n
// >= k.
inline int orgqr(int m, int n, int k, double* a, int lda, const double* tau) {
  int info = 0, lwork = -1;
  double q = 0;
  dorgqr_(&m, &n, &k, a, &lda, tau, &q, &lwork, &info);
  lwork = static_cast<int>(q) + 1;
  std::vector<double> work(static_cast<size_t>(lwork));
  dorgqr_(&m, &n, &k, a, &lda, tau, work.data(), &lwork, &info);
  return info;
}
inline int org2r(int m, int n, int k, double* a, int lda, const double* tau) {
  int info = 0;
  std::vector<double> work(static_cast<size_t>(n) + 1);
  dorg2r_(&m, &n, &k, a, &lda, tau, work.data(), &info);
  return info;
}
// The solution overwrites the first n rows of b, so ldb must be at least max(m, n) even when m <
// n. A positive info means a triangular factor with a zero diagonal entry, and no solution.
inline int gels(int m, int n, int nrhs, double* a, int lda, double* b, int ldb) {
  int info = 0, lwork = -1;
  double q = 0;
  const char trans = 'N';
  dgels_(&trans, &m, &n, &nrhs, a, &lda, b, &ldb, &q, &lwork, &info, 1);
  lwork = static_cast<int>(q) + 1;
  std::vector<double> work(static_cast<size_t>(lwork));
  dgels_(&trans, &m, &n, &nrhs, a, &lda, b, &ldb, work.data(), &lwork, &info, 1);
  return info;
}

}  // namespace qrtest::lapack
