// Entry statistics of a split supernodal factor.
#include "supernodal/split_factor_statistics.h"

namespace rs {

// Splits the total a into two entry counts, using cached supernodal counts or, for a symmetric
// structure, counts derived from the supernode shapes.
void split_factor_statistics(const SupernodalSplitFactor* f, const CscMatrixRecord* record,
                             int32_t a, double* count_1, double* count_2) {
  const int32_t n = f->order;
  const int32_t ns = f->supernodal_columns;
  const int32_t k0 = f->leading_columns;
  // Matches the row part of split_factor_export_csc: the first k0 columns whole, then one pivot
  // for each other leading column.
  const double c = static_cast<double>(record->first_colptr[k0]) + static_cast<double>(n) -
                   static_cast<double>(k0) - static_cast<double>(ns);
  const double d = (static_cast<double>(a) - static_cast<double>(record->colptr[ns])) - c;
  if (f->symmetric_structure != 1.0) {
    *count_1 = f->cached_lower_count + d;
    *count_2 = static_cast<double>(ns) + f->cached_upper_count + c;
    return;
  }
  // d_s (h_s - d_s) overflows 32 bits from d_s near 46341: sum in 64 bits.
  int64_t sigma = 0;
  for (int32_t s = 0; s < f->supernode_count; ++s) {
    const int64_t ds = split_columns(f, s);
    const int64_t hs = f->lower_row_pointers[s + 1] - f->lower_row_pointers[s];
    // With ds = 3 and hs = 5 this adds 3 * 2 + 3 = 9; the diagonal is left out and enters count_2
    // through ns.
    sigma += ds * (hs - ds) + ds * (ds - 1) / 2;
  }
  *count_1 = d + static_cast<double>(sigma);
  *count_2 = c + static_cast<double>(ns) + static_cast<double>(sigma);
}

}  // namespace rs
