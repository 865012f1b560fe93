// Dependency counts implied by a supernodal layout, compared with the
// layout's own.
#include "supernodal/supernodal_counts.h"

#include "supernodal/supernodal_scatter_walk.h"

namespace rs {
namespace {

// Adds the extend-add pieces of supernode s to the implied counts: every
// panel of s sends each update pair (a, b) once, so each piece's target
// gains K_s.  False when a target is missing from a row list.
bool add_update_pieces(SupernodalFactor* f, int32_t s) {
  const int32_t w = f->panel_width;
  const int32_t d = sn_columns(f, s);
  const int32_t h = sn_rows(f, s);
  if (h <= d) return true;
  const int32_t panels = sn_panel_count(d, w);
  const int32_t blocks = sn_row_block_count(h, w);
  const int64_t rp = f->row_pointers[s];
  auto add = [&](const ScatterPiece& pc, const int32_t*) {
    const int32_t target_blocks = sn_row_block_count(sn_rows(f, pc.p), w);
    f->block_counters[pc.p][static_cast<int64_t>(pc.kc) * target_blocks + pc.rb] += panels;
  };
  // Each pair (a, b), a >= b, from the first row block holding external
  // rows, as the solves pair them: the symmetric update of block b with
  // itself, then block b against every block a below it.
  for (int32_t b = sn_first_external_block(d, w, panels); b < blocks; ++b) {
    for (int32_t a = b; a < blocks; ++a) {
      const SupernodalPairRows r = sn_pair_rows(d, h, w, a, b);
      if (!scatter_walk<false, true>(f, rp + r.first_b, rp + r.end_b, rp + r.first_a, rp + r.end_a,
                                     nullptr, add)) {
        return false;
      }
    }
  }
  return true;
}

}  // namespace

bool supernodal_counts_check(SupernodalFactor* f) {
  const int32_t supernodes = f->supernode_count;
  const int32_t w = f->panel_width;
  // Rules 1 and 2: the diagonal block of the panel and each earlier panel.
  for (int32_t s = 0; s < supernodes; ++s) {
    const int32_t panels = sn_panel_count(sn_columns(f, s), w);
    const int32_t blocks = sn_row_block_count(sn_rows(f, s), w);
    int32_t* implied = f->block_counters[s];
    for (int32_t k = 0; k < panels; ++k) {
      for (int32_t i = k; i < blocks; ++i) {
        implied[static_cast<int64_t>(k) * blocks + i] = (i > k ? 1 : 0) + k;
      }
    }
  }
  // Rule 3: the extend-add pieces of the descendants.
  for (int32_t s = 0; s < supernodes; ++s) {
    if (!add_update_pieces(f, s)) return false;
  }
  int32_t ready = 0;
  for (int32_t s = 0; s < supernodes; ++s) {
    const int32_t panels = sn_panel_count(sn_columns(f, s), w);
    const int32_t blocks = sn_row_block_count(sn_rows(f, s), w);
    const int32_t* implied = f->block_counters[s];
    const int32_t* given = f->initial_counters[s];
    for (int32_t k = 0; k < panels; ++k) {
      for (int32_t i = k; i < blocks; ++i) {
        const int64_t slot = static_cast<int64_t>(k) * blocks + i;
        if (implied[slot] != given[slot]) return false;
      }
    }
    if (implied[0] == 0) ++ready;
  }
  // The initial tasks: the ready supernodes, each once (a listed one is
  // marked in its implied count so that a repeat is seen).
  if (f->initial_task_count != ready) return false;
  for (int32_t t = 0; t < f->initial_task_count; ++t) {
    const int32_t s = f->initial_tasks[t];
    if (s < 0 || s >= supernodes || f->block_counters[s][0] != 0) return false;
    f->block_counters[s][0] = -1;
  }
  return true;
}

}  // namespace rs
