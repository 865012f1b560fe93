// Log-determinant and rank of a supernodal factor.
#include "supernodal/supernodal_logdet.h"

#include "common/constants.h"
#include "common/status.h"
#include "runtime/math_policy.h"

namespace rs {
namespace {

// Accumulates log pivots, their count and the mask across a whole factor; the function below picks
// the loop that matches the storage layout and feeds one Sum every diagonal entry in column order.
struct Sum {
  double total = 0.0;
  int32_t count = 0;
  int32_t column = 0;
  uint8_t* mask;
  void visit(double pivot) {
    const bool singular = is_singular_marker(pivot);
    if (!singular) {
      total += math_log(pivot);
      ++count;
    }
    if (mask != nullptr) mask[column] = singular ? 0 : 1;
    // Advances for marked pivots too, so mask bytes stay aligned with columns across supernodes.
    ++column;
  }
  bool overflowed() const { return total >= kSingularMarker; }
};

}  // namespace

int32_t supernodal_log_determinant(const SupernodalFactor* f, int32_t* rank, uint8_t* mask,
                                   double* logdet) {
  Sum sum;
  sum.mask = mask;
  const int32_t supernodes = f->supernode_count;
  if (f->panel_layout != 0) {
    const int32_t w = f->panel_width;
    for (int32_t s = 0; s < supernodes; ++s) {
      const int32_t d = sn_columns(f, s);
      const int32_t h = sn_rows(f, s);
      const double* panel = f->factor_values + f->value_offsets[s];
      for (int32_t k = 0; k < sn_panel_count(d, w); ++k) {
        const int32_t wk = sn_panel_width(d, w, k);
        // Rows are wk values long, so diagonal entries lie wk + 1 apart: 0, 4, 8 for wk = 3.
        for (int32_t j = 0; j < wk; ++j) sum.visit(panel[static_cast<int64_t>(j) * (wk + 1)]);
        // Panel k stores only rows k * w and below: with h = 10, d = 6, w = 4, the panels take 40
        // and then 12 values.
        panel += static_cast<int64_t>(h - k * w) * wk;
      }
      if (sum.overflowed()) return kStatusLogDetOverflow;
    }
  } else if (f->logdet_layout == 2) {
    for (int32_t j = 0; j < f->order; ++j) sum.visit(f->factor_values[f->row_pointers[j]]);
  } else {
    for (int32_t s = 0; s < supernodes; ++s) {
      const int32_t d = sn_columns(f, s);
      // Held in 64 bits so that j * (h + 1) below cannot wrap in 32.
      const int64_t h = sn_rows(f, s);
      const double* block = f->factor_values + f->value_offsets[s];
      for (int32_t j = 0; j < d; ++j) sum.visit(block[j * (h + 1)]);
      if (sum.overflowed()) return kStatusLogDetOverflow;
    }
  }
  *rank = sum.count;
  *logdet = 2.0 * sum.total;
  return kStatusOk;
}

}  // namespace rs
