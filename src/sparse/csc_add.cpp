// The sum of two compressed-column matrices.
#include "sparse/csc_add.h"

#include "common/status.h"
#include "runtime/host_services.h"
#include "sparse/sparse_fill.h"

namespace rs {

int32_t csc_add(int32_t n, double alpha, double beta, const int32_t* a_colptr,
                const int32_t* a_rowind, const double* a_values, const int32_t* b_colptr,
                const int32_t* b_rowind, const double* b_values, HostPool* pool,
                int32_t* colptr_out, int32_t** rowind_out, double** values_out, int32_t* marker,
                double* acc) {
  const int32_t cols = n > 0 ? n : 0;
  // The capacity is summed in 64 bits: a 32-bit sum of two large counts
  // wraps negative and would slip past the byte limit.
  const int64_t cap = static_cast<int64_t>(a_colptr[cols]) + b_colptr[cols];
  if (sparse_bytes_exceed(0.0, 8.0, cap)) return kStatusSparseNoMemory;
  auto* vals = static_cast<double*>(pool_allocate(pool, 8 * cap, false));
  auto* rows =
      vals != nullptr ? static_cast<int32_t*>(pool_allocate(pool, 4 * cap, false)) : nullptr;
  if (rows == nullptr) {
    pool_free(pool, vals);
    return kStatusSparseNoMemory;
  }

  int32_t e = 0;
  for (int32_t i = 0; i < cols; ++i) {
    colptr_out[i] = e;
    for (int32_t p = a_colptr[i]; p < a_colptr[i + 1]; ++p) {
      acc[a_rowind[p]] = alpha * a_values[p];
      marker[a_rowind[p]] = i;
    }
    for (int32_t p = b_colptr[i]; p < b_colptr[i + 1]; ++p) {
      const int32_t r = b_rowind[p];
      const double f = beta * b_values[p];
      if (marker[r] < i) {
        rows[e] = r;
        vals[e++] = f;
      } else {
        // An entry of both: the sum is placed here and dropped when it
        // compares equal to 0.0 (a NaN sum is kept).
        const double g = acc[r] + f;
        marker[r] = -1;
        acc[r] = g;
        if (g != 0.0) {
          rows[e] = r;
          vals[e++] = g;
        }
      }
    }
    for (int32_t p = a_colptr[i]; p < a_colptr[i + 1]; ++p) {
      const int32_t r = a_rowind[p];
      if (marker[r] == i) {
        rows[e] = r;
        vals[e++] = acc[r];
      }
    }
  }
  colptr_out[cols] = e;

  // Shrink both blocks to the final count; a refusal keeps the larger block.
  if (auto* v = static_cast<double*>(pool_reallocate(pool, vals, 8 * static_cast<int64_t>(e))))
    vals = v;
  if (auto* r = static_cast<int32_t*>(pool_reallocate(pool, rows, 4 * static_cast<int64_t>(e))))
    rows = r;
  *rowind_out = rows;
  *values_out = vals;
  return kStatusOk;
}

}  // namespace rs
