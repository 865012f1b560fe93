// One triangle of a symmetrically permuted sparse matrix, and the split of
// its off-diagonal pattern.
#include "supernodal/symmetric_permute.h"

#include <cstring>

#include "common/status.h"

namespace rs {
namespace {

// One triangle of P A P'; lower selects new row >= new column, else <=.
// The appends stop at out->entry_count so that arrays sized for the
// expected count are never overrun; counting goes on so that the mismatch
// is reported and first_colptr shows the true total.
int32_t permuted_triangle(int32_t n, const int32_t* colptr, const int32_t* rowind,
                          const double* values, CscMatrixRecord* out, const int32_t* perm,
                          const int32_t* inverse, bool lower) {
  const int64_t capacity = out->entry_count > 0 ? out->entry_count : 0;
  int64_t count = 0;
  out->first_colptr[0] = 0;
  for (int32_t j = 0; j < n; ++j) {
    const int32_t old = perm[j];
    for (int32_t k = colptr[old]; k < colptr[old + 1]; ++k) {
      const int32_t row = inverse[rowind[k]];
      if (lower ? row < j : row > j) continue;
      if (count < capacity) {
        out->first_rowind[count] = row;
        std::memcpy(&out->first_values[count], &values[k], sizeof(double));
      }
      ++count;
    }
    out->first_colptr[j + 1] = static_cast<int32_t>(count);
  }
  return count == out->entry_count ? kStatusOk : kStatusPatternMismatch;
}

}  // namespace

int32_t csc_permuted_lower(int32_t n, const int32_t* colptr, const int32_t* rowind,
                           const double* values, CscMatrixRecord* out, const int32_t* perm,
                           const int32_t* inverse) {
  return permuted_triangle(n, colptr, rowind, values, out, perm, inverse, true);
}

int32_t csc_permuted_upper(int32_t n, const int32_t* colptr, const int32_t* rowind,
                           const double* values, CscMatrixRecord* out, const int32_t* perm,
                           const int32_t* inverse) {
  return permuted_triangle(n, colptr, rowind, values, out, perm, inverse, false);
}

void csc_sym_permute_lower(int32_t n, const int32_t* colptr, const int32_t* rowind,
                           const double* values, const int32_t* inverse, int32_t* out_colptr,
                           int32_t* out_rowind, double* out_values) {
  for (int32_t c = 0; c < n; ++c) out_colptr[c] = 0;
  for (int32_t c = 0; c < n; ++c) {
    const int32_t j = inverse[c];
    for (int32_t k = colptr[c]; k < colptr[c + 1]; ++k) {
      const int32_t i = inverse[rowind[k]];
      ++out_colptr[i < j ? i : j];
    }
  }
  int32_t total = 0;
  for (int32_t c = 0; c < n; ++c) {
    const int32_t size = out_colptr[c];
    out_colptr[c] = total;
    total += size;
  }
  out_colptr[n] = total;
  // out_colptr[c] is the next free position of new column c.
  for (int32_t c = 0; c < n; ++c) {
    const int32_t j = inverse[c];
    for (int32_t k = colptr[c]; k < colptr[c + 1]; ++k) {
      const int32_t i = inverse[rowind[k]];
      const int32_t column = i >= j ? j : i;
      const int32_t row = i >= j ? i : j;
      const int32_t p = out_colptr[column]++;
      out_rowind[p] = row;
      out_values[p] = values[k];
    }
  }
  // Each cursor now holds the start of the next column.
  for (int32_t c = n - 1; c >= 1; --c) out_colptr[c] = out_colptr[c - 1];
  out_colptr[0] = 0;
}

void csc_permuted_split_pattern(int32_t n, const int32_t* colptr, const int32_t* rowind,
                                int32_t mode, CscMatrixRecord* upper, CscMatrixRecord* lower,
                                const int32_t* perm, const int32_t* inverse) {
  if (mode != 0 && mode != 1) return;
  const bool both = mode == 1;
  int32_t upper_count = 0;
  int32_t lower_count = 0;
  upper->first_colptr[0] = 0;
  if (both) lower->first_colptr[0] = 0;
  for (int32_t k = 0; k < n; ++k) {
    const int32_t old = perm[k];
    for (int32_t e = colptr[old]; e < colptr[old + 1]; ++e) {
      const int32_t h = inverse[rowind[e]];
      if (h < k) {
        upper->first_rowind[upper_count++] = h;
      } else if (h > k && both) {
        lower->first_rowind[lower_count++] = h;
      }
    }
    upper->first_colptr[k + 1] = upper_count;
    if (both) lower->first_colptr[k + 1] = lower_count;
  }
  upper->entry_count = upper_count;
  if (both) lower->entry_count = lower_count;
}

}  // namespace rs
