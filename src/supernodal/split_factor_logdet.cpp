// Log-determinant and rank of a split supernodal factor.
#include "supernodal/split_factor_logdet.h"

#include <cmath>

#include "common/status.h"
#include "runtime/math_policy.h"
#include "supernodal/supernodal_tuning.h"

namespace rs {

// Walks the diagonal once, first the leading columns and then the supernodes in order, adding to
// one sum and one count that both parts share. The outputs rank and logdet are set only after the
// last pivot, while mask is filled along the way.
int32_t split_factor_log_determinant(const SupernodalSplitFactor* f, const CscMatrixRecord* record,
                                     int32_t* rank, uint8_t* mask, double* logdet) {
  const int32_t n = f->order;
  const int32_t ns = f->supernodal_columns;
  const int32_t leading = n - ns;
  const double marker = f->singular_marker;
  double sum = 0.0;
  int32_t count = 0;

  for (int32_t i = 0; i < leading; ++i) {
    for (int32_t k = record->first_colptr[i]; k < record->first_colptr[i + 1]; ++k) {
      if (record->first_rowind[k] != i) continue;
      const double v = std::fabs(record->first_values[k]);
      const bool regular = !(v == 0.0);
      if (regular) {
        sum += math_log(v);
        ++count;
      }
      if (mask != nullptr) mask[i] = regular ? 1 : 0;
      break;
    }
  }

  // visit advances this index itself, so it must be called once for each supernodal column, in
  // column order, or the later mask bytes shift.
  int64_t column = leading;
  auto visit = [&](double pivot) {
    const double v = std::fabs(pivot);
    // The marker is compared with an absolute value, so a negative marker matches no pivot.
    const bool regular = v != marker;
    if (regular) {
      sum += math_log(v);
      ++count;
    }
    if (mask != nullptr) mask[column] = regular ? 1 : 0;
    ++column;
  };

  const int32_t w = f->panel_width;
  for (int32_t s = 0; s < f->supernode_count; ++s) {
    const int32_t d = split_columns(f, s);
    const int64_t h = split_rows(f, s);
    const double* lower = f->lower_values + f->lower_value_offsets[s];
    if (f->panel_layout != 0) {
      for (int32_t t = 0; static_cast<int64_t>(t) * w < d; ++t) {
        const int64_t first = static_cast<int64_t>(t) * w;
        // With d = 10, w = 4, h = 13 the last panel has first = 8, width 2 and height 4: its tile
        // starts at 8 * 13 + 8 * 2 = 120 and its pivots lie at 120 and 125.
        const int64_t width = d - first < w ? d - first : w;
        const int64_t height = h - first < w ? h - first : w;
        // The diagonal tile starts at row first, (first * width) into the panel.
        const double* tile = lower + first * h + first * width;
        for (int64_t i = 0; i < width; ++i) visit(tile[i * (height + 1)]);
        // A NaN sum compares false here and is handed out with kStatusOk.
        if (sum >= kSplitLogdetOverflow) return kStatusLogDetOverflow;
      }
    } else {
      for (int64_t j = 0; j < d; ++j) visit(lower[j * (h + 1)]);
      if (sum >= kSplitLogdetOverflow) return kStatusLogDetOverflow;
    }
  }
  *rank = count;
  *logdet = sum;
  return kStatusOk;
}

}  // namespace rs
