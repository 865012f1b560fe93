// Sparse products into dense storage and weighted cross products.
#include "sparse/sparse_cross_products.h"

#include <cstring>

#include "sparse/sparse_fill.h"
#include "sparse/sparse_tuning.h"

namespace rs {
namespace {

inline double* column(double* a, int64_t j, int32_t ld) { return a + j * static_cast<int64_t>(ld); }

inline bool adds(double beta) { return !(beta == 0.0); }

// x[0..count-1] := 0.0, in a loop when the order of C is small, else with
// memset.
inline void clear_part(double* x, int64_t count, int32_t order) {
  if (count <= 0) return;
  if (order <= kCrossClearLoopMaxOrder) {
    for (int64_t i = 0; i < count; ++i) x[i] = 0.0;
  } else {
    std::memset(x, 0, static_cast<size_t>(count) * sizeof(double));
  }
}

// The row-ordered copy of A held in the caller's work block.
struct RowCopy {
  double* values;   // nnz
  int32_t* rowptr;  // m+1: row r's entries at rowptr[r] .. rowptr[r+1]-1
  int32_t* colind;  // nnz, ascending within each row
};

// Builds the row-ordered copy of the m by n matrix A (colptr[0] = 0) in
// work; each copied value is multiplied by row_weight[row] or
// col_weight[column] when that array is given.
RowCopy build_row_copy(int32_t m, int32_t n, const int32_t* colptr, const int32_t* rowind,
                       const double* values, const double* row_weight, const double* col_weight,
                       void* work) {
  const int32_t nnz = colptr[n];
  RowCopy rc;
  rc.values = static_cast<double*>(work);
  rc.rowptr = reinterpret_cast<int32_t*>(rc.values + nnz);
  rc.colind = rc.rowptr + (static_cast<int64_t>(m) + 1);
  int32_t* ptr = rc.rowptr;
  // Row counts, then their exclusive prefix sums (the total after the last).
  sparse_zero_indices(ptr, m);
  for (int32_t p = 0; p < nnz; ++p) ++ptr[rowind[p]];
  int32_t start = 0;
  for (int32_t r = 0; r < m; ++r) {
    const int32_t count = ptr[r];
    ptr[r] = start;
    start += count;
  }
  ptr[m] = start;
  // Scatter by columns in order, so each row's columns come out ascending;
  // ptr[r] advances to the end of row r.
  for (int32_t j = 0; j < n; ++j) {
    for (int32_t p = colptr[j]; p < colptr[j + 1]; ++p) {
      const int32_t r = rowind[p];
      const int32_t q = ptr[r]++;
      double v = values[p];
      if (row_weight != nullptr) v = row_weight[r] * v;
      if (col_weight != nullptr) v = col_weight[j] * v;
      rc.values[q] = v;
      rc.colind[q] = j;
    }
  }
  // Shift back: row r starts where row r-1 ended.
  for (int32_t r = m - 1; r >= 1; --r) ptr[r] = ptr[r - 1];
  if (m > 0) ptr[0] = 0;
  return rc;
}

}  // namespace

void csc_times_csc_dense(int32_t m, int32_t n, int32_t k, const int32_t* a_colptr,
                         const int32_t* a_rowind, const double* a_values, const int32_t* b_colptr,
                         const int32_t* b_rowind, const double* b_values, double beta, double* c,
                         int32_t ldc) {
  const bool add = adds(beta);
  if (b_colptr[n] == 0 || a_colptr[k] == 0) {
    if (!add) {
      for (int32_t j = 0; j < n; ++j) sparse_zero_doubles(column(c, j, ldc), m);
    }
    return;
  }
  for (int32_t j = 0; j < n; ++j) {
    double* cj = column(c, j, ldc);
    if (!add) sparse_zero_doubles(cj, m);
    for (int32_t q = b_colptr[j]; q < b_colptr[j + 1]; ++q) {
      const int32_t l = b_rowind[q];
      const double bl = b_values[q];
      int32_t p = a_colptr[l];
      const int32_t end = a_colptr[l + 1];
      for (; p + 4 <= end; p += 4) {
        cj[a_rowind[p]] = cj[a_rowind[p]] + bl * a_values[p];
        cj[a_rowind[p + 1]] = cj[a_rowind[p + 1]] + bl * a_values[p + 1];
        cj[a_rowind[p + 2]] = cj[a_rowind[p + 2]] + bl * a_values[p + 2];
        cj[a_rowind[p + 3]] = cj[a_rowind[p + 3]] + bl * a_values[p + 3];
      }
      for (; p < end; ++p) cj[a_rowind[p]] = cj[a_rowind[p]] + bl * a_values[p];
    }
  }
}

void csc_gram_columns(int32_t n, int32_t m, const int32_t* colptr, const int32_t* rowind,
                      const double* values, int32_t unweighted, const double* w, double beta,
                      double* c, int32_t ldc, void* work) {
  const RowCopy rc =
      build_row_copy(m, n, colptr, rowind, values, unweighted != 0 ? nullptr : w, nullptr, work);
  const bool add = adds(beta);
  // C(o, j) = sum over rho of A(rho, j) * w[rho]*A(rho, o), o >= j: every
  // entry of column j meets the entries of its row in the copy.
  for (int32_t j = 0; j < n; ++j) {
    double* cj = column(c, j, ldc);
    if (!add) clear_part(cj + j, static_cast<int64_t>(n) - j, n);
    for (int32_t p = colptr[j]; p < colptr[j + 1]; ++p) {
      const int32_t r = rowind[p];
      const double g = values[p];
      // The row's columns ascend: walk from its end while they are >= j.
      for (int32_t q = rc.rowptr[r + 1] - 1; q >= rc.rowptr[r] && rc.colind[q] >= j; --q) {
        cj[rc.colind[q]] = cj[rc.colind[q]] + g * rc.values[q];
      }
    }
  }
}

void csc_gram_rows(int32_t m, int32_t n, const int32_t* colptr, const int32_t* rowind,
                   const double* values, int32_t unweighted, const double* w, double beta,
                   double* c, int32_t ldc, void* work) {
  const RowCopy rc =
      build_row_copy(m, n, colptr, rowind, values, nullptr, unweighted != 0 ? nullptr : w, work);
  const bool add = adds(beta);
  // C(rho, i) = sum over j of w[j]*A(i, j) * A(rho, j), rho >= i: every
  // entry of row i meets the entries of its column.
  for (int32_t i = 0; i < m; ++i) {
    double* ci = column(c, i, ldc);
    if (!add) clear_part(ci + i, static_cast<int64_t>(m) - i, m);
    for (int32_t q = rc.rowptr[i]; q < rc.rowptr[i + 1]; ++q) {
      const int32_t j = rc.colind[q];
      const double g = rc.values[q];
      for (int32_t p = colptr[j]; p < colptr[j + 1]; ++p) {
        const int32_t r = rowind[p];
        if (r >= i) ci[r] = ci[r] + g * values[p];
      }
    }
  }
}

}  // namespace rs
