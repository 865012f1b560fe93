// Eigenpair sort.
#include "api/eigenpair_sort.h"

#include <cmath>

#include "common/constants.h"
#include "common/status.h"
#include "kernels/value_sort.h"

namespace rs {
namespace {

constexpr int32_t kInsertionRange = 7;  // partition while r - l exceeds this

struct Entry {
  double re;
  double im;
  int32_t index;
};

// x precedes y: larger real part first; within the tolerance, the larger
// imaginary magnitude first.  NaN precedes nothing and is preceded by nothing.
inline bool precedes(const Entry& x, const Entry& y) {
  return x.re > y.re ||
         (std::fabs(x.re - y.re) < kEigenSortTolerance && std::fabs(x.im) > std::fabs(y.im));
}

class Entries {
 public:
  explicit Entries(EigenSortRequest* r) : re_(r->re), im_(r->im), index_(r->index) {}
  Entry get(int64_t k) const { return Entry{re_[k], im_[k], index_[k]}; }
  void set(int64_t k, const Entry& e) {
    re_[k] = e.re;
    im_[k] = e.im;
    index_[k] = e.index;
  }
  void swap(int64_t a, int64_t b) {
    Entry t = get(a);
    set(a, get(b));
    set(b, t);
  }
  bool before(int64_t a, int64_t b) const { return precedes(get(a), get(b)); }

 private:
  double* re_;
  double* im_;
  int32_t* index_;
};

int32_t quicksort(EigenSortRequest* r, Entries& e) {
  int32_t* stack = r->stack;
  int32_t l = r->lo;
  int32_t hr = r->hi - 1;
  int32_t s = 0;
  for (;;) {
    while (hr - l > kInsertionRange) {
      const int32_t m = l + (hr - l) / 2;
      e.swap(m, l + 1);
      if (e.before(hr, l + 1)) e.swap(hr, l + 1);
      if (e.before(hr, l)) e.swap(hr, l);
      if (e.before(l, l + 1)) e.swap(l, l + 1);
      const Entry p = e.get(l);
      int32_t i = l + 1;
      int32_t j = hr;
      for (;;) {
        // The median-of-three arrangement bounds both scans; the extra
        // bounds only matter for keys that compare inconsistently.
        do ++i;
        while (i < hr && precedes(e.get(i), p));
        do --j;
        while (j > l && precedes(p, e.get(j)));
        if (j < i) break;
        e.swap(i, j);
      }
      e.set(l, e.get(j));
      e.set(j, p);
      s += 2;
      if (s > r->stack_capacity) return kStatusSortStack;
      if (hr - i + 1 >= j - l) {
        stack[s - 1] = i;
        stack[s] = hr;
        hr = j - 1;
      } else {
        stack[s - 1] = l;
        stack[s] = j - 1;
        l = i;
      }
    }
    // Straight insertion over the whole sort range: each entry moves left
    // past every entry it precedes.
    value_sort_insertion(e, r->lo, r->hi - r->lo, kValueSortNoBudget);
    if (s == 0) return kStatusOk;
    hr = stack[s];
    l = stack[s - 1];
    s -= 2;
  }
}

// Puts each conjugate pair's positive member first, followed by its own
// partner.  -1 for an odd run of three or more near-equal complex values.
int32_t order_pairs(EigenSortRequest* r, Entries& e) {
  const double* re = r->re;
  const double* im = r->im;
  const int32_t* index = r->index;
  int32_t k = r->lo;
  while (k < r->hi) {
    if (std::fabs(im[k]) < kEigenSortTolerance) {
      ++k;
      continue;
    }
    const int32_t start = k;
    int32_t end = start + 1;  // one past the run
    while (end < r->hi && std::fabs(re[start] - re[end]) < kEigenSortTolerance &&
           std::fabs(std::fabs(im[start]) - std::fabs(im[end])) < kEigenSortTolerance) {
      ++end;
    }
    const int32_t len = end - start;
    k = end;
    if (len == 1) continue;
    if (len % 2 == 1) return kStatusRejected;
    for (int32_t q = start; q < end; q += 2) {
      if (im[q] < 0) {
        for (int32_t t = q + 1; t < end; ++t) {
          if (im[t] > 0) {
            e.swap(q, t);
            break;
          }
        }
      }
      const int32_t partner = index[q] - 1;
      if (index[q + 1] != partner) {
        for (int32_t t = q + 2; t < end; ++t) {
          if (index[t] == partner) {
            e.swap(q + 1, t);
            break;
          }
        }
      }
    }
  }
  return kStatusOk;
}

// Whether the entry at q is the conjugate partner of the entry at k in the
// driver's layout: a pair stood at driver positions o, o + 1 with the
// positive imaginary part at o, and the two values are exact conjugates.
bool driver_partners(const EigenSortRequest* r, int32_t k, int32_t q) {
  if (r->re[q] != r->re[k] || r->im[q] != -r->im[k]) return false;
  const int32_t from_k = -r->index[k] - 1;  // driver positions
  const int32_t from_q = -r->index[q] - 1;
  return r->im[k] > 0 ? from_q == from_k + 1 : from_q == from_k - 1;
}

// Brings every conjugate pair of the driver's output together, positive
// member first, also those the pair step leaves alone because their
// imaginary parts are below the tie tolerance: the partner of the entry at
// k moves up to k + 1 (the entries between shift down by one), and the
// two swap when the negative member came first.  An entry without its
// driver partner in the range stays where the sort put it.
void join_driver_pairs(EigenSortRequest* r, Entries& e) {
  for (int32_t k = r->lo; k < r->hi; ++k) {
    if (r->im[k] == 0.0) continue;
    int32_t partner = -1;
    for (int32_t q = k + 1; q < r->hi; ++q) {
      if (driver_partners(r, k, q)) {
        partner = q;
        break;
      }
    }
    if (partner < 0) continue;
    const Entry moved = e.get(partner);
    for (int32_t t = partner; t > k + 1; --t) e.set(t, e.get(t - 1));
    e.set(k + 1, moved);
    if (r->im[k] < 0) e.swap(k, k + 1);
    ++k;
  }
}

void swap_vectors(double* a, int32_t ld, int32_t layout, int32_t n, int32_t c, int32_t r) {
  for (int32_t t = 0; t < n; ++t) {
    const int64_t pc =
        layout == 0 ? static_cast<int64_t>(t) * ld + c : static_cast<int64_t>(c) * ld + t;
    const int64_t pr =
        layout == 0 ? static_cast<int64_t>(t) * ld + r : static_cast<int64_t>(r) * ld + t;
    double x = a[pc];
    a[pc] = a[pr];
    a[pr] = x;
  }
}

// The quicksort is finished with its stack by now, so the same memory holds perm, where perm[k] is
// the original column now at position k. It restarts from the identity for each matrix.
void permute_vectors(EigenSortRequest* r, double* a, int32_t ld, int32_t layout) {
  const int32_t n = r->count;
  int32_t* perm = r->stack;
  r->work_matrix = a;
  r->work_ld = ld;
  r->work_layout = layout;
  for (int32_t c = 0; c < n; ++c) perm[c] = c;
  for (int32_t c = 0; c < n; ++c) {
    // The sign only marks complex entries, so it is dropped to recover the position.
    const int32_t target = std::abs(r->index[c]) - 1;
    // The search stops short of the last position, which must hold the target if no other does.
    // For index 3, 1, 2 the swaps are 0 with 2, then 1 with 2.
    int32_t pos = n - 1;
    for (int32_t t = c; t < n - 1; ++t) {
      if (perm[t] == target) {
        pos = t;
        break;
      }
    }
    if (pos != c) {
      swap_vectors(a, ld, layout, n, c, pos);
      const int32_t x = perm[c];
      perm[c] = perm[pos];
      perm[pos] = x;
    }
  }
}

}  // namespace

int32_t eigenpair_sort(EigenSortRequest* r) {
  const int32_t n = r->count;
  for (int32_t k = 0; k < n; ++k) r->index[k] = r->im[k] == 0.0 ? k + 1 : -(k + 1);
  Entries e(r);
  if (r->hi - r->lo > 0) {
    int32_t status = quicksort(r, e);
    if (status != kStatusOk) return status;
  }
  int32_t status = order_pairs(r, e);
  if (status != kStatusOk) return status;
  join_driver_pairs(r, e);
  if (n >= 1) {
    if (r->vectors != nullptr && r->ld >= 1) permute_vectors(r, r->vectors, r->ld, r->layout);
    if (r->vectors_2 != nullptr && r->ld_2 >= 1) {
      permute_vectors(r, r->vectors_2, r->ld_2, r->layout_2);
    }
  }
  return kStatusOk;
}

}  // namespace rs
