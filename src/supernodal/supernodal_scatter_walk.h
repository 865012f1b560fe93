// The split of an update block into the pieces its extend-add adds into
// ancestor blocks: one walk over the row lists that both the extend-add
// and the layout's count check follow, so that the pieces they count are
// the same.
#pragma once

#include <cstdint>

#include "supernodal/supernodal_factor.h"

namespace rs {

// The first position p in [pos, end) with rows[p] >= row, or end: steps of
// 1, 2, 4, ... from pos, then a bisection of the last step, so that a
// search costs the logarithm of the distance it moves (the rows a small
// update touches lie far apart in a long ancestor row list, and a next row
// is often the very next entry).  rows is ascending on [pos, end).
inline int64_t sn_search_rows(const int32_t* rows, int64_t pos, int64_t end, int32_t row) {
  if (pos >= end || rows[pos] >= row) return pos;
  // A row beyond the stretch (it belongs to a later row block) is answered
  // at once.
  if (rows[end - 1] < row) return end;
  int64_t below = pos;  // rows[below] < row
  int64_t step = 1;
  int64_t probe = pos + 1;
  while (probe < end && rows[probe] < row) {
    below = probe;
    step *= 2;
    probe = below + step;
  }
  int64_t above = probe < end ? probe : end;  // rows[above] >= row, or above = end
  while (above - below > 1) {
    const int64_t mid = below + (above - below) / 2;
    if (rows[mid] < row) {
      below = mid;
    } else {
      above = mid;
    }
  }
  return above;
}

// One piece of an update: the part of the buffer that lands in block
// (rb, kc) of target supernode p.
struct ScatterPiece {
  int32_t p;              // target supernode
  int32_t kc;             // its column panel
  int32_t rb;             // its row block
  int32_t ncols;          // buffer columns in the piece (mapped from column_map[0])
  int32_t nrows;          // rows below the triangular part (mapped from the row map)
  bool triangular;        // the piece starts with the ncols by ncols diagonal part
  int32_t column_offset;  // column_map[0]
  bool contiguous;        // the ncols columns are consecutive in the panel
  int64_t buffer_offset;  // first buffer value of the piece
  int32_t* row_map;       // nrows target rows (null when maps are not written)
};

// scatter_walk: splits the update whose columns are row_indices[first_a ..
// end_a) and rows row_indices[first_b .. end_b) (symmetric when first_a =
// first_b) at target supernode, column panel and row block boundaries, and
// calls piece(const ScatterPiece&, const int32_t* column_map) once per
// piece in order (a symmetric piece is also made for a diagonal block that
// receives no row).  The buffer is (end_a - first_a) by (end_b - first_b),
// column-major; each piece's columns start ncols of the previous piece's
// columns further on.
//   WriteMaps: the column and row maps are written into column_map (room
//              for 2W entries); otherwise column_map is not touched.
//   Checked:   every position is searched within the target's row list,
//              and a column or row missing from the target supernode's
//              row list ends the walk: returns false.  Unchecked, the row
//              lists must hold every target (the walk then always returns
//              true).
template <bool WriteMaps, bool Checked, typename Piece>
bool scatter_walk(const SupernodalFactor* f, int64_t first_a, int64_t end_a, int64_t first_b,
                  int64_t end_b, int32_t* column_map, Piece&& piece) {
  const int32_t* rows = f->row_indices;
  const int32_t w = f->panel_width;
  // Fixed for the whole update: the buffer's leading dimension and whether
  // it is symmetric (first_a advances below).
  const int32_t ldb = static_cast<int32_t>(end_a - first_a);
  const bool symmetric = first_a == first_b;
  int64_t column_done = 0;  // buffer columns of the pieces before

  while (first_a < end_a) {
    // Target supernode p and the panel holding the first column.
    const int32_t q = rows[first_a];
    if constexpr (Checked) {
      if (q < 0 || q >= f->order) return false;
    }
    const int32_t p = f->column_supernode[q];
    if constexpr (Checked) {
      if (p < 0 || p >= f->supernode_count) return false;
    }
    const int32_t p_first = f->first_column[p];
    const int32_t p_end = f->first_column[p + 1];
    const int32_t dp = p_end - p_first;
    const int32_t hp = sn_rows(f, p);
    const int32_t panels = sn_panel_count(dp, w);
    const int32_t blocks = sn_row_block_count(hp, w);
    const int64_t rp = f->row_pointers[p];
    const int64_t rp_end = f->row_pointers[p + 1];
    if constexpr (Checked) {
      if (q < p_first || q >= p_end) return false;
    }
    int32_t kc = (q - p_first) / w;
    int64_t limit = static_cast<int64_t>(p_first) + static_cast<int64_t>(w) * (kc + 1);
    if (limit > p_end) limit = p_end;

    for (; kc < panels && first_a < end_a; ++kc) {
      // Column map: positions of the columns below limit in panel kc.
      const int64_t base = rp + static_cast<int64_t>(kc) * w;
      int64_t pos = base;
      int32_t ncols = 0;
      int64_t first_pos = 0, last_pos = 0;
      for (int64_t x = first_a; x < end_a && rows[x] < limit; ++x) {
        pos = sn_search_rows(rows, pos, rp_end, rows[x]);
        if constexpr (Checked) {
          if (pos == rp_end || rows[pos] != rows[x]) return false;
        }
        if (ncols == 0) first_pos = pos;
        last_pos = pos;
        if constexpr (WriteMaps) column_map[x - first_a] = static_cast<int32_t>(pos - base);
        ++pos;
        ++ncols;
      }
      if (ncols == 0) {
        limit += w;
        if (limit > p_end) limit = p_end;
        continue;
      }
      ScatterPiece pc;
      pc.p = p;
      pc.kc = kc;
      pc.ncols = ncols;
      pc.contiguous = last_pos - first_pos == ncols - 1;
      pc.column_offset = static_cast<int32_t>(first_pos - base);
      int32_t* row_map = WriteMaps ? column_map + ncols : nullptr;
      pc.row_map = row_map;
      int64_t y0 = symmetric ? first_a + ncols : first_b;
      bool rows_done = y0 >= end_b;

      for (int32_t rb = kc; rb < blocks; ++rb) {
        int64_t e = rp + static_cast<int64_t>(w) * (rb + 1);
        if (e > rp_end) e = rp_end;
        int32_t nrows = 0;
        for (int64_t y = y0; y < end_b; ++y) {
          pos = sn_search_rows(rows, pos, e, rows[y]);
          if (pos == e) break;
          if constexpr (Checked) {
            if (rows[pos] != rows[y]) return false;
          }
          if constexpr (WriteMaps) row_map[y - y0] = static_cast<int32_t>(pos - base);
          ++pos;
          ++nrows;
        }
        const bool triangular = symmetric && rb == kc;
        if (nrows == 0 && !triangular) continue;
        pc.rb = rb;
        pc.nrows = nrows;
        pc.triangular = triangular;
        pc.buffer_offset =
            column_done + (triangular ? static_cast<int64_t>(ldb) * (first_a - first_b)
                                      : static_cast<int64_t>(ldb) * (y0 - first_b));
        piece(static_cast<const ScatterPiece&>(pc), static_cast<const int32_t*>(column_map));
        if (y0 + nrows >= end_b) {
          rows_done = true;
          break;
        }
        y0 += nrows;
      }
      if constexpr (Checked) {
        // Rows left over after the last row block are missing from p.
        if (!rows_done) return false;
      }
      first_a += ncols;
      column_done += ncols;
      limit += w;
      if (limit > p_end) limit = p_end;
    }
  }
  return true;
}

}  // namespace rs
