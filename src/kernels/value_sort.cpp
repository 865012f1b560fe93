// Three-way quicksort of doubles with budgeted insertion passes, in either
// direction.
#include "kernels/value_sort.h"

#include "kernels/kernels_tuning.h"

namespace rs {

namespace {

// The values of a sort, with the direction's strict comparison.
template <SortDirection kDirection>
struct Values {
  double* d;

  // x comes strictly before y.
  static bool first(double x, double y) {
    if constexpr (kDirection == SortDirection::kAscending) {
      return x < y;
    } else {
      return x > y;
    }
  }
  bool before(int64_t i, int64_t j) const { return first(d[i], d[j]); }
  void swap(int64_t i, int64_t j) const {
    const double t = d[i];
    d[i] = d[j];
    d[j] = t;
  }
  // Exchanges the count entries from i with the count entries from j.
  void swap_blocks(int64_t i, int64_t j, int64_t count) const {
    for (int64_t k = 0; k < count; ++k) swap(i + k, j + k);
  }
};

// Position of the median of the entries at a, b and c (b when those at a
// and b tie).
template <typename V>
int64_t median_of_three(const V& v, int64_t a, int64_t b, int64_t c) {
  if (!v.before(a, b) && !v.before(b, a)) return b;
  const int64_t early = v.before(a, b) ? a : b;
  const int64_t late = v.before(a, b) ? b : a;
  if (!v.before(c, late)) return late;
  if (!v.before(c, early)) return c;
  return early;
}

// Kinds of a range: kExchanged after a partition that exchanged an entry
// of the front part with one of the back part, kNoExchange after one that
// did not (the data look nearly sorted, so an insertion pass is tried
// first).
constexpr int32_t kExchanged = 0;
constexpr int32_t kNoExchange = 2;

struct SortRange {
  int64_t start, len;
  int32_t kind;
};

// Three-way partition of lo..lo+len-1 around a median pivot: the entries
// that come before it to the front, equal ones in the middle, the others
// to the back.  Returns the front and back parts, both of this partition's
// kind.
template <typename V>
void partition(const V& v, int64_t lo, int64_t len, SortRange* front, SortRange* back) {
  const int64_t mid = lo + len / 2;
  const int64_t hi = lo + len - 1;
  int64_t piv;
  if (len <= kValueSortNintherAbove) {
    piv = median_of_three(v, lo, mid, hi);
  } else {
    const int64_t s = len / 8;
    const int64_t m1 = median_of_three(v, lo, lo + s, lo + 2 * s);
    const int64_t m2 = median_of_three(v, mid - s, mid, mid + s);
    const int64_t m3 = median_of_three(v, hi - 2 * s, hi - s, hi);
    piv = median_of_three(v, m1, m2, m3);
  }
  v.swap(lo, piv);
  const double p = v.d[lo];

  // d[lo+1..lt-1] and d[gt+1..hi] hold entries equal to p.
  int64_t i = lo + 1, lt = lo + 1, j = hi, gt = hi;
  int32_t kind = kNoExchange;
  for (;;) {
    // Forward scan: earlier entries pass, equal ones go to the front end,
    // a later one stops.
    while (i <= j) {
      if (V::first(v.d[i], p)) {
        ++i;
      } else if (V::first(p, v.d[i])) {
        break;
      } else {
        v.swap(lt, i);
        ++lt;
        ++i;
      }
    }
    // Backward scan: later entries pass, equal ones go to the back end, an
    // earlier one stops (and is exchanged with the later one found above).
    while (i <= j) {
      if (V::first(p, v.d[j])) {
        --j;
      } else if (V::first(v.d[j], p)) {
        break;
      } else {
        v.swap(j, gt);
        --gt;
        --j;
      }
    }
    if (i > j) break;
    v.swap(i, j);
    kind = kExchanged;
    ++i;
    --j;
  }

  // Move the equal runs from both ends into the middle.
  int64_t s = lt - lo < i - lt ? lt - lo : i - lt;
  v.swap_blocks(lo, i - s, s);
  s = hi - gt < gt - j ? hi - gt : gt - j;
  v.swap_blocks(i, hi + 1 - s, s);

  *front = SortRange{lo, i - lt, kind};
  *back = SortRange{hi + 1 - (gt - j), gt - j, kind};
}

// An insertion pass over count items makes at most count*(count-1)/2
// exchanges, whatever the order; over a range shorter than
// kValueSortSmallRange that is fewer than kValueSortSmallBudget, so such a
// pass always completes.
static_assert((kValueSortSmallRange - 1) * (kValueSortSmallRange - 2) / 2 < kValueSortSmallBudget);

template <SortDirection kDirection>
void sort_in(int64_t n, double* d) {
  Values<kDirection> v{d};
  SortRange stack[kValueSortStackDepth];
  int32_t top = 0;

  SortRange cur{0, n, kExchanged};
  // The whole array first gets an insertion pass that allows
  // kValueSortFirstBudget exchanges (any number for a small array): data in
  // order cost one scan.
  bool split = !value_sort_insertion(
      v, 0, n, n < kValueSortSmallRange ? kValueSortSmallBudget : kValueSortFirstBudget);
  for (;;) {
    if (!split) {
      // The current range is sorted: take up the most recently pushed one.
      if (top == 0) return;
      cur = stack[--top];
    } else {
      SortRange front, back;
      partition(v, cur.start, cur.len, &front, &back);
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
    // A range taken up: short ranges and ranges from an exchange-free
    // partition get an insertion pass (the latter budgeted by their
    // length); the rest are partitioned.
    if (cur.len < kValueSortSmallRange) {
      value_sort_insertion(v, cur.start, cur.len, kValueSortSmallBudget);
      split = false;
    } else if (cur.kind == kExchanged) {
      split = true;
    } else {
      split = !value_sort_insertion(v, cur.start, cur.len, cur.len);
    }
  }
}

}  // namespace

void value_sort(int64_t n, double* d, SortDirection direction) {
  if (n <= 1) return;
  if (direction == SortDirection::kAscending) {
    sort_in<SortDirection::kAscending>(n, d);
  } else {
    sort_in<SortDirection::kDescending>(n, d);
  }
}

}  // namespace rs
