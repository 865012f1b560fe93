// Matrix-vector products and the 1-norm of a compressed-column matrix.
#include "sparse/csc_matvec.h"

#include <cmath>

#include "sparse/sparse_fill.h"

namespace rs {
namespace {

// y(rowind[k]) += xj*values[k] for k in [lo, hi), two entries per step.
template <typename Index>
inline void add_column(Index lo, Index hi, const int32_t* rowind, const double* values, double xj,
                       double* y) {
  Index k = lo;
  for (; k + 2 <= hi; k += 2) {
    y[rowind[k]] = y[rowind[k]] + xj * values[k];
    y[rowind[k + 1]] = y[rowind[k + 1]] + xj * values[k + 1];
  }
  if (k < hi) y[rowind[k]] = y[rowind[k]] + xj * values[k];
}

// The tail of the longer column of a pair, four entries per step, then
// singly.
template <typename Index>
inline void add_tail(Index lo, Index hi, const int32_t* rowind, const double* values, double xj,
                     double* y) {
  Index k = lo;
  for (; k + 4 <= hi; k += 4) {
    y[rowind[k]] = y[rowind[k]] + xj * values[k];
    y[rowind[k + 1]] = y[rowind[k + 1]] + xj * values[k + 1];
    y[rowind[k + 2]] = y[rowind[k + 2]] + xj * values[k + 2];
    y[rowind[k + 3]] = y[rowind[k + 3]] + xj * values[k + 3];
  }
  for (; k < hi; ++k) y[rowind[k]] = y[rowind[k]] + xj * values[k];
}

// y += A*x; pair form for sparse columns (average length density <=
// kMatvecPairDensity), one column at a time otherwise (and for a NaN
// density, n = 0).
template <typename Index>
void matvec_add(int32_t n, const Index* colptr, const int32_t* rowind, const double* values,
                double density, const double* x, double* y) {
  if (density <= kMatvecPairDensity) {
    int32_t j = 0;
    for (; j + 1 < n; j += 2) {
      const Index p0 = colptr[j], p1 = colptr[j + 1], p2 = colptr[j + 2];
      const Index l0 = p1 - p0, l1 = p2 - p1;
      const Index common = l0 < l1 ? l0 : l1;
      const double x0 = x[j], x1 = x[j + 1];
      // Two independent streams of updates, one per column.
      for (Index t = 0; t < common; ++t) {
        y[rowind[p0 + t]] = y[rowind[p0 + t]] + x0 * values[p0 + t];
        y[rowind[p1 + t]] = y[rowind[p1 + t]] + x1 * values[p1 + t];
      }
      if (l0 > common) add_tail<Index>(p0 + common, p1, rowind, values, x0, y);
      if (l1 > common) add_tail<Index>(p1 + common, p2, rowind, values, x1, y);
    }
    if (j < n) add_tail<Index>(colptr[j], colptr[j + 1], rowind, values, x[j], y);
  } else {
    for (int32_t j = 0; j < n; ++j)
      add_column<Index>(colptr[j], colptr[j + 1], rowind, values, x[j], y);
  }
}

// Sum of values[k]*x[rowind[k]] over [lo, hi) in two partial sums.
template <typename Index>
inline double column_dot(Index lo, Index hi, const int32_t* rowind, const double* values,
                         const double* x) {
  double s0 = 0.0, s1 = 0.0;
  Index k = lo;
  for (; k + 2 <= hi; k += 2) {
    s0 = s0 + values[k] * x[rowind[k]];
    s1 = s1 + values[k + 1] * x[rowind[k + 1]];
  }
  if (k < hi) s0 = s0 + values[k] * x[rowind[k]];
  return s0 + s1;
}

// s[c] = column c's dot product with x for the pair (j, j+1): one pass over
// the common length of both columns, then the rest of the longer one.
template <typename Index>
inline void pair_dots(const Index* colptr, int32_t j, const int32_t* rowind, const double* values,
                      const double* x, double* s0, double* s1) {
  const Index p0 = colptr[j], p1 = colptr[j + 1], p2 = colptr[j + 2];
  const Index l0 = p1 - p0, l1 = p2 - p1;
  const Index common = l0 < l1 ? l0 : l1;
  double a = 0.0, b = 0.0;
  for (Index t = 0; t < common; ++t) {
    a = a + values[p0 + t] * x[rowind[p0 + t]];
    b = b + values[p1 + t] * x[rowind[p1 + t]];
  }
  if (l0 > common) a = a + column_dot<Index>(p0 + common, p1, rowind, values, x);
  if (l1 > common) b = b + column_dot<Index>(p1 + common, p2, rowind, values, x);
  *s0 = a;
  *s1 = b;
}

template <typename Index>
void matvec_transposed(int32_t n, const Index* colptr, const int32_t* rowind, const double* values,
                       bool overwrite, const double* x, double* y) {
  int32_t j = 0;
  for (; j + 1 < n; j += 2) {
    double s0, s1;
    pair_dots<Index>(colptr, j, rowind, values, x, &s0, &s1);
    if (overwrite) {
      y[j] = s0;
      y[j + 1] = s1;
    } else {
      y[j] = s0 + y[j];
      y[j + 1] = s1 + y[j + 1];
    }
  }
  if (j < n) {
    const double s = column_dot<Index>(colptr[j], colptr[j + 1], rowind, values, x);
    y[j] = overwrite ? s : s + y[j];
  }
}

}  // namespace

void csc_matvec(int32_t m, int32_t n, const int32_t* colptr, const int32_t* rowind,
                const double* values, double beta, const double* x, double* y) {
  if (beta == 0.0 && m >= 1) sparse_zero_doubles(y, m);
  if (n < 0) return;
  const double nnz = static_cast<double>(static_cast<int64_t>(colptr[n]) - colptr[0]);
  matvec_add<int32_t>(n, colptr, rowind, values, nnz / static_cast<double>(n), x, y);
}

void csc_matvec_wide(int32_t m, int32_t n, const int64_t* colptr, const int32_t* rowind,
                     const double* values, double beta, const double* x, double* y) {
  if (beta == 0.0 && m >= 1) sparse_zero_doubles(y, m);
  if (n < 0) return;
  const double nnz =
      static_cast<double>(static_cast<uint64_t>(colptr[n]) - static_cast<uint64_t>(colptr[0]));
  matvec_add<int64_t>(n, colptr, rowind, values, nnz / static_cast<double>(n), x, y);
}

void csc_matvec_transposed(int32_t n, const int32_t* colptr, const int32_t* rowind,
                           const double* values, double beta, const double* x, double* y) {
  matvec_transposed<int32_t>(n, colptr, rowind, values, beta == 0.0, x, y);
}

void csc_matvec_transposed_wide(int32_t n, const int64_t* colptr, const int32_t* rowind,
                                const double* values, const double* x, double* y) {
  matvec_transposed<int64_t>(n, colptr, rowind, values, true, x, y);
}

void csc_normal_matvec(int32_t n, int32_t m, const int32_t* colptr, const int32_t* rowind,
                       const double* values, const double* x, double* y) {
  if (n < 1) return;
  double t[kNormalChunkWide];
  // The density uses the last pointer alone.
  const double d = static_cast<double>(colptr[n]) / static_cast<double>(n);
  const int32_t width = d < kNormalDenseColumns ? kNormalChunkWide : kNormalChunkNarrow;
  for (int32_t s = 0; s < n; s += width) {
    const int32_t w = n - s < width ? n - s : width;
    // t := A(:, s..s+w-1)' * x
    csc_matvec_transposed(w, colptr + s, rowind, values, 0.0, x, t);
    // y := A(:, s..s+w-1) * t, added to y after the first chunk
    csc_matvec(m, w, colptr + s, rowind, values, s == 0 ? 0.0 : 1.0, t, y);
  }
}

double csc_norm1(int32_t n, const int32_t* colptr, const double* values) {
  if (n < 1) return 0.0;
  double norm = 0.0;
  for (int32_t j = 0; j < n; ++j) {
    const int32_t lo = colptr[j], hi = colptr[j + 1];
    double s0 = 0.0, s1 = 0.0;
    int32_t k = lo;
    for (; k + 2 <= hi; k += 2) {
      s0 = s0 + std::fabs(values[k]);
      s1 = s1 + std::fabs(values[k + 1]);
    }
    if (k < hi) s0 = s0 + std::fabs(values[k]);
    const double s = s0 + s1;
    norm = norm > s ? norm : s;
  }
  return norm;
}

}  // namespace rs
