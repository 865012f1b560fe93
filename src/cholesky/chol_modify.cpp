// Append and removal of variables in a gap-free lower Cholesky factor.
#include "cholesky/chol_modify.h"

#include <cmath>
#include <cstring>

#include "common/blas.h"
#include "common/dense_view.h"
#include "common/status.h"
#include "kernels/rotations.h"

namespace rs {
namespace {

// Deletes the r rows listed in idx (strictly increasing, below n) from the
// n by n factor in place: the result is the (n - r) by n matrix M with
// leading dimension n - r, whose column c holds the kept rows c .. n-1 of
// column c.  Runs between removed rows move as blocks; every destination
// lies at or before its source and the moves go in increasing address
// order, so nothing is overwritten before it has moved.
void compact_rows(int32_t n, int32_t r, const int32_t* idx, double* l) {
  const int32_t kept = n - r;
  int32_t first = 0;  // first entry of idx at or after column c
  for (int32_t c = 0; c < n; ++c) {
    while (first < r && idx[first] < c) ++first;
    int32_t q = first;  // removed indices below `row`
    int32_t row = c;
    while (row < n) {
      while (q < r && idx[q] == row) {
        ++q;
        ++row;
      }
      if (row >= n) break;
      const int32_t end = q < r ? idx[q] : n;
      std::memmove(l + cm_offset(row - q, c, kept), l + cm_offset(row, c, n),
                   static_cast<size_t>(end - row) * sizeof(double));
      row = end;
    }
  }
}

// Rotations that restore the lower triangular form of the compacted M (see
// compact_rows).  Row j of M, with l(j) removed indices below its old
// index, has nonzeros in columns j+1 .. j+l(j); they are zeroed from the
// right, each rotation applied to the rows below it.  early_test checks the
// diagonal right after a rotation is generated (one rotation per row);
// otherwise it is checked after the row's rotations.
int32_t rotate_rows(int32_t n, int32_t r, const int32_t* idx, double* l, double tol,
                    bool early_test) {
  const int32_t kept = n - r;
  DenseMatrix M{l, kept};
  int32_t q = 0;  // removed indices below the old row index
  int32_t old_row = idx[0];
  for (int32_t j = idx[0]; j < kept; ++j, ++old_row) {
    while (q < r && idx[q] == old_row) {
      ++q;
      ++old_row;
    }
    const int32_t count = q;
    const int32_t below = kept - j - 1;
    for (int32_t d = j + count - 1; d >= j; --d) {
      double c = 0.0, s = 0.0;
      rotation_generate(M.at(j, d), M.at(j, d + 1), &c, &s);
      if (early_test && d == j && !(M(j, j) > tol)) return kStatusNotPositive;
      double* left = M.at(j + 1, d);
      double* right = M.at(j + 1, d + 1);
      for (int32_t p = 0; p < below; ++p) {
        const double y = left[p];
        const double x = right[p];
        right[p] = c * x - s * y;
        left[p] = s * x + c * y;
      }
    }
    if (!(M(j, j) > tol)) return kStatusNotPositive;
  }
  return kStatusOk;
}

int32_t remove_rows(int32_t n, int32_t r, const int32_t* idx, double* l, double tol,
                    bool early_test) {
  if (r == 0 || r == n) return kStatusOk;  // nothing to remove, or nothing left
  compact_rows(n, r, idx, l);
  return rotate_rows(n, r, idx, l, tol, early_test);
}

}  // namespace

int32_t chol_append_variable(int32_t n, double* l, double* v, double tol) {
  if (n < 0) return kStatusOutOfRange;
  const int32_t m = n + 1;
  double s = 0.0;
  if (n > 0) {
    // w := inv(L) * v(0:n)
    blas::dtrsv('L', 'N', 'N', n, l, n, v, 1);
    // Columns from leading dimension n to n + 1, the last column first; each
    // run moves forward by j positions.
    for (int32_t j = n - 1; j > 0; --j) {
      std::memmove(l + cm_offset(j, j, m), l + cm_offset(j, j, n),
                   static_cast<size_t>(n - j) * sizeof(double));
    }
    // L(n, 0:n) := w'
    blas::dcopy(n, v, 1, l + n, m);
    // s := w'w
    s = blas::ddot(n, v, 1, v, 1);
  }
  double* pivot = l + cm_offset(n, n, m);
  *pivot = v[n];
  v[n] = s;
  const double d = *pivot - s;
  if (!(d > tol)) return kStatusNotPositive;
  *pivot = std::sqrt(d);
  return kStatusOk;
}

int32_t chol_remove_variable(int32_t n, int32_t k, double* l, double tol) {
  if (k < 0 || k >= n) return kStatusOutOfRange;
  const int32_t idx[1] = {k};
  return remove_rows(n, 1, idx, l, tol, true);
}

int32_t chol_remove_variables(int32_t n, int32_t r, const int32_t* idx, double* l, double tol) {
  if (r < 0 || r > n) return kStatusOutOfRange;
  for (int32_t q = 0; q < r; ++q) {
    if (idx[q] < 0 || idx[q] >= n || (q > 0 && idx[q] <= idx[q - 1])) return kStatusOutOfRange;
  }
  return remove_rows(n, r, idx, l, tol, false);
}

}  // namespace rs
