// Block extraction and dense column scaling.
#include "sparse/csc_block.h"

#include "common/status.h"
#include "runtime/host_services.h"
#include "sparse/sparse_fill.h"

namespace rs {

// Cuts a rectangular window out of a compressed-column matrix in two passes, and separately scales
// the columns of a dense array. The extraction first counts the entries it will keep, so a single
// pool block of exact size can be taken; the second pass repeats the same row test to fill it.
// Every failure exit comes before the first write to an output.
int32_t csc_extract_block(int32_t m, int32_t n, int32_t r0, int32_t r1, int32_t c0, int32_t c1,
                          const int32_t* colptr, const int32_t* rowind, const double* values,
                          HostPool* pool, int32_t* colptr_out, int32_t** rowind_out,
                          double** values_out) {
  // The range tests come before any clamping.
  if (r0 >= r1 || c0 >= c1 || r0 >= m || c0 >= n) return kStatusEmptySelection;
  c0 = c0 > 0 ? c0 : 0;
  c1 = c1 < n ? c1 : n;
  r1 = r1 < m ? r1 : m;
  r0 = r0 > 0 ? r0 : 0;
  // Clamping can empty a range that passed the first test: c0 = -3, c1 = 0 becomes 0, 0. The same
  // case in rows ends with count 0 below.
  if (c0 >= c1) return kStatusEmptySelection;

  int64_t count = 0;
  for (int32_t j = c0; j < c1; ++j) {
    for (int32_t p = colptr[j]; p < colptr[j + 1]; ++p)
      count += (rowind[p] >= r0 && rowind[p] < r1);
  }
  if (count == 0) return kStatusEmptySelection;
  if (sparse_bytes_exceed(0.0, 12.0, count)) return kStatusSparseNoMemory;
  auto* block = static_cast<char*>(pool_allocate(pool, 12 * count, false));
  if (block == nullptr) return kStatusSparseNoMemory;
  auto* vals = reinterpret_cast<double*>(block);
  // Doubles go first to keep their alignment; with count = 3 the rows start at byte 24 of 36. They
  // lie inside the block, so only the values address can be freed.
  auto* rows = reinterpret_cast<int32_t*>(block + 8 * count);

  int32_t k = 0;
  for (int32_t l = 0; l < c1 - c0; ++l) {
    colptr_out[l] = k;
    const int32_t j = c0 + l;
    for (int32_t p = colptr[j]; p < colptr[j + 1]; ++p) {
      const int32_t r = rowind[p];
      if (r >= r0 && r < r1) {
        rows[k] = r - r0;
        vals[k] = values[p];
        ++k;
      }
    }
  }
  colptr_out[c1 - c0] = k;
  *rowind_out = rows;
  *values_out = vals;
  return kStatusOk;
}

void dense_scale_columns(int32_t m, int32_t n, const double* a, int32_t lda, const double* d,
                         double* c) {
  if (m <= 0) return;
  // 64-bit strides keep j * la from overflowing when the array has more than 2^31 elements.
  const int64_t la = lda, lc = m;
  int32_t j = 0;
  // Four columns per step; C may be A itself (lda = m), and every element
  // is read before it is written.
  for (; j + 4 <= n; j += 4) {
    const double d0 = d[j], d1 = d[j + 1], d2 = d[j + 2], d3 = d[j + 3];
    const double* a0 = a + j * la;
    double* c0 = c + j * lc;
    for (int32_t i = 0; i < m; ++i) {
      const double v0 = a0[i], v1 = a0[i + la], v2 = a0[i + 2 * la], v3 = a0[i + 3 * la];
      c0[i] = v0 * d0;
      c0[i + lc] = v1 * d1;
      c0[i + 2 * lc] = v2 * d2;
      c0[i + 3 * lc] = v3 * d3;
    }
  }
  // Takes the last n mod 4 columns: for n = 7, columns 4 to 6.
  for (; j < n; ++j) {
    const double dj = d[j];
    const double* aj = a + j * la;
    double* cj = c + j * lc;
    for (int32_t i = 0; i < m; ++i) cj[i] = aj[i] * dj;
  }
}

}  // namespace rs
