// Column selection with row renumbering, and in-place row renumbering.
#include "sparse/csc_permute.h"

#include "sparse/sparse_tuning.h"

namespace rs {
namespace {

// rows_out[t] := rowmap[rows[t]] (and vals_out[t] := vals[t] when values
// are given) for t < len; long columns in groups of kPermuteGroup with the
// gathers of a group done first.
inline void copy_mapped(int32_t len, const int32_t* rows, const double* vals, const int32_t* rowmap,
                        int32_t* rows_out, double* vals_out) {
  int32_t t = 0;
  if (len >= kPermuteGroup) {
    for (; t + kPermuteGroup <= len; t += kPermuteGroup) {
      int32_t g[kPermuteGroup];
      for (int32_t u = 0; u < kPermuteGroup; ++u) g[u] = rowmap[rows[t + u]];
      for (int32_t u = 0; u < kPermuteGroup; ++u) rows_out[t + u] = g[u];
      if (vals != nullptr) {
        for (int32_t u = 0; u < kPermuteGroup; ++u) vals_out[t + u] = vals[t + u];
      }
    }
  }
  // Continues from where the groups stopped, so a column shorter than one group is handled
  // entirely here.
  for (; t < len; ++t) {
    rows_out[t] = rowmap[rows[t]];
    if (vals != nullptr) vals_out[t] = vals[t];
  }
}

// Column i of the result is column colperm[i] of the input, while rowmap is indexed by old row and
// gives the new one. Entries keep their stored order, so mapped rows need not ascend. The output
// arrays must hold the summed lengths of the selected columns; nothing here checks this.
void permute(int32_t n, const int32_t* colptr, const int32_t* rowind, const double* values,
             const int32_t* rowmap, const int32_t* colperm, int32_t* colptr_out,
             int32_t* rowind_out, double* values_out) {
  colptr_out[0] = 0;
  int32_t k = 0;
  for (int32_t i = 0; i < n; ++i) {
    const int32_t c = colperm[i];
    // With colptr = {0, 2, 5} and colperm = {1, 0}, the lengths are 3 then 2, and colptr_out
    // becomes {0, 3, 5}.
    const int32_t lo = colptr[c], len = colptr[c + 1] - lo;
    // The offset is added only to a non-null pointer, since copy_mapped recognises the pattern
    // form by a null vals.
    copy_mapped(len, rowind + lo, values != nullptr ? values + lo : nullptr, rowmap, rowind_out + k,
                values != nullptr ? values_out + k : nullptr);
    k += len;
    colptr_out[i + 1] = k;
  }
}

}  // namespace

void csc_permute_columns_pattern(int32_t n, const int32_t* colptr, const int32_t* rowind,
                                 const int32_t* rowmap, const int32_t* colperm, int32_t* colptr_out,
                                 int32_t* rowind_out) {
  permute(n, colptr, rowind, nullptr, rowmap, colperm, colptr_out, rowind_out, nullptr);
}

void csc_permute_columns(int32_t n, const int32_t* colptr, const int32_t* rowind,
                         const double* values, const int32_t* rowmap, const int32_t* colperm,
                         int32_t* colptr_out, int32_t* rowind_out, double* values_out) {
  permute(n, colptr, rowind, values, rowmap, colperm, colptr_out, rowind_out, values_out);
}

// Each stored index is replaced once, from its old value: with map = {1, 2, 0} a row 0 becomes 1,
// not 2. A second call would map the rows again. Values stay paired because no entry moves.
void csc_renumber_rows(int32_t n, const int32_t* colptr, int32_t* rowind, const int32_t* map) {
  for (int32_t j = 0; j < n; ++j) {
    for (int32_t p = colptr[j]; p < colptr[j + 1]; ++p) rowind[p] = map[rowind[p]];
  }
}

}  // namespace rs
