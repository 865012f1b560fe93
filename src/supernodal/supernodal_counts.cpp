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
  const int32_t last_col = panels - 1;
  const int32_t last_row = blocks - 1;
  const int64_t rp = f->row_pointers[s];
  auto add = [&](const ScatterPiece& pc, const int32_t*) {
    const int32_t target_blocks = sn_row_block_count(sn_rows(f, pc.p), w);
    f->block_counters[pc.p][static_cast<int64_t>(pc.kc) * target_blocks + pc.rb] += panels;
  };
  // The first row block holding external rows, as the solves pair them.
  const int32_t j0 = static_cast<int64_t>(w) * (last_col + 1) <= d ? last_col + 1 : last_col;
  for (int32_t b = j0; b < blocks; ++b) {
    const int32_t ob = b == last_col ? d : b * w;
    const int64_t p = rp + ob;
    // The symmetric update of block b with itself.
    int32_t nb;
    if (b == last_col) {
      const int64_t end = static_cast<int64_t>(w) * (b + 1);
      nb = static_cast<int32_t>((end < h ? end : h) - d);
    } else if (b == last_row) {
      nb = h - ob;
    } else {
      nb = w;
    }
    if (!scatter_walk<false, true>(f, p, p + nb, p, p + nb, nullptr, add)) return false;
    // Block b against every block a below it.
    const int32_t m =
        b == last_col ? static_cast<int32_t>(static_cast<int64_t>(w) * (b + 1) - d) : w;
    for (int32_t a = b + 1; a < blocks; ++a) {
      const int32_t rows = a == last_row ? h - a * w : w;
      const int64_t q = rp + static_cast<int64_t>(a) * w;
      if (!scatter_walk<false, true>(f, p, p + m, q, q + rows, nullptr, add)) return false;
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
