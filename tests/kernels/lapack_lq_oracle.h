// LAPACK routines used as the oracle of the LQ tests (reference Fortran
// interface from the OpenBLAS the tests link, hidden string lengths passed
// explicitly), thin wrappers that size their workspace by query, and the
// guarded arrays the LQ tests put around every argument.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "common/blas.h"
#include "support/matrices.h"

extern "C" {
void dgelqf_(const int* m, const int* n, double* a, const int* lda, double* tau, double* work,
             const int* lwork, int* info);
void dgelqt_(const int* m, const int* n, const int* mb, double* a, const int* lda, double* t,
             const int* ldt, double* work, int* info);
void dorglq_(const int* m, const int* n, const int* k, double* a, const int* lda, const double* tau,
             double* work, const int* lwork, int* info);
void dormlq_(const char* side, const char* trans, const int* m, const int* n, const int* k,
             const double* a, const int* lda, const double* tau, double* c, const int* ldc,
             double* work, const int* lwork, int* info, std::size_t, std::size_t);
void dgebrd_(const int* m, const int* n, double* a, const int* lda, double* d, double* e,
             double* tauq, double* taup, double* work, const int* lwork, int* info);
void dormbr_(const char* vect, const char* side, const char* trans, const int* m, const int* n,
             const int* k, const double* a, const int* lda, const double* tau, double* c,
             const int* ldc, double* work, const int* lwork, int* info, std::size_t, std::size_t,
             std::size_t);
void dgels_(const char* trans, const int* m, const int* n, const int* nrhs, double* a,
            const int* lda, double* b, const int* ldb, double* work, const int* lwork, int* info,
            std::size_t);
void dlarft_(const char* direct, const char* storev, const int* n, const int* k, const double* v,
             const int* ldv, const double* tau, double* t, const int* ldt, std::size_t,
             std::size_t);
void dlarfb_(const char* side, const char* trans, const char* direct, const char* storev,
             const int* m, const int* n, const int* k, const double* v, const int* ldv,
             const double* t, const int* ldt, double* c, const int* ldc, double* work,
             const int* ldwork, std::size_t, std::size_t, std::size_t, std::size_t);
}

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

// ---- guarded arrays -------------------------------------------------------

// Guard cells hold this NaN; routines must neither write nor need them.
inline constexpr uint64_t kGuardBits = 0x7FF8DEAD0000BEEFull;
// Workspace on entry holds this NaN: a routine that reads workspace before
// writing it spreads NaN into its results.
inline constexpr uint64_t kPoisonBits = 0x7FF8BAD00000F00Dull;
inline const double kGuard = std::bit_cast<double>(kGuardBits);
inline const double kPoison = std::bit_cast<double>(kPoisonBits);
inline constexpr int32_t kGuardLen = 16;

// Column-major m by n block with leading dimension ld >= m: guard cells
// before and after the array and in rows m..ld-1 of every column.
struct GuardedMat {
  int32_t m = 0, n = 0, ld = 1;
  std::vector<double> buf;

  GuardedMat(int32_t rows, int32_t cols, int32_t gap_rows = 3)
      : m(rows),
        n(cols),
        ld(std::max(1, rows + gap_rows)),
        buf(static_cast<size_t>(2 * kGuardLen) + static_cast<size_t>(ld) * std::max(0, cols),
            kGuard) {
    for (int32_t j = 0; j < n; ++j)
      for (int32_t i = 0; i < m; ++i) (*this)(i, j) = 0.0;
  }
  explicit GuardedMat(const Mat& a, int32_t gap_rows = 3) : GuardedMat(a.m, a.n, gap_rows) {
    for (int32_t j = 0; j < n; ++j)
      for (int32_t i = 0; i < m; ++i) (*this)(i, j) = a(i, j);
  }
  double* data() { return buf.data() + kGuardLen; }
  const double* data() const { return buf.data() + kGuardLen; }
  double& operator()(int32_t i, int32_t j) {
    return data()[static_cast<size_t>(i) + static_cast<size_t>(j) * ld];
  }
  double operator()(int32_t i, int32_t j) const {
    return data()[static_cast<size_t>(i) + static_cast<size_t>(j) * ld];
  }
  double* at(int32_t i, int32_t j) { return &(*this)(i, j); }
  Mat mat() const {
    Mat r(m, n);
    for (int32_t j = 0; j < n; ++j)
      for (int32_t i = 0; i < m; ++i) r(i, j) = (*this)(i, j);
    return r;
  }
  // True when every guard cell still holds the guard pattern.
  bool guards_intact() const {
    auto ok = [](double x) { return std::bit_cast<uint64_t>(x) == kGuardBits; };
    for (int32_t i = 0; i < kGuardLen; ++i)
      if (!ok(buf[static_cast<size_t>(i)]) || !ok(buf[buf.size() - 1 - static_cast<size_t>(i)]))
        return false;
    for (int32_t j = 0; j < n; ++j)
      for (int32_t i = m; i < ld; ++i)
        if (!ok((*this)(i, j))) return false;
    return true;
  }
};

// A vector of len doubles between guard cells; the inside starts as fill
// (the poison NaN for workspace).
struct GuardedVec {
  std::vector<double> buf;
  size_t len;
  explicit GuardedVec(size_t n, double fill = kPoison)
      : buf(n + 2 * static_cast<size_t>(kGuardLen), kGuard), len(n) {
    std::fill(buf.begin() + kGuardLen, buf.begin() + kGuardLen + static_cast<std::ptrdiff_t>(n),
              fill);
  }
  double* data() { return buf.data() + kGuardLen; }
  double& operator[](size_t i) { return data()[i]; }
  bool guards_intact() const {
    for (size_t i = 0; i < static_cast<size_t>(kGuardLen); ++i)
      if (std::bit_cast<uint64_t>(buf[i]) != kGuardBits ||
          std::bit_cast<uint64_t>(buf[buf.size() - 1 - i]) != kGuardBits)
        return false;
    return true;
  }
  // True when the inside still holds its entry fill, bit for bit.
  bool untouched(double fill = kPoison) const {
    for (size_t i = 0; i < len; ++i)
      if (std::bit_cast<uint64_t>(buf[kGuardLen + i]) != std::bit_cast<uint64_t>(fill))
        return false;
    return true;
  }
};

// Bitwise equality of two guarded matrices (values and guards alike).
inline bool same_bits(const GuardedMat& a, const GuardedMat& b) {
  if (a.buf.size() != b.buf.size()) return false;
  for (size_t i = 0; i < a.buf.size(); ++i)
    if (std::bit_cast<uint64_t>(a.buf[i]) != std::bit_cast<uint64_t>(b.buf[i])) return false;
  return true;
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
