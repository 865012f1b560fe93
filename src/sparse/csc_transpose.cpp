// Transposes and the symmetrised pattern, by counting sorts.
#include "sparse/csc_transpose.h"

#include "sparse/sparse_fill.h"

namespace rs {
namespace {

// Counts the entries of each row of A into colptr_out[0..m-1] and turns the
// counts into exclusive prefix sums, colptr_out[m] = the total.
void count_rows(int32_t m, int32_t n, const int32_t* colptr, const int32_t* rowind,
                int32_t* colptr_out) {
  sparse_zero_indices(colptr_out, m);
  const int32_t total = n > 0 ? colptr[n] : 0;
  for (int32_t k = 0; k < total; ++k) ++colptr_out[rowind[k]];
  int32_t sum = 0;
  for (int32_t r = 0; r < m; ++r) {
    const int32_t c = colptr_out[r];
    colptr_out[r] = sum;
    sum += c;
  }
  colptr_out[m > 0 ? m : 0] = sum;
}

// After the fill each colptr_out[r] holds the end of column r: shift the
// pointers up by one place.
void shift_pointers(int32_t m, int32_t* colptr_out) {
  for (int32_t r = m - 1; r >= 1; --r) colptr_out[r] = colptr_out[r - 1];
  colptr_out[0] = 0;
}

}  // namespace

void csc_transpose(int32_t m, int32_t n, const int32_t* colptr, const int32_t* rowind,
                   const double* values, int32_t plain, char job, const double* w,
                   int32_t* colptr_out, int32_t* rowind_out, double* values_out) {
  count_rows(m, n, colptr, rowind, colptr_out);
  const bool scale_rows = job == 'R';
  for (int32_t i = 0; i < n; ++i) {
    for (int32_t k = colptr[i]; k < colptr[i + 1]; ++k) {
      const int32_t r = rowind[k];
      const int32_t q = colptr_out[r];
      rowind_out[q] = i;
      if (plain != 0) {
        values_out[q] = values[k];
      } else if (scale_rows) {
        values_out[q] = values[k] * w[i];  // C = diag(w) * A'
      } else {
        values_out[q] = values[k] * w[r];  // C = A' * diag(w)
      }
      colptr_out[r] = q + 1;
    }
  }
  shift_pointers(m, colptr_out);
}

void csc_transpose_pattern(int32_t m, int32_t n, const int32_t* colptr, const int32_t* rowind,
                           int32_t* colptr_out, int32_t* rowind_out) {
  count_rows(m, n, colptr, rowind, colptr_out);
  for (int32_t i = 0; i < n; ++i) {
    for (int32_t k = colptr[i]; k < colptr[i + 1]; ++k) {
      const int32_t r = rowind[k];
      rowind_out[colptr_out[r]++] = i;
    }
  }
  shift_pointers(m, colptr_out);
}

void csc_symmetrize_pattern(int32_t n, const int32_t* colptr, const int32_t* rowind,
                            int32_t* colptr_out, int32_t* rowind_out, int32_t* work_colptr,
                            int32_t* work_rowind, int32_t* marker) {
  colptr_out[0] = 0;
  if (n < 1) return;
  csc_transpose_pattern(n, n, colptr, rowind, work_colptr, work_rowind);
  sparse_preset_markers(marker, n);
  int32_t k = 0;
  for (int32_t j = 0; j < n; ++j) {
    marker[j] = j;  // the diagonal never enters
    for (int32_t p = colptr[j]; p < colptr[j + 1]; ++p) {
      const int32_t r = rowind[p];
      if (marker[r] != j) {
        rowind_out[k++] = r;
        marker[r] = j;
      }
    }
    for (int32_t p = work_colptr[j]; p < work_colptr[j + 1]; ++p) {
      const int32_t r = work_rowind[p];
      if (marker[r] != j) {
        rowind_out[k++] = r;
        marker[r] = j;
      }
    }
    colptr_out[j + 1] = k;
  }
}

}  // namespace rs
