// Sort of a vector of doubles into ascending or descending order, and the
// budgeted straight-insertion pass that it shares with the eigenpair sort.
#pragma once

#include <cstdint>

namespace rs {

// Order a sort puts its values in.
enum class SortDirection { kAscending, kDescending };

// value_sort: sorts d[0..n-1] in place into the direction's order: a
// three-way quicksort (median of three, of three medians for ranges longer
// than kValueSortNintherAbove) with budgeted insertion passes and an
// explicit stack of kValueSortStackDepth ranges in the frame, so that data
// already in order cost one scan.  Only strict comparisons are used: equal
// values (and -0 with +0) keep no particular order among themselves, and a
// NaN counts as equal to everything (the sort still ends; its place is
// unspecified).
//   n:          the number of values; n <= 1 does nothing.
//   d:          in, the values; out, the same values sorted.
//   direction:  kAscending (non-decreasing) or kDescending
//               (non-increasing).
// Workspace: none.  Comparisons: O(n log n); one scan for sorted input.
void value_sort(int64_t n, double* d, SortDirection direction);

// A budget that no insertion pass exhausts.
inline constexpr int64_t kValueSortNoBudget = INT64_MAX;

// value_sort_insertion: straight insertion over the items lo..lo+count-1:
// each item in turn moves towards lo, one exchange with its neighbour at a
// time, past every item it comes before.  Every exchange costs 1 of the
// budget; the pass stops at once when the budget reaches 0.
//   items:   has bool before(int64_t i, int64_t j), whether the item at i
//            comes before the item at j, and void swap(int64_t i,
//            int64_t j).  before() need not be a strict order: the outcome
//            is then the one these steps give.
//   lo, count, budget: the range and the number of exchanges allowed
//            (kValueSortNoBudget for no limit).
// Returns true when the pass completed, false when the budget ran out (the
// range is then partly ordered).  Comparisons: O(count^2), count - 1 for
// an ordered range.
template <typename Items>
bool value_sort_insertion(Items& items, int64_t lo, int64_t count, int64_t budget) {
  const int64_t end = lo + count;
  for (int64_t i = lo + 1; i < end; ++i) {
    for (int64_t j = i; j > lo && items.before(j, j - 1); --j) {
      items.swap(j - 1, j);
      if (--budget == 0) return false;
    }
  }
  return true;
}

}  // namespace rs
