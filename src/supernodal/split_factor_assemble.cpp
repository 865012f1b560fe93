// Assembly of a split supernodal factor.
#include "supernodal/split_factor_assemble.h"

#include <algorithm>

#include "common/status.h"

namespace rs {
namespace {

// Scatters the input column by column: entries from the supernode's first row down fill its own
// lower part, while those above go to the upper part of the earlier supernode owning that row.
int32_t assemble(SplitAssemblyTask* job, bool full_rows) {
  SupernodalSplitFactor* f = job->factor;
  const CscMatrixRecord* a = job->matrix;
  const int32_t ns = f->supernodal_columns;
  const int32_t w = f->panel_width;
  const int32_t* first_column = f->first_column;
  const int32_t* upper_list = split_upper_list(f, full_rows);
  int32_t* map = job->row_map;
  // A cursor is kept as the offset from its supernode's first upper
  // position: the list pointers are 64-bit, the row map int32, and one list
  // holds fewer than 2^31 positions.
  int32_t* cursor = job->row_map + ns;

  // Columns of this range can reach upper lists of supernodes before it, so their cursors need a
  // start too.
  for (int32_t s = 0; s < job->first_supernode; ++s) cursor[s] = 0;

  for (int32_t s = job->first_supernode; s < job->end_supernode; ++s) {
    const int32_t d = split_columns(f, s);
    const int32_t h = split_rows(f, s);
    const int32_t fc = first_column[s];
    double* lower = f->lower_values + f->lower_value_offsets[s];
    std::fill(lower, lower + static_cast<int64_t>(h) * d, 0.0);

    const int32_t* rows = f->lower_row_indices + f->lower_row_pointers[s];
    for (int32_t j = 0; j < d; ++j) map[fc + j] = j;
    // Old map entries are never cleared, so only rows in the list of s have valid positions.
    for (int32_t p = d; p < h; ++p) map[rows[p]] = p;

    for (int32_t j = 0; j < d; ++j) {
      const int32_t column = fc + j;
      for (int32_t k = a->colptr[column]; k < a->colptr[column + 1]; ++k) {
        const int32_t r = a->rowind[k];
        const double x = a->values[k];
        if (r >= fc) {
          // With h=5, d=3, w=2, position 3 and j=2 give 10 + 2 + 0 + 1 = 13.
          lower[split_lower_tiled_offset(h, d, w, map[r], j)] = x;
          continue;
        }
        const int32_t q = f->column_supernode[r];
        const int64_t begin = split_upper_begin(f, q, full_rows);
        const int64_t end = split_upper_end(f, q, full_rows);
        // Resuming here relies on ascending upper lists, as columns are visited in ascending
        // order.
        int64_t pos = begin + cursor[q];
        while (pos < end && upper_list[pos] != column) ++pos;
        if (pos == end) continue;
        // The cursor stays on the match, not past it, because another row of q may hold the same
        // column.
        cursor[q] = static_cast<int32_t>(pos - begin);
        const int32_t dq = split_columns(f, q);
        f->upper_values[f->upper_value_offsets[q] + split_upper_tiled_offset(dq, end - begin, w,
                                                                             r - first_column[q],
                                                                             pos - begin)] = x;
      }
    }
    // Later supernodes start searching the list of s from here.
    cursor[s] = 0;
  }
  return kStatusOk;
}

}  // namespace

int32_t split_factor_assemble_range(SplitAssemblyTask* job) { return assemble(job, false); }

int32_t split_factor_assemble_range_full_rows(SplitAssemblyTask* job) {
  return assemble(job, true);
}

}  // namespace rs
