// Sparse products by Gustavson's sparse accumulation.
#include "sparse/csc_products.h"

#include "common/status.h"
#include "runtime/host_services.h"
#include "sparse/csc_transpose.h"
#include "sparse/sparse_fill.h"

namespace rs {
namespace {

// The three parts of a product's result block.
struct ResultBlock {
  double* values;
  int32_t* rowind;
  int32_t* colptr;
};

// Bytes of a result block of cols columns and count entries.
inline int64_t result_bytes(int32_t cols, int64_t count) {
  return 4 * (static_cast<int64_t>(cols) + 1) + 12 * count;
}

// One block laid out as values, row indices, column pointers; false when
// the pool answers null.
bool allocate_result(HostPool* pool, int32_t cols, int64_t count, ResultBlock* out) {
  auto* block = static_cast<char*>(pool_allocate(pool, result_bytes(cols, count), false));
  if (block == nullptr) return false;
  out->values = reinterpret_cast<double*>(block);
  out->rowind = reinterpret_cast<int32_t*>(block + 8 * count);
  out->colptr = reinterpret_cast<int32_t*>(block + 12 * count);
  return true;
}

// True when a product result of cols columns and count entries is over the
// byte limit.
inline bool product_too_large(int32_t cols, int64_t count) {
  return sparse_bytes_exceed(4.0 * (static_cast<double>(cols) + 1.0), 12.0, count);
}

// Counting pass of C = A*B (rows i < j skipped in column j when lower): the
// number of distinct (i, j) reached, in 64 bits.  The pass stops as soon as
// the count is over the byte limit, which answers the same status as the
// full count and keeps a refused product cheap.
int64_t count_product(int32_t rows, int32_t n, const int32_t* a_colptr, const int32_t* a_rowind,
                      const int32_t* b_colptr, const int32_t* b_rowind, int32_t* marker,
                      bool lower) {
  sparse_preset_markers(marker, rows);
  int64_t count = 0;
  for (int32_t j = 0; j < n; ++j) {
    for (int32_t p = b_colptr[j]; p < b_colptr[j + 1]; ++p) {
      const int32_t l = b_rowind[p];
      for (int32_t q = a_colptr[l]; q < a_colptr[l + 1]; ++q) {
        const int32_t i = a_rowind[q];
        if (lower && i < j) continue;
        if (marker[i] != j) {
          marker[i] = j;
          ++count;
        }
      }
    }
    if (product_too_large(n, count)) break;
  }
  return count;
}

// Numeric pass of C = A*B into the block sized by count_product.
void fill_product(int32_t rows, int32_t n, const int32_t* a_colptr, const int32_t* a_rowind,
                  const double* a_values, const int32_t* b_colptr, const int32_t* b_rowind,
                  const double* b_values, double* acc, int32_t* marker, bool lower,
                  const ResultBlock& c) {
  sparse_preset_markers(marker, rows);
  int32_t k = 0;
  for (int32_t j = 0; j < n; ++j) {
    c.colptr[j] = k;
    const int32_t s = k;
    for (int32_t p = b_colptr[j]; p < b_colptr[j + 1]; ++p) {
      const int32_t l = b_rowind[p];
      const double b = b_values[p];
      for (int32_t q = a_colptr[l]; q < a_colptr[l + 1]; ++q) {
        const int32_t i = a_rowind[q];
        if (lower && i < j) continue;
        if (marker[i] == j) {
          acc[i] = b * a_values[q] + acc[i];
        } else {
          marker[i] = j;
          c.rowind[k++] = i;
          acc[i] = b * a_values[q];
        }
      }
    }
    for (int32_t t = s; t < k; ++t) c.values[t] = acc[c.rowind[t]];
  }
  c.colptr[n > 0 ? n : 0] = k;
}

int32_t multiply(int32_t rows, int32_t n, const int32_t* a_colptr, const int32_t* a_rowind,
                 const double* a_values, const int32_t* b_colptr, const int32_t* b_rowind,
                 const double* b_values, int32_t** colptr_out, int32_t** rowind_out,
                 double** values_out, double* acc, int32_t* marker, HostPool* pool, bool lower) {
  const int32_t cols = n > 0 ? n : 0;
  const int64_t count =
      count_product(rows, cols, a_colptr, a_rowind, b_colptr, b_rowind, marker, lower);
  if (product_too_large(cols, count)) return kStatusSparseNoMemory;
  ResultBlock c;
  if (!allocate_result(pool, cols, count, &c)) return kStatusSparseNoMemory;
  fill_product(rows, cols, a_colptr, a_rowind, a_values, b_colptr, b_rowind, b_values, acc, marker,
               lower, c);
  *colptr_out = c.colptr;
  *rowind_out = c.rowind;
  *values_out = c.values;
  return kStatusOk;
}

}  // namespace

int32_t csc_multiply(int32_t m, int32_t n, const int32_t* a_colptr, const int32_t* a_rowind,
                     const double* a_values, const int32_t* b_colptr, const int32_t* b_rowind,
                     const double* b_values, int32_t** colptr_out, int32_t** rowind_out,
                     double** values_out, double* acc, int32_t* marker, HostPool* pool) {
  return multiply(m, n, a_colptr, a_rowind, a_values, b_colptr, b_rowind, b_values, colptr_out,
                  rowind_out, values_out, acc, marker, pool, false);
}

int32_t csc_multiply_lower(int32_t n, const int32_t* a_colptr, const int32_t* a_rowind,
                           const double* a_values, const int32_t* b_colptr, const int32_t* b_rowind,
                           const double* b_values, int32_t** colptr_out, int32_t** rowind_out,
                           double** values_out, double* acc, int32_t* marker, HostPool* pool) {
  return multiply(n, n, a_colptr, a_rowind, a_values, b_colptr, b_rowind, b_values, colptr_out,
                  rowind_out, values_out, acc, marker, pool, true);
}

int32_t csc_multiply_by_transpose(int32_t n, int32_t m, const int32_t* colptr,
                                  const int32_t* rowind, const double* values, int32_t* nnz_out,
                                  int32_t** colptr_out, int32_t** rowind_out, double** values_out,
                                  double* acc, int32_t* marker, HostPool* pool) {
  const int32_t rows = m > 0 ? m : 0;
  const int64_t nnz_a = n > 0 ? colptr[n] : 0;
  // The temporary A': its values, its m+1 column pointers, its row indices.
  if (sparse_bytes_exceed(4.0 * (static_cast<double>(rows) + 1.0), 12.0, nnz_a)) {
    return kStatusSparseNoMemory;
  }
  auto* temp = static_cast<char*>(pool_allocate(pool, 8 * nnz_a + 4 * (nnz_a + rows + 1), false));
  if (temp == nullptr) return kStatusSparseNoMemory;
  auto* t_values = reinterpret_cast<double*>(temp);
  auto* t_colptr = reinterpret_cast<int32_t*>(temp + 8 * nnz_a);
  auto* t_rowind = t_colptr + (rows + 1);
  csc_transpose(rows, n, colptr, rowind, values, 1, 'N', nullptr, t_colptr, t_rowind, t_values);

  // Counting pass over the columns i of C, in 64 bits: the column that
  // crosses the entry limit cannot wrap the count.
  sparse_preset_markers(marker, rows);
  int64_t count = 0;
  for (int32_t i = 0; i < rows; ++i) {
    for (int32_t p = t_colptr[i]; p < t_colptr[i + 1]; ++p) {
      const int32_t c = t_rowind[p];
      for (int32_t q = colptr[c]; q < colptr[c + 1]; ++q) {
        const int32_t r = rowind[q];
        if (marker[r] != i) {
          marker[r] = i;
          ++count;
        }
      }
    }
    if (count >= kSparseEntryLimit) {
      pool_free(pool, temp);
      return kStatusSparseNoMemory;
    }
  }
  *nnz_out = static_cast<int32_t>(count);

  // This result is held to 2^64 bytes only; the pool sees a 64-bit count.
  ResultBlock c;
  if (4.0 * (static_cast<double>(rows) + 1.0) + 12.0 * static_cast<double>(count) >
          kSparseWideByteLimit ||
      !allocate_result(pool, rows, count, &c)) {
    pool_free(pool, temp);
    return kStatusSparseNoMemory;
  }

  sparse_preset_markers(marker, rows);
  int32_t k = 0;
  for (int32_t i = 0; i < rows; ++i) {
    c.colptr[i] = k;
    const int32_t s = k;
    for (int32_t p = t_colptr[i]; p < t_colptr[i + 1]; ++p) {
      const int32_t col = t_rowind[p];
      const double t = t_values[p];  // A(i, col)
      for (int32_t q = colptr[col]; q < colptr[col + 1]; ++q) {
        const int32_t r = rowind[q];
        if (marker[r] == i) {
          acc[r] = t * values[q] + acc[r];
        } else {
          marker[r] = i;
          c.rowind[k++] = r;
          acc[r] = t * values[q];
        }
      }
    }
    for (int32_t e = s; e < k; ++e) c.values[e] = acc[c.rowind[e]];
  }
  c.colptr[rows] = k;
  pool_free(pool, temp);
  *colptr_out = c.colptr;
  *rowind_out = c.rowind;
  *values_out = c.values;
  return kStatusOk;
}

}  // namespace rs
