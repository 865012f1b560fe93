// Three-way quicksort into decreasing order with budgeted insertion passes.
#include "svd/svd_sort.h"

#include "svd/svd_tuning.h"

namespace rs {

namespace {

inline void swap_at(double* d, int64_t i, int64_t j) {
  const double t = d[i];
  d[i] = d[j];
  d[j] = t;
}

// Exchanges the count entries from i with the count entries from j.
inline void swap_blocks(double* d, int64_t i, int64_t j, int64_t count) {
  for (int64_t k = 0; k < count; ++k) swap_at(d, i + k, j + k);
}

// Insertion pass over lo..lo+len-1: each entry moves left past strictly
// smaller neighbours.  Every exchange costs 1 of the budget; returns false
// at once when the budget reaches 0, true when the pass completed (the range
// is then sorted).
bool insertion_pass(double* d, int64_t lo, int64_t len, int64_t budget) {
  const int64_t end = lo + len;
  for (int64_t i = lo + 1; i < end; ++i) {
    for (int64_t j = i; j > lo && d[j - 1] < d[j]; --j) {
      swap_at(d, j - 1, j);
      if (--budget == 0) return false;
    }
  }
  return true;
}

// Position of the median of d[a], d[b], d[c] (b when d[a] and d[b] tie).
int64_t median_of_three(const double* d, int64_t a, int64_t b, int64_t c) {
  if (!(d[a] > d[b]) && !(d[b] > d[a])) return b;
  const int64_t large = d[a] > d[b] ? a : b;
  const int64_t small = d[a] > d[b] ? b : a;
  if (!(d[small] < d[c])) return small;
  if (!(d[c] > d[large])) return c;
  return large;
}

// Kinds of a range: kExchanged after a partition that exchanged a greater
// with a smaller entry, kNoExchange after one that did not (the data look
// nearly sorted, so an insertion pass is tried first).
constexpr int32_t kExchanged = 0;
constexpr int32_t kNoExchange = 2;

struct SortRange {
  int64_t start, len;
  int32_t kind;
};

// Three-way partition of lo..lo+len-1 around a median pivot: greater
// entries to the front, equal ones in the middle, smaller ones to the back.
// Returns the front and back parts, both of this partition's kind.
void partition(double* d, int64_t lo, int64_t len, SortRange* front, SortRange* back) {
  const int64_t mid = lo + len / 2;
  const int64_t hi = lo + len - 1;
  int64_t piv;
  if (len <= kSvdSortNintherAbove) {
    piv = median_of_three(d, lo, mid, hi);
  } else {
    const int64_t s = len / 8;
    const int64_t m1 = median_of_three(d, lo, lo + s, lo + 2 * s);
    const int64_t m2 = median_of_three(d, mid - s, mid, mid + s);
    const int64_t m3 = median_of_three(d, hi - 2 * s, hi - s, hi);
    piv = median_of_three(d, m1, m2, m3);
  }
  swap_at(d, lo, piv);
  const double p = d[lo];

  // d[lo+1..lt-1] and d[gt+1..hi] hold entries equal to p.
  int64_t i = lo + 1, lt = lo + 1, j = hi, gt = hi;
  int32_t kind = kNoExchange;
  for (;;) {
    while (i <= j) {
      if (d[i] > p) {
        ++i;
      } else if (d[i] < p) {
        break;
      } else {
        swap_at(d, lt, i);
        ++lt;
        ++i;
      }
    }
    while (i <= j) {
      if (d[j] < p) {
        --j;
      } else if (d[j] > p) {
        break;
      } else {
        swap_at(d, j, gt);
        --gt;
        --j;
      }
    }
    if (i > j) break;
    swap_at(d, i, j);
    kind = kExchanged;
    ++i;
    --j;
  }

  // Move the equal runs from both ends into the middle.
  int64_t s = lt - lo < i - lt ? lt - lo : i - lt;
  swap_blocks(d, lo, i - s, s);
  s = hi - gt < gt - j ? hi - gt : gt - j;
  swap_blocks(d, i, hi + 1 - s, s);

  *front = SortRange{lo, i - lt, kind};
  *back = SortRange{hi + 1 - (gt - j), gt - j, kind};
}

}  // namespace

void svd_sort_decreasing(int32_t n, double* d) {
  if (n <= 1) return;
  SortRange stack[kSvdSortStackDepth];
  int32_t top = 0;

  SortRange cur{0, n, kExchanged};
  bool split =
      !insertion_pass(d, 0, n, n < kSvdSortSmallRange ? kSvdSortSmallBudget : kSvdSortFirstBudget);
  for (;;) {
    if (!split) {
      // The current range is sorted: take up the most recently pushed one.
      if (top == 0) return;
      cur = stack[--top];
    } else {
      SortRange front, back;
      partition(d, cur.start, cur.len, &front, &back);
      // Go on with the shorter part and push the longer (the back part on
      // equal lengths), so the stack holds at most about log2(n) ranges.
      if (back.len < front.len) {
        stack[top++] = front;
        cur = back;
      } else {
        stack[top++] = back;
        cur = front;
      }
    }
    if (cur.len < kSvdSortSmallRange) {
      insertion_pass(d, cur.start, cur.len, kSvdSortSmallBudget);
      split = false;
    } else if (cur.kind == kExchanged) {
      split = true;
    } else {
      split = !insertion_pass(d, cur.start, cur.len, cur.len);
    }
  }
}

}  // namespace rs
