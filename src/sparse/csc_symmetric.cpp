// One-triangle symmetric storage and the exact symmetry test.
#include "sparse/csc_symmetric.h"

#include <cmath>

#include "common/status.h"
#include "runtime/host_services.h"
#include "sparse/sparse_fill.h"

namespace rs {

double csc_sym_norm1(int32_t n, const int32_t* colptr, const int32_t* rowind, const double* values,
                     double* work) {
  if (n < 1) return 0.0;
  // Columns from the last one down: work[r] for r > c is set before column c
  // adds to it, and work[c] is set before any column to its left adds row c.
  for (int32_t c = n - 1; c >= 0; --c) {
    double s = 0.0;
    for (int32_t p = colptr[c + 1] - 1; p >= colptr[c]; --p) {
      const double v = std::fabs(values[p]);
      s = s + v;
      if (rowind[p] != c) work[rowind[p]] = work[rowind[p]] + v;
    }
    work[c] = s;
  }
  double norm = 0.0;
  for (int32_t r = 0; r < n; ++r) norm = norm > work[r] ? norm : work[r];
  return norm;
}

int32_t csc_sym_expand(int32_t n, const int32_t* colptr, const int32_t* rowind,
                       const double* values, int32_t** colptr_out, int32_t** rowind_out,
                       double** values_out, int32_t* work, HostPool* pool) {
  const int32_t cols = n > 0 ? n : 0;
  // Column counts of the result.  The counts start from zero so that each
  // slot is only ever added to: the fill below then cannot outrun them.
  sparse_zero_indices(work, cols);
  for (int32_t j = 0; j < cols; ++j) {
    work[j] += colptr[j + 1] - colptr[j];
    for (int32_t p = colptr[j]; p < colptr[j + 1]; ++p) {
      if (rowind[p] != j) ++work[rowind[p]];
    }
  }
  // The total in 64 bits, before the byte-limit test: a 32-bit total can
  // wrap to a small count and size the block too small.
  int64_t total = 0;
  for (int32_t j = 0; j < cols; ++j) total += work[j];
  if (sparse_bytes_exceed(4.0 * (static_cast<double>(cols) + 1.0), 12.0, total)) {
    return kStatusSparseNoMemory;
  }
  auto* block = static_cast<char*>(
      pool_allocate(pool, 4 * (static_cast<int64_t>(cols) + 1) + 12 * total, false));
  if (block == nullptr) return kStatusSparseNoMemory;
  auto* c_values = reinterpret_cast<double*>(block);
  auto* c_rowind = reinterpret_cast<int32_t*>(block + 8 * total);
  auto* c_colptr = reinterpret_cast<int32_t*>(block + 12 * total);

  c_colptr[0] = 0;
  for (int32_t j = 0; j < cols; ++j) {
    c_colptr[j + 1] = c_colptr[j] + work[j];
    work[j] = c_colptr[j];  // next free slot of column j
  }
  for (int32_t l = 0; l < cols; ++l) {
    int32_t g = work[l];
    for (int32_t p = colptr[l]; p < colptr[l + 1]; ++p) {
      const int32_t r = rowind[p];
      const double v = values[p];
      c_rowind[g] = r;
      c_values[g] = v;
      ++g;
      if (r != l) {
        const int32_t q = work[r];
        c_rowind[q] = l;
        c_values[q] = v;
        work[r] = q + 1;
      }
    }
    work[l] = g;
  }
  *colptr_out = c_colptr;
  *rowind_out = c_rowind;
  *values_out = c_values;
  return kStatusOk;
}

void csc_lower_to_dense(int32_t n, const int32_t* colptr, const int32_t* rowind,
                        const double* values, double* d) {
  const int64_t ld = n;
  for (int32_t i = 0; i < n; ++i) {
    double* col = d + i * ld;
    sparse_zero_doubles(col + i, n - i);
    for (int32_t p = colptr[i]; p < colptr[i + 1]; ++p) {
      if (rowind[p] >= i) col[rowind[p]] = values[p];
    }
  }
}

void csc_upper_to_packed(int32_t n, const int32_t* colptr, const int32_t* rowind,
                         const double* values, double* p) {
  for (int32_t i = 0; i < n; ++i) {
    double* col = p + static_cast<int64_t>(i) * (i + 1) / 2;
    sparse_zero_doubles(col, static_cast<int64_t>(i) + 1);
    for (int32_t q = colptr[i]; q < colptr[i + 1]; ++q) {
      if (rowind[q] <= i) col[rowind[q]] = values[q];
    }
  }
}

void csc_split_upper_diagonal(int32_t n, int32_t* colptr, int32_t* rowind, double* values,
                              double* diag) {
  sparse_zero_doubles(diag, n);
  if (n < 0) return;
  // The compaction never writes ahead of what it reads (k <= p), so it
  // works in place.
  int32_t k = 0;
  int32_t lo = colptr[0];
  for (int32_t j = 0; j < n; ++j) {
    const int32_t hi = colptr[j + 1];
    colptr[j] = k;
    for (int32_t p = lo; p < hi; ++p) {
      const int32_t r = rowind[p];
      if (r < j) {
        rowind[k] = r;
        values[k] = values[p];
        ++k;
      } else if (r == j) {
        diag[j] = values[p];
      }
    }
    lo = hi;
  }
  colptr[n] = k;
}

void csc_split_matvec(int32_t n, const int32_t* colptr, const int32_t* rowind, const double* values,
                      const double* diag, const double* x, double* y) {
  // Row r < j of column j was finished with column r, so y[r] is set; y[j]
  // is set before any later column adds to it.
  for (int32_t j = 0; j < n; ++j) {
    const double xj = x[j];
    double s = diag[j] * xj;
    for (int32_t p = colptr[j]; p < colptr[j + 1]; ++p) {
      const int32_t r = rowind[p];
      const double u = values[p];
      y[r] = u * xj + y[r];
      s = s + x[r] * u;
    }
    y[j] = s;
  }
}

int32_t csc_is_symmetric(int32_t m, int32_t n, const int32_t* colptr, const int32_t* rowind,
                         const double* values) {
  if (m != n) return 0;
  for (int32_t j = 0; j < n; ++j) {
    for (int32_t p = colptr[j]; p < colptr[j + 1]; ++p) {
      const int32_t i = rowind[p];
      if (i >= m || i < 0) return 0;  // a negative row is refused as well
      if (i == j) continue;
      int32_t q = colptr[i];
      const int32_t end = colptr[i + 1];
      while (q < end && rowind[q] != j) ++q;
      if (q == end) return 0;
      if (!(values[q] == values[p])) return 0;
    }
  }
  return 1;
}

}  // namespace rs
