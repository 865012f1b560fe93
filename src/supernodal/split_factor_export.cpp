// Export of a split supernodal factor to compressed structures.
#include "supernodal/split_factor_export.h"

#include <cmath>

#include "common/blas.h"
#include "supernodal/supernodal_tuning.h"

namespace rs {
namespace {

inline bool kept(double x) { return std::fabs(x) > kSplitExportDropTolerance; }

// Position of the first entry of column j of the leading matrix on row j,
// or -1.
int32_t pivot_position(const CscMatrixRecord* record, int32_t j) {
  for (int32_t k = record->first_colptr[j]; k < record->first_colptr[j + 1]; ++k) {
    if (record->first_rowind[k] == j) return k;
  }
  return -1;
}

}  // namespace

void split_factor_export_csc(SupernodalSplitFactor* f, CscMatrixRecord* record, int32_t* row_start,
                             int32_t* row_count, int32_t* row_part_index, double* row_part_value,
                             int32_t* column_part_colptr, int32_t* column_part_rowind,
                             double* column_part_values, int32_t* export_value,
                             int32_t* leading_columns, int32_t* permutation,
                             int32_t* column_permutation) {
  const int32_t n = f->order;
  const int32_t ns = f->supernodal_columns;
  const int32_t n0 = n - ns;
  const int32_t k0 = f->leading_columns;
  *export_value = f->export_value;
  *leading_columns = k0;

  // Pivot order: the exchanges recorded inside each supernode, in order.
  int32_t* order = record->pivot_order;
  for (int32_t i = 0; i < ns; ++i) order[i] = i;
  for (int32_t s = 0; s < f->supernode_count; ++s) {
    const int32_t t = f->first_column[s];
    for (int32_t k = 0; k < split_columns(f, s); ++k) {
      const int32_t a = t + k;
      const int32_t b = t + f->pivot_indices[a];
      if (a != b) {
        const int32_t swap = order[a];
        order[a] = order[b];
        order[b] = swap;
      }
    }
  }
  for (int32_t i = 0; i < ns; ++i) f->inverse_pivot_order[order[i]] = i;

  int64_t p = 0;  // next free entry of the row part
  int32_t q = 0;  // entries of the column part so far
  const int32_t* fcp = record->first_colptr;

  // Leading columns copied whole into their rows.
  for (int32_t j = 0; j < k0; ++j) {
    column_part_colptr[j] = 0;
    row_start[j] = static_cast<int32_t>(p);
    row_count[j] = fcp[j + 1] - fcp[j];
    const int32_t pivot = pivot_position(record, j);
    if (pivot >= 0) {
      row_part_index[p] = j;
      row_part_value[p] = 1.0 / record->first_values[pivot];
      ++p;
    }
    for (int32_t k = fcp[j]; k < fcp[j + 1]; ++k) {
      if (k == pivot) continue;
      row_part_index[p] = record->first_rowind[k];
      row_part_value[p] = record->first_values[k];
      ++p;
    }
    p += kSplitExportFreeEntries;
  }

  // Leading columns whose off-diagonal entries go to the column part.
  for (int32_t j = k0; j < n0; ++j) {
    row_start[j] = static_cast<int32_t>(p);
    row_count[j] = 1;
    column_part_colptr[j] = q;
    const int32_t pivot = pivot_position(record, j);
    const double reciprocal = 1.0 / (pivot >= 0 ? record->first_values[pivot] : 0.0);
    row_part_index[p] = j;
    row_part_value[p] = reciprocal;
    const int32_t begin = q;
    for (int32_t k = fcp[j]; k < fcp[j + 1]; ++k) {
      if (k == pivot) continue;
      const int32_t r = record->first_rowind[k];
      column_part_rowind[q] = r < n0 ? r : n0 + f->inverse_pivot_order[r - n0];
      column_part_values[q] = record->first_values[k];
      ++q;
    }
    // x := reciprocal * x over the column's new entries
    if (q > begin) blas::dscal(q - begin, reciprocal, column_part_values + begin, 1);
    p += 1 + kSplitExportFreeEntries;
  }

  // Supernodal part; the pivot-order array from ns on counts row entries.
  int32_t* counter = order + ns;
  const bool full_rows = f->symmetric_structure == 1.0;
  for (int32_t s = 0; s < f->supernode_count; ++s) {
    const int32_t t = f->first_column[s];
    const int32_t d = split_columns(f, s);
    const int64_t h = split_rows(f, s);
    const int64_t row_pointer = f->lower_row_pointers[s];
    const int32_t* rows = f->lower_row_indices + row_pointer;
    const double* lower = f->lower_values + f->lower_value_offsets[s];
    const double* upper = f->upper_values + f->upper_value_offsets[s];
    const int64_t upper_begin = split_upper_begin(f, s, full_rows);
    const int64_t positions = split_upper_end(f, s, full_rows) - upper_begin;
    const int32_t* upper_list = split_upper_list(f, full_rows) + upper_begin;
    const int32_t g = n0 + t;  // global number of the supernode's first column

    // Counts of each row and the column part below the pivots.
    for (int32_t k = 0; k < d; ++k) {
      const double* column = lower + static_cast<int64_t>(k) * h;
      column_part_colptr[g + k] = q;
      counter[k] = 1;
      for (int32_t m = 0; m < k; ++m) {
        if (kept(column[m])) ++counter[m];
      }
      for (int64_t r = k + 1; r < h; ++r) {
        if (!kept(column[r])) continue;
        column_part_rowind[q] = n0 + (r < d ? rows[r] : f->inverse_pivot_order[rows[r]]);
        column_part_values[q] = column[r];
        ++q;
      }
    }
    for (int64_t c = 0; c < positions; ++c) {
      const double* column = upper + c * d;
      for (int32_t l = 0; l < d; ++l) {
        if (kept(column[l])) ++counter[l];
      }
    }
    // Row starts; each counter becomes its row's fill position.
    for (int32_t l = 0; l < d; ++l) {
      const int32_t size = counter[l];
      row_start[g + l] = static_cast<int32_t>(p);
      row_count[g + l] = size;
      counter[l] = static_cast<int32_t>(p);
      p += size + kSplitExportFreeEntries;
    }
    // The lower part's diagonal block, row by row through the columns.
    for (int32_t j = 0; j < d; ++j) {
      const double* column = lower + static_cast<int64_t>(j) * h;
      for (int32_t k = 0; k <= j; ++k) {
        const double x = column[k];
        if (!kept(x)) continue;
        const int32_t at = counter[k]++;
        row_part_index[at] = g + j;
        row_part_value[at] = k < j ? x : 1.0 / x;
      }
    }
    // The upper part.
    for (int64_t c = 0; c < positions; ++c) {
      const double* column = upper + c * d;
      const int32_t global = n0 + upper_list[c];
      for (int32_t l = 0; l < d; ++l) {
        const double x = column[l];
        if (!kept(x)) continue;
        const int32_t at = counter[l]++;
        row_part_index[at] = global;
        row_part_value[at] = x;
      }
    }
  }
  column_part_colptr[n] = q;

  for (int32_t i = 0; i < n0; ++i) permutation[i] = f->row_permutation[i];
  for (int32_t i = 0; i < ns; ++i) permutation[n0 + i] = f->row_permutation[n0 + order[i]];
  for (int32_t i = 0; i < n; ++i) column_permutation[i] = f->column_permutation[i];
}

}  // namespace rs
