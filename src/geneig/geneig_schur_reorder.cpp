// Block moves of a real Schur form: downward and upward sequences of
// adjacent swaps, with 2 by 2 blocks that may split on the way, and the
// reordering of selected eigenvalues to the top.
#include "geneig/geneig_schur_reorder.h"

#include <cmath>

#include "common/dense_view.h"
#include "common/status.h"
#include "geneig/geneig_schur_swap.h"

namespace rs {

namespace {

// Moves the block of kind nbf at row *here up to row ilst.  On return
// *here is the block's first row; the status is that of the first refused
// swap whose status counts.
int32_t move_up(int32_t n, DenseMatrix t, DenseMatrix q, int32_t* here_io, int32_t ilst,
                int32_t nbf) {
  int32_t here = *here_io;
  auto swap = [&](int32_t j1, int32_t a, int32_t b) {
    return geneig_schur_swap_blocks(n, t.data, t.ld, q.data, q.ld, j1, a, b);
  };
  while (here > ilst) {
    // A non-zero subdiagonal entry between the two rows above means that they form one 2 by 2
    // block, which has to be passed whole.
    const int32_t nbnext = (here >= 2 && t(here - 1, here - 2) != 0.0) ? 2 : 1;
    if (nbf == 1 || nbf == 2) {
      if (swap(here - nbnext, nbnext, nbf) != kStatusOk) {
        *here_io = here;
        return kStatusSwapRejected;
      }
      here -= nbnext;
      // The swap re-standardises the moved block, which can turn its eigenvalues real. From then
      // on it travels as two single blocks.
      if (nbf == 2 && t(here + 1, here) == 0.0) nbf = 3;
    } else {
      // The upper single goes first, then the lower one follows. With here = 4 and a pair at rows
      // 2-3, the first swap puts the upper single at row 2 and the pair at 3-4; the second brings
      // the lower single from row 5 to row 3.
      if (swap(here - nbnext, nbnext, 1) != kStatusOk) {
        *here_io = here;
        return kStatusSwapRejected;
      }
      if (nbnext == 1) {
        // The status is dropped because a swap of two 1 by 1 blocks returns kStatusOk on every
        // path.
        swap(here, 1, 1);
        here -= 1;
      } else if (t(here, here - 1) != 0.0) {
        if (swap(here - 1, 2, 1) != kStatusOk) {
          *here_io = here;
          return kStatusSwapRejected;
        }
        here -= 2;
      } else {
        // The passed pair has itself split, so the lower single crosses its two halves one at a
        // time.
        swap(here, 1, 1);
        swap(here - 1, 1, 1);
        here -= 2;
      }
    }
  }
  *here_io = here;
  return kStatusOk;
}

}  // namespace

int32_t geneig_schur_move_block(int32_t n, double* t_data, int32_t ldt, double* q_data, int32_t ldq,
                                int32_t ifst, int32_t* ilst, int32_t nbf) {
  const DenseMatrix t{t_data, ldt};
  const DenseMatrix q{q_data, ldq};
  auto swap = [&](int32_t j1, int32_t a, int32_t b) {
    return geneig_schur_swap_blocks(n, t_data, ldt, q_data, ldq, j1, a, b);
  };
  int32_t target = *ilst;
  const int32_t nbl = (target < n - 1 && t(target + 1, target) != 0.0) ? 2 : 1;
  if (ifst == target) return kStatusOk;

  if (ifst > target) {
    int32_t here = ifst;
    const int32_t status = move_up(n, t, q, &here, target, nbf);
    *ilst = here;
    return status;
  }

  // Downward, the target row depends on both orders, since the moved block must end on the
  // target's last row. A pair sent to a single at row 5 ends at rows 4-5, so target is 4; a single
  // sent to a pair at 5-6 ends at row 6.
  if (nbf == 2 && nbl == 1) target -= 1;
  if (nbf == 1 && nbl == 2) target += 1;
  // The adjustment can leave nothing to do, for instance when a pair at row 4 is sent to its own
  // second row.
  if (ifst >= target) {
    *ilst = ifst;
    return kStatusOk;
  }
  int32_t here = ifst;
  while (here < target) {
    if (nbf == 1 || nbf == 2) {
      const int32_t nbnext = (here + nbf + 1 < n && t(here + nbf + 1, here + nbf) != 0.0) ? 2 : 1;
      if (swap(here, nbf, nbnext) != kStatusOk) {
        *ilst = here;
        return kStatusSwapRejected;
      }
      here += nbnext;
      if (nbf == 2 && t(here + 1, here) == 0.0) nbf = 3;
    } else {
      const int32_t nbnext = (here + 3 < n && t(here + 3, here + 2) != 0.0) ? 2 : 1;
      // Going down, the lower single moves first to make room, then the upper one follows past the
      // same neighbour.
      if (swap(here + 1, 1, nbnext) != kStatusOk) {
        *ilst = here;
        return kStatusSwapRejected;
      }
      if (nbnext == 1) {
        swap(here, 1, 1);
        here += 1;
      } else if (t(here + 2, here + 1) != 0.0) {
        if (swap(here, 1, 2) != kStatusOk) {
          *ilst = here;
          return kStatusSwapRejected;
        }
        here += 2;
      } else {
        swap(here, 1, 1);
        swap(here + 1, 1, 1);
        here += 2;
      }
    }
  }
  *ilst = here;
  return kStatusOk;
}

int32_t geneig_schur_reorder(const int32_t* select, int32_t n, double* t_data, int32_t ldt,
                             double* q_data, int32_t ldq, double* wr, double* wi) {
  const DenseMatrix t{t_data, ldt};
  const DenseMatrix q{q_data, ldq};
  // ks is the next free leading row. Rows below the block at k are not yet rearranged, so stepping
  // k by the block's order stays on block boundaries.
  int32_t ks = 0;
  int32_t k = 0;
  while (k < n) {
    const int32_t size = (k < n - 1 && t(k + 1, k) != 0.0) ? 2 : 1;
    const bool selected = size == 1 ? select[k] == 1 : (select[k] != 0 || select[k + 1] != 0);
    if (selected) {
      if (k != ks) {
        int32_t here = k;
        // The selected block passes just the unselected ones gathered in rows ks..k-1, which keeps
        // the selected order. With singles and select = {0, 1, 0, 1}, row 1 goes to row 0, then
        // row 3 to row 1.
        if (move_up(n, t, q, &here, ks, size) != kStatusOk) return kStatusSwapRejected;
      }
      ks += size;
    }
    k += size;
  }
  for (int32_t i = 0; i < n; ++i) {
    wr[i] = t(i, i);
    wi[i] = 0.0;
  }
  for (int32_t i = 0; i < n - 1; ++i) {
    if (t(i + 1, i) != 0.0) {
      // Separate square roots keep the product of the off-diagonal entries from overflowing or
      // underflowing. Entries 4 and -1 give wi = 2 and -2; the formula relies on the block's equal
      // diagonal entries.
      wi[i] = std::sqrt(std::fabs(t(i, i + 1))) * std::sqrt(std::fabs(t(i + 1, i)));
      wi[i + 1] = -wi[i];
      ++i;
    }
  }
  return kStatusOk;
}

}  // namespace rs
