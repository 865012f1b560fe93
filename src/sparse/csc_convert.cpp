// Conversions between compressed-column storage and triplets, lists and
// dense arrays.
#include "sparse/csc_convert.h"

#include <cstring>

#include "common/status.h"
#include "runtime/host_services.h"
#include "sparse/sparse_fill.h"

namespace rs {

// Counts the entries of each column, turns the counts into start positions, then drops each
// triplet at its column's next position. No workspace is needed because colptr serves as counter,
// cursor and final result in turn. With n <= 0 only colptr[0] is written.
void triplets_to_csc(int32_t n, int32_t count, const int32_t* cols, const int32_t* rows,
                     const double* vals, int32_t* colptr, int32_t* rowind, double* values) {
  if (n > 0) {
    sparse_zero_indices(colptr, n);
    for (int32_t t = 0; t < count; ++t) ++colptr[cols[t]];
    // Exclusive prefix sums: colptr[j] = triplets in the columns before j.
    int32_t sum = 0;
    for (int32_t j = 0; j < n; ++j) {
      const int32_t c = colptr[j];
      colptr[j] = sum;
      sum += c;
    }
    // Each colptr[j] advances to the end of column j as it is filled.
    for (int32_t t = 0; t < count; ++t) {
      const int32_t k = colptr[cols[t]];
      rowind[k] = rows[t];
      values[k] = vals[t];
      colptr[cols[t]] = k + 1;
    }
    // After the fill colptr[j] holds the end of column j, which is the start of column j+1, so
    // everything moves up one place. For cols = {1, 0, 1} and n = 3 the starts 0, 1, 3 have become
    // 1, 3, 3, and the shift gives 0, 1, 3, 3. It must run downwards: going upwards would copy the
    // first value into every slot.
    for (int32_t j = n; j >= 1; --j) colptr[j] = colptr[j - 1];
  }
  colptr[0] = 0;
}

int32_t lists_to_csc(int32_t n, const double* list_values, const int32_t* list_rows,
                     const int32_t* list_next, const int32_t* list_heads, HostPool* pool,
                     int32_t* colptr, int32_t** rowind_out, double** values_out) {
  // The lists are walked once to count and again to copy, so each must end in -1. Nothing is
  // written to colptr until the block has been obtained.
  int64_t nnz = 0;
  for (int32_t l = 0; l < n; ++l) {
    for (int32_t e = list_heads[l]; e != -1; e = list_next[e]) ++nnz;
  }
  if (sparse_bytes_exceed(0.0, 12.0, nnz)) return kStatusSparseNoMemory;
  auto* block = static_cast<char*>(pool_allocate(pool, 12 * nnz, false));
  if (block == nullptr) return kStatusSparseNoMemory;
  auto* values = reinterpret_cast<double*>(block);
  auto* rowind = reinterpret_cast<int32_t*>(block + 8 * nnz);
  int32_t k = 0;
  for (int32_t l = 0; l < n; ++l) {
    colptr[l] = k;
    for (int32_t e = list_heads[l]; e != -1; e = list_next[e]) {
      rowind[k] = list_rows[e];
      values[k] = list_values[e];
      ++k;
    }
  }
  // A negative n runs neither loop, and the index is held at 0 so that colptr[0] = 0 is still
  // stored.
  colptr[n > 0 ? n : 0] = k;
  *rowind_out = rowind;
  *values_out = values;
  return kStatusOk;
}

namespace {

// Entries of a column that compare unequal to 0.0 (NaN counts), eight per
// step.
int64_t count_kept(const double* x, int32_t m) {
  // Each comparison adds 0 or 1, so the count has no branch on the data. The test must stay the
  // same as the one in the fill loop of dense_to_csc, which relies on this count for the size of
  // its block.
  int64_t c = 0;
  int32_t i = 0;
  for (; i + 8 <= m; i += 8) {
    c += (x[i] != 0.0) + (x[i + 1] != 0.0) + (x[i + 2] != 0.0) + (x[i + 3] != 0.0) +
         (x[i + 4] != 0.0) + (x[i + 5] != 0.0) + (x[i + 6] != 0.0) + (x[i + 7] != 0.0);
  }
  for (; i < m; ++i) c += (x[i] != 0.0);
  return c;
}

}  // namespace

int32_t dense_to_csc(int32_t m, int32_t n, const double* a, HostPool* pool, int32_t* colptr,
                     int32_t** rowind_out, double** values_out) {
  // Sizes are tested one by one and positions formed in 64 bits: m*n may
  // exceed the 32-bit range for a valid matrix.
  if (m < 1 || n < 1) return kStatusEmptySelection;
  const int64_t ld = m;
  int64_t nnz = 0;
  for (int32_t j = 0; j < n; ++j) nnz += count_kept(a + j * ld, m);
  if (nnz == 0) return kStatusEmptySelection;
  if (sparse_bytes_exceed(4.0 * (static_cast<double>(n) + 1.0), 12.0, nnz)) {
    return kStatusSparseNoMemory;
  }
  // For nnz = 5 and n = 3 this is 40 + 4 * 9 = 76 bytes: values at 0, rows at 40, and the last 16
  // bytes spare.
  const int64_t bytes = 8 * nnz + 4 * (nnz + n + 1);
  auto* block = static_cast<char*>(pool_allocate(pool, bytes, false));
  if (block == nullptr) return kStatusSparseNoMemory;
  auto* values = reinterpret_cast<double*>(block);
  auto* rowind = reinterpret_cast<int32_t*>(block + 8 * nnz);
  int32_t k = 0;
  for (int32_t j = 0; j < n; ++j) {
    colptr[j] = k;
    const double* col = a + j * ld;
    for (int32_t i = 0; i < m; ++i) {
      if (col[i] != 0.0) {
        rowind[k] = i;
        values[k] = col[i];
        ++k;
      }
    }
  }
  colptr[n] = k;
  *rowind_out = rowind;
  *values_out = values;
  return kStatusOk;
}

void csc_to_dense(int32_t m, int32_t n, const int32_t* colptr, const int32_t* rowind,
                  const double* values, double* d) {
  // A negative m gives a stride and a fill length of 0.
  const int64_t ld = m > 0 ? m : 0;
  for (int32_t j = 0; j < n; ++j) {
    double* col = d + j * ld;
    sparse_zero_doubles(col, ld);
    for (int32_t k = colptr[j]; k < colptr[j + 1]; ++k) col[rowind[k]] = values[k];
  }
}

}  // namespace rs
