// A plain-loop BLAS subset linked into this test program only: its
// definitions take the place of the optimised BLAS for every call the
// library makes here, so that the compiler's instrumentation (in particular
// ThreadSanitizer's) sees each read and write of the matrix blocks, and so
// that results do not depend on a BLAS's own threading or memory buffers.
//
// Covered: dgemm, dsyrk, dtrsm, dtrmm, dgemv, dtrmv, ddot, dscal, daxpy,
// dcopy, in full generality (every transpose, side, triangle and diagonal
// option), with the reference semantics for alpha = 0 and beta = 0 (C is
// then not read; dtrmm with alpha = 0 sets B to zero without reading A).
// Speed is not a goal: the test matrices are small.
#include <cstddef>
#include <cstdint>

#include "common/blas.h"

namespace {

inline bool is(const char* option, char letter) {
  const char c = *option;
  return c == letter || c == letter + ('a' - 'A');
}

// Element (i, j) of a column-major array with leading dimension ld.
inline double& at(double* a, int ld, int i, int j) {
  return a[static_cast<int64_t>(i) + static_cast<int64_t>(j) * ld];
}
inline double at(const double* a, int ld, int i, int j) {
  return a[static_cast<int64_t>(i) + static_cast<int64_t>(j) * ld];
}

inline double* ptr(double* a, int ld, int i, int j) { return &at(a, ld, i, j); }
inline const double* ptr(const double* a, int ld, int i, int j) {
  return a + static_cast<int64_t>(i) + static_cast<int64_t>(j) * ld;
}

inline int64_t start_of(int n, int inc) { return inc >= 0 ? 0 : static_cast<int64_t>(1 - n) * inc; }

}  // namespace

extern "C" {

void dgemm_(const char* transa, const char* transb, const int* m, const int* n, const int* k,
            const double* alpha, const double* a, const int* lda, const double* b, const int* ldb,
            const double* beta, double* c, const int* ldc, std::size_t, std::size_t) {
  const bool ta = !is(transa, 'N'), tb = !is(transb, 'N');
  const int M = *m, N = *n, K = *k, la = *lda, lb = *ldb, lc = *ldc;
  for (int j = 0; j < N; ++j) {
    double* cj = ptr(c, lc, 0, j);
    for (int i = 0; i < M; ++i) cj[i] = *beta == 0.0 ? 0.0 : *beta * cj[i];
    if (*alpha == 0.0) continue;
    if (!ta) {
      // Column j of C gains alpha * A(:, l) * op(B)(l, j) for every l.
      for (int l = 0; l < K; ++l) {
        const double y = *alpha * (tb ? at(b, lb, j, l) : at(b, lb, l, j));
        const double* al = ptr(a, la, 0, l);
        for (int i = 0; i < M; ++i) cj[i] += al[i] * y;
      }
    } else {
      for (int i = 0; i < M; ++i) {
        const double* ai = ptr(a, la, 0, i);
        double s = 0.0;
        for (int l = 0; l < K; ++l) s += ai[l] * (tb ? at(b, lb, j, l) : at(b, lb, l, j));
        cj[i] += *alpha * s;
      }
    }
  }
}

void dsyrk_(const char* uplo, const char* trans, const int* n, const int* k, const double* alpha,
            const double* a, const int* lda, const double* beta, double* c, const int* ldc,
            std::size_t, std::size_t) {
  const bool upper = is(uplo, 'U'), t = !is(trans, 'N');
  const int N = *n, K = *k, la = *lda, lc = *ldc;
  for (int j = 0; j < N; ++j) {
    const int i0 = upper ? 0 : j, i1 = upper ? j + 1 : N;
    double* cj = ptr(c, lc, 0, j);
    for (int i = i0; i < i1; ++i) cj[i] = *beta == 0.0 ? 0.0 : *beta * cj[i];
    if (*alpha == 0.0) continue;
    if (!t) {
      for (int l = 0; l < K; ++l) {
        const double y = *alpha * at(a, la, j, l);
        const double* al = ptr(a, la, 0, l);
        for (int i = i0; i < i1; ++i) cj[i] += al[i] * y;
      }
    } else {
      const double* aj = ptr(a, la, 0, j);
      for (int i = i0; i < i1; ++i) {
        const double* ai = ptr(a, la, 0, i);
        double s = 0.0;
        for (int l = 0; l < K; ++l) s += ai[l] * aj[l];
        cj[i] += *alpha * s;
      }
    }
  }
}

// B := alpha op(A)^-1 B (side L) or alpha B op(A)^-1 (side R), A triangular.
void dtrsm_(const char* side, const char* uplo, const char* transa, const char* diag, const int* m,
            const int* n, const double* alpha, const double* a, const int* lda, double* b,
            const int* ldb, std::size_t, std::size_t, std::size_t, std::size_t) {
  const bool left = is(side, 'L'), upper = is(uplo, 'U'), t = !is(transa, 'N');
  const bool unit = is(diag, 'U');
  const int M = *m, N = *n, la = *lda, lb = *ldb;
  for (int j = 0; j < N; ++j)
    for (int i = 0; i < M; ++i) at(b, lb, i, j) *= *alpha;
  // op(A) entry (r, s).
  auto op = [&](int r, int s) { return t ? at(a, la, s, r) : at(a, la, r, s); };
  // op(A) is upper triangular when exactly one of upper and t holds.
  const bool op_upper = upper != t;
  if (left) {
    // Solve op(A) X = B column by column.
    for (int j = 0; j < N; ++j) {
      double* bj = ptr(b, lb, 0, j);
      if (op_upper) {
        for (int i = M - 1; i >= 0; --i) {
          double s = bj[i];
          for (int l = i + 1; l < M; ++l) s -= op(i, l) * bj[l];
          bj[i] = unit ? s : s / op(i, i);
        }
      } else {
        for (int i = 0; i < M; ++i) {
          double s = bj[i];
          for (int l = 0; l < i; ++l) s -= op(i, l) * bj[l];
          bj[i] = unit ? s : s / op(i, i);
        }
      }
    }
  } else {
    // Solve X op(A) = B column by column of X:
    // X(:, j) = (B(:, j) - sum over the other columns l of X(:, l) op(l, j)) / op(j, j).
    auto column = [&](int j, int l0, int l1) {
      double* bj = ptr(b, lb, 0, j);
      for (int l = l0; l < l1; ++l) {
        const double y = op(l, j);
        const double* bl = ptr(b, lb, 0, l);
        for (int i = 0; i < M; ++i) bj[i] -= bl[i] * y;
      }
      if (!unit) {
        const double d = op(j, j);
        for (int i = 0; i < M; ++i) bj[i] /= d;
      }
    };
    if (op_upper) {
      for (int j = 0; j < N; ++j) column(j, 0, j);
    } else {
      for (int j = N - 1; j >= 0; --j) column(j, j + 1, N);
    }
  }
}

// B := alpha op(A) B (side L) or alpha B op(A) (side R), A triangular.
// Done in place: each output entry is formed from inputs not yet
// overwritten, by running over the rows (side L) or columns (side R) in
// the order the triangle allows.
void dtrmm_(const char* side, const char* uplo, const char* transa, const char* diag, const int* m,
            const int* n, const double* alpha, const double* a, const int* lda, double* b,
            const int* ldb, std::size_t, std::size_t, std::size_t, std::size_t) {
  const bool left = is(side, 'L'), upper = is(uplo, 'U'), t = !is(transa, 'N');
  const bool unit = is(diag, 'U');
  const int M = *m, N = *n, la = *lda, lb = *ldb;
  if (*alpha == 0.0) {
    for (int j = 0; j < N; ++j)
      for (int i = 0; i < M; ++i) at(b, lb, i, j) = 0.0;
    return;
  }
  auto op = [&](int r, int s) { return t ? at(a, la, s, r) : at(a, la, r, s); };
  const bool op_upper = upper != t;
  if (left) {
    // Row i of op(A) B reads rows l >= i (op(A) upper) or l <= i (lower).
    for (int j = 0; j < N; ++j) {
      double* bj = ptr(b, lb, 0, j);
      auto row = [&](int i, int l0, int l1) {
        double s = unit ? bj[i] : op(i, i) * bj[i];
        for (int l = l0; l < l1; ++l) s += op(i, l) * bj[l];
        bj[i] = *alpha * s;
      };
      if (op_upper) {
        for (int i = 0; i < M; ++i) row(i, i + 1, M);
      } else {
        for (int i = M - 1; i >= 0; --i) row(i, 0, i);
      }
    }
  } else {
    // Column j of B op(A) reads columns l <= j (op(A) upper) or l >= j
    // (lower).
    auto column = [&](int j, int l0, int l1) {
      double* bj = ptr(b, lb, 0, j);
      const double d = unit ? 1.0 : op(j, j);
      for (int i = 0; i < M; ++i) bj[i] *= d;
      for (int l = l0; l < l1; ++l) {
        const double y = op(l, j);
        const double* bl = ptr(b, lb, 0, l);
        for (int i = 0; i < M; ++i) bj[i] += bl[i] * y;
      }
      for (int i = 0; i < M; ++i) bj[i] *= *alpha;
    };
    if (op_upper) {
      for (int j = N - 1; j >= 0; --j) column(j, 0, j);
    } else {
      for (int j = 0; j < N; ++j) column(j, j + 1, N);
    }
  }
}

void dgemv_(const char* trans, const int* m, const int* n, const double* alpha, const double* a,
            const int* lda, const double* x, const int* incx, const double* beta, double* y,
            const int* incy, std::size_t) {
  const bool t = !is(trans, 'N');
  const int rows = t ? *n : *m, cols = t ? *m : *n;
  const int64_t x0 = start_of(cols, *incx), y0 = start_of(rows, *incy);
  for (int r = 0; r < rows; ++r) {
    double s = 0.0;
    if (*alpha != 0.0) {
      for (int c = 0; c < cols; ++c) {
        const double e = t ? at(a, *lda, c, r) : at(a, *lda, r, c);
        s += e * x[x0 + static_cast<int64_t>(c) * *incx];
      }
    }
    double& out = y[y0 + static_cast<int64_t>(r) * *incy];
    out = (*beta == 0.0 ? 0.0 : *beta * out) + *alpha * s;
  }
}

// x := op(A) x, A triangular, in place in the order the triangle allows.
void dtrmv_(const char* uplo, const char* trans, const char* diag, const int* n, const double* a,
            const int* lda, double* x, const int* incx, std::size_t, std::size_t, std::size_t) {
  const bool upper = is(uplo, 'U'), t = !is(trans, 'N'), unit = is(diag, 'U');
  const int N = *n, la = *lda;
  const int64_t x0 = start_of(N, *incx);
  auto xe = [&](int k) -> double& { return x[x0 + static_cast<int64_t>(k) * *incx]; };
  auto op = [&](int r, int s) { return t ? at(a, la, s, r) : at(a, la, r, s); };
  auto entry = [&](int i, int l0, int l1) {
    double s = unit ? xe(i) : op(i, i) * xe(i);
    for (int l = l0; l < l1; ++l) s += op(i, l) * xe(l);
    xe(i) = s;
  };
  if (upper != t) {
    for (int i = 0; i < N; ++i) entry(i, i + 1, N);
  } else {
    for (int i = N - 1; i >= 0; --i) entry(i, 0, i);
  }
}

double ddot_(const int* n, const double* x, const int* incx, const double* y, const int* incy) {
  const int64_t x0 = start_of(*n, *incx), y0 = start_of(*n, *incy);
  double s = 0.0;
  for (int k = 0; k < *n; ++k)
    s += x[x0 + static_cast<int64_t>(k) * *incx] * y[y0 + static_cast<int64_t>(k) * *incy];
  return s;
}

void dscal_(const int* n, const double* alpha, double* x, const int* incx) {
  if (*incx <= 0) return;
  const double s = *alpha;
  for (int k = 0; k < *n; ++k) x[static_cast<int64_t>(k) * *incx] *= s;
}

void daxpy_(const int* n, const double* alpha, const double* x, const int* incx, double* y,
            const int* incy) {
  const int64_t x0 = start_of(*n, *incx), y0 = start_of(*n, *incy);
  for (int k = 0; k < *n; ++k)
    y[y0 + static_cast<int64_t>(k) * *incy] += *alpha * x[x0 + static_cast<int64_t>(k) * *incx];
}

void dcopy_(const int* n, const double* x, const int* incx, double* y, const int* incy) {
  const int64_t x0 = start_of(*n, *incx), y0 = start_of(*n, *incy);
  for (int k = 0; k < *n; ++k)
    y[y0 + static_cast<int64_t>(k) * *incy] = x[x0 + static_cast<int64_t>(k) * *incx];
}

}  // extern "C"
