// Assembly of the supernodal panels from the permuted input matrix.
#include "supernodal/supernodal_assemble.h"

#include <cstring>

#include "common/status.h"
#include "supernodal/supernodal_tuning.h"

namespace rs {
namespace {

// Loads the input matrix into the panels of a range of supernodes. For each supernode the storage
// is cleared first, then the external rows are mapped to local ones, and only then are the columns
// scattered, since the scatter needs both steps done. The row map is rewritten for each supernode,
// so jobs running at the same time need a map each.
inline void clear_run(double* p, int64_t count) {
  if (count > kSupernodalFillRun) {
    std::memset(p, 0, static_cast<size_t>(count) * sizeof(double));
  } else {
    for (int64_t k = 0; k < count; ++k) p[k] = 0.0;
  }
}

}  // namespace

int32_t supernodal_assemble_range(SupernodalAssemblyTask* job) {
  SupernodalFactor* f = job->factor;
  const CscMatrixRecord* a = job->matrix;
  int32_t* row_map = job->row_map;
  const int32_t w = f->panel_width;
  for (int32_t s = job->first_supernode; s < job->end_supernode; ++s) {
    const int32_t d = sn_columns(f, s);
    const int32_t h = sn_rows(f, s);
    const int32_t panels = sn_panel_count(d, w);
    const int32_t first = f->first_column[s];
    const int32_t end = f->first_column[s + 1];
    double* values = f->factor_values + f->value_offsets[s];

    // Zero the lower triangle of each diagonal block and every row below it.
    for (int32_t k = 0; k < panels; ++k) {
      const int32_t wk = sn_panel_width(d, w, k);
      double* panel = values + sn_panel_offset(h, w, k);
      // Panels are stored by rows of wk entries, so the first r + 1 entries of row r are its part
      // up to the diagonal.
      for (int32_t r = 0; r < wk; ++r) clear_run(panel + static_cast<int64_t>(r) * wk, r + 1);
      const int64_t below = static_cast<int64_t>(h - k * w - wk) * wk;
      clear_run(panel + static_cast<int64_t>(wk) * wk, below);
    }

    // Local rows of the external rows.
    const int64_t rp = f->row_pointers[s];
    // Entries left by earlier supernodes are not reset, so a lookup is meaningful only for rows in
    // the list of s.
    for (int64_t q = rp + d; q < rp + h; ++q) {
      row_map[f->row_indices[q]] = static_cast<int32_t>(q - rp);
    }

    // Store the entries of each column.
    for (int32_t j = 0; j < d; ++j) {
      const int32_t k = j / w;
      const int32_t wk = sn_panel_width(d, w, k);
      double* panel = values + sn_panel_offset(h, w, k);
      const int32_t c = first + j;
      const int32_t column = j - k * w;
      for (int32_t e = a->colptr[c]; e < a->colptr[c + 1]; ++e) {
        const int32_t r = a->rowind[e];
        // Rows before end belong to the supernode's own consecutive columns and need no map.
        const int32_t local = r < end ? r - first : row_map[r];
        // With w = 4, d = 6 and j = 5, the panel is k = 1 with wk = 2 and column = 1, so local row
        // 7 lands at (7 - 4) * 2 + 1 = 7. A row above the panel's first row would give a negative
        // index.
        panel[static_cast<int64_t>(local - k * w) * wk + column] = a->values[e];
      }
    }
  }
  return kStatusOk;
}

int32_t supernodal_assemble_entry(void* job) {
  return supernodal_assemble_range(static_cast<SupernodalAssemblyTask*>(job));
}

// Cuts by columns, then moves each cut to the start of the supernode owning that column, so a job
// ends where the next begins. With n = 10 and 3 jobs, per is 4 and the cuts are 4 and 8; if one
// supernode owns both columns, the middle job is empty. jobs must not be 0.
void supernodal_assembly_partition(const SupernodalFactor* factor, int32_t jobs, int32_t i,
                                   int32_t* first, int32_t* end) {
  const int64_t n = factor->order;
  const int32_t s_count = factor->supernode_count;
  const int64_t per = n / jobs + 1;
  const int64_t start = static_cast<int64_t>(i) * per;
  const int64_t stop = static_cast<int64_t>(i + 1) * per;
  *first = start < n ? factor->column_supernode[start] : s_count;
  *end = stop < n ? factor->column_supernode[stop] : s_count;
}

}  // namespace rs
