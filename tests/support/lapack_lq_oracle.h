// Thin wrappers of the LAPACK routines that serve as the oracle of the LQ
// tests (sizing their workspace by query), and the measures these tests
// share.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "common/blas.h"
#include "support/lapack_oracle.h"
#include "support/matrices.h"

namespace lqtest {

using rstest::Mat;

// ---- LAPACK wrappers ------------------------------------------------------

inline int lapack_gelqf(int m, int n, double* a, int lda, double* tau) {
  int info = 0, lwork = -1;
  double q = 0;
  dgelqf_(&m, &n, a, &lda, tau, &q, &lwork, &info);
  lwork = std::max(1, static_cast<int>(q));
  std::vector<double> w(static_cast<size_t>(lwork));
  dgelqf_(&m, &n, a, &lda, tau, w.data(), &lwork, &info);
  return info;
}

inline int lapack_gelqt(int m, int n, int mb, double* a, int lda, double* t, int ldt) {
  int info = 0;
  std::vector<double> w(static_cast<size_t>(std::max(1, mb * m)));
  dgelqt_(&m, &n, &mb, a, &lda, t, &ldt, w.data(), &info);
  return info;
}

inline int lapack_orglq(int m, int n, int k, double* a, int lda, const double* tau) {
  int info = 0, lwork = -1;
  double q = 0;
  dorglq_(&m, &n, &k, a, &lda, tau, &q, &lwork, &info);
  lwork = std::max(1, static_cast<int>(q));
  std::vector<double> w(static_cast<size_t>(lwork));
  dorglq_(&m, &n, &k, a, &lda, tau, w.data(), &lwork, &info);
  return info;
}

inline int lapack_ormlq(char side, char trans, int m, int n, int k, const double* a, int lda,
                        const double* tau, double* c, int ldc) {
  int info = 0, lwork = -1;
  double q = 0;
  dormlq_(&side, &trans, &m, &n, &k, a, &lda, tau, c, &ldc, &q, &lwork, &info, 1, 1);
  lwork = std::max(1, static_cast<int>(q));
  std::vector<double> w(static_cast<size_t>(lwork));
  dormlq_(&side, &trans, &m, &n, &k, a, &lda, tau, c, &ldc, w.data(), &lwork, &info, 1, 1);
  return info;
}

inline int lapack_gebrd(int m, int n, double* a, int lda, double* d, double* e, double* tauq,
                        double* taup) {
  int info = 0, lwork = -1;
  double q = 0;
  dgebrd_(&m, &n, a, &lda, d, e, tauq, taup, &q, &lwork, &info);
  lwork = std::max(1, static_cast<int>(q));
  std::vector<double> w(static_cast<size_t>(lwork));
  dgebrd_(&m, &n, a, &lda, d, e, tauq, taup, w.data(), &lwork, &info);
  return info;
}

inline int lapack_ormbr(char vect, char side, char trans, int m, int n, int k, const double* a,
                        int lda, const double* tau, double* c, int ldc) {
  int info = 0, lwork = -1;
  double q = 0;
  dormbr_(&vect, &side, &trans, &m, &n, &k, a, &lda, tau, c, &ldc, &q, &lwork, &info, 1, 1, 1);
  lwork = std::max(1, static_cast<int>(q));
  std::vector<double> w(static_cast<size_t>(lwork));
  dormbr_(&vect, &side, &trans, &m, &n, &k, a, &lda, tau, c, &ldc, w.data(), &lwork, &info, 1, 1,
          1);
  return info;
}

inline int lapack_gels(int m, int n, int nrhs, double* a, int lda, double* b, int ldb) {
  int info = 0, lwork = -1;
  double q = 0;
  const char tr = 'N';
  dgels_(&tr, &m, &n, &nrhs, a, &lda, b, &ldb, &q, &lwork, &info, 1);
  lwork = std::max(1, static_cast<int>(q));
  std::vector<double> w(static_cast<size_t>(lwork));
  dgels_(&tr, &m, &n, &nrhs, a, &lda, b, &ldb, w.data(), &lwork, &info, 1);
  return info;
}

// T of k row-stored forward reflectors of order n.
inline void lapack_larft_rows(int n, int k, const double* v, int ldv, const double* tau, double* t,
                              int ldt) {
  const char d = 'F', s = 'R';
  dlarft_(&d, &s, &n, &k, v, &ldv, tau, t, &ldt, 1, 1);
}

inline void lapack_larfb_rows(char side, char trans, int m, int n, int k, const double* v, int ldv,
                              const double* t, int ldt, double* c, int ldc) {
  const char d = 'F', s = 'R';
  int ldw = side == 'L' ? std::max(1, n) : std::max(1, m);
  std::vector<double> w(static_cast<size_t>(ldw) * static_cast<size_t>(k));
  dlarfb_(&side, &trans, &d, &s, &m, &n, &k, v, &ldv, t, &ldt, c, &ldc, w.data(), &ldw, 1, 1, 1, 1);
}

// ---- measures ---------------------------------------------------------------

// max |a(i, j) - b(i, j)| over the leading m by n block.
template <typename A, typename B>
double max_diff(const A& a, const B& b, int32_t m, int32_t n) {
  double d = 0;
  for (int32_t j = 0; j < n; ++j)
    for (int32_t i = 0; i < m; ++i) d = std::max(d, std::fabs(a(i, j) - b(i, j)));
  return d;
}

// || Q Q' - I ||_F / (n eps) for the m by n matrix Q of orthonormal rows.
inline double row_orthogonality(const Mat& q) {
  const int32_t m = q.m, n = q.n;
  if (m == 0) return 0;
  Mat g(m, m);
  // G := Q * Q'
  rs::blas::dgemm('N', 'T', m, m, n, 1.0, q.data(), q.ld, q.data(), q.ld, 0.0, g.data(), g.ld);
  for (int32_t i = 0; i < m; ++i) g(i, i) -= 1.0;
  return rstest::frobenius(g) / (std::max(1, n) * rstest::kEps);
}

// || A - L Q ||_F / (||A||_F n eps), L the lower trapezoid of the factored
// array (m by k) and Q the k by n matrix of orthonormal rows.
inline double lq_residual(const Mat& a, const Mat& factored, const Mat& q) {
  const int32_t m = a.m, n = a.n, k = std::min(m, n);
  Mat l(m, k);
  for (int32_t j = 0; j < k; ++j)
    for (int32_t i = j; i < m; ++i) l(i, j) = factored(i, j);
  Mat r = a;
  // R := A - L * Q
  if (m > 0 && n > 0 && k > 0)
    rs::blas::dgemm('N', 'N', m, n, k, -1.0, l.data(), l.ld, q.data(), q.ld, 1.0, r.data(), r.ld);
  const double an = rstest::frobenius(a);
  return an == 0 ? rstest::frobenius(r)
                 : rstest::frobenius(r) / (an * std::max(1, n) * rstest::kEps);
}

}  // namespace lqtest
