// Triangles of a symmetrically permuted sparse matrix and the split of its
// pattern, against a dense P A P'.
#include "supernodal/symmetric_permute.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <numeric>
#include <random>
#include <vector>

#include "common/status.h"
#include "split_test_support.h"

namespace {

using splittest::Csc;
using splittest::csc_of;
using splittest::dense_of;

constexpr int32_t kGuard = 4;        // guard entries after every output array
// Row indices and column pointers are never negative, so a slot that still holds this cannot be
// mistaken for a result.
constexpr int32_t kSentinel = -777;  // value of an unwritten index
// Exactly representable in binary, so plain == and != detect it, and outside the range of the
// generated matrix values, which stay between -1 and 5.
constexpr double kSentinelValue = -777.5;

// perm takes a new index to the old one and inverse takes an old index to the new one. The tests
// rely on both describing the same permutation and on a being exactly symmetric.
struct Problem {
  int32_t n;
  std::vector<double> a;  // dense symmetric, column-major
  std::vector<int32_t> perm, inverse;
  std::vector<int32_t> row_order;  // order of the rows within every stored column
};

// A sparse symmetric matrix with a full diagonal and a random permutation;
// seed 0 gives the identity permutation.
Problem problem(int32_t n, uint32_t seed) {
  // The generator is seeded from the argument alone, so a failing n and seed can be rerun on the
  // same matrix.
  std::mt19937 gen(seed + 11);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  Problem p;
  p.n = n;
  p.a.assign(static_cast<size_t>(n) * n, 0.0);
  for (int32_t j = 0; j < n; ++j) {
    // j * (n + 1) is the column-major position of (j, j). The value lies near 4 and cannot be
    // zero, which matters because count_triangle recognises an entry by its being nonzero.
    p.a[static_cast<size_t>(j) * (n + 1)] = 4.0 + u(gen);
    for (int32_t i = j + 1; i < n; ++i) {
      // About 35 percent of the pairs pass this test, since -0.3 cuts off 0.7 of an interval of
      // length 2. The value itself is a second draw, so it may have either sign.
      if (u(gen) < -0.3) {
        const double v = u(gen);
        p.a[i + static_cast<size_t>(j) * n] = v;
        p.a[j + static_cast<size_t>(i) * n] = v;
      }
    }
  }
  p.perm.resize(n);
  std::iota(p.perm.begin(), p.perm.end(), 0);
  if (seed != 0) std::shuffle(p.perm.begin(), p.perm.end(), gen);
  p.inverse.resize(n);
  // With perm = {2, 0, 1} this gives inverse = {1, 2, 0}: new column 0 is old column 2, so old row
  // 2 becomes new row 0.
  for (int32_t j = 0; j < n; ++j) p.inverse[p.perm[j]] = j;
  p.row_order.resize(n);
  std::iota(p.row_order.begin(), p.row_order.end(), 0);
  // Shuffled even for seed 0, so the rows within a column are generally not ascending. A routine
  // that sorted them, or needed them sorted, would show up in the order checks.
  std::shuffle(p.row_order.begin(), p.row_order.end(), gen);
  return p;
}

// (P A P')(i, j) = A(perm[i], perm[j]).
std::vector<double> permuted_dense(const Problem& p) {
  const int32_t n = p.n;
  std::vector<double> b(static_cast<size_t>(n) * n);
  for (int32_t j = 0; j < n; ++j) {
    for (int32_t i = 0; i < n; ++i) {
      b[i + static_cast<size_t>(j) * n] = p.a[p.perm[i] + static_cast<size_t>(p.perm[j]) * n];
    }
  }
  return b;
}

// Output arrays of the first matrix of a record, with guards.
struct Output {
  // The record points into these vectors, so they must not be resized after construction. A copied
  // Output would have a record that still refers to the arrays of its source.
  std::vector<int32_t> colptr, rowind;
  std::vector<double> values;
  rs::CscMatrixRecord record{};
  Output(int32_t n, int32_t capacity) {
    colptr.assign(n + 1 + kGuard, kSentinel);
    // The capacity may be negative in the mismatch test. The arrays then hold guards only, while
    // the record below still receives the negative count unchanged.
    rowind.assign(std::max(capacity, 0) + kGuard, kSentinel);
    values.assign(std::max(capacity, 0) + kGuard, kSentinelValue);
    std::memset(static_cast<void*>(&record), 0, sizeof(record));
    record.entry_count = capacity;
    record.first_colptr = colptr.data();
    record.first_rowind = rowind.data();
    record.first_values = values.data();
  }
  // Only colptr is cut to its n + 1 real entries. The guards left at the end of rowind and values
  // lie beyond colptr[n] and so belong to no column.
  Csc matrix(int32_t n) const {
    Csc c;
    c.n = n;
    c.colptr.assign(colptr.begin(), colptr.begin() + n + 1);
    c.rowind = rowind;
    c.values = values;
    return c;
  }
  // Entries at or beyond position `from` of the index and value arrays hold
  // their sentinels.
  bool untouched_from(size_t from) const {
    // Runs to the end of the guards. rowind and values have equal length, so one index serves
    // both.
    for (size_t k = from; k < rowind.size(); ++k) {
      if (rowind[k] != kSentinel || values[k] != kSentinelValue) return false;
    }
    return true;
  }
};

// The diagonal counts in both triangles, so a full 2 by 2 matrix gives 3 either way.
int32_t count_triangle(const std::vector<double>& b, int32_t n, bool lower) {
  int32_t c = 0;
  for (int32_t j = 0; j < n; ++j) {
    for (int32_t i = 0; i < n; ++i) {
      if (b[i + static_cast<size_t>(j) * n] != 0.0 && (lower ? i >= j : i <= j)) ++c;
    }
  }
  return c;
}

using Triangle = int32_t (*)(int32_t, const int32_t*, const int32_t*, const double*,
                             rs::CscMatrixRecord*, const int32_t*, const int32_t*);

// Both routines share one signature, which lets the same test body run on each; lower selects the
// matching expected triangle.
struct TriangleCase {
  const char* name;
  Triangle routine;
  bool lower;
};
const TriangleCase kTriangles[] = {{"lower", &rs::csc_permuted_lower, true},
                                   {"upper", &rs::csc_permuted_upper, false}};

TEST(CscPermutedTriangle, MatchesTheDensePermutedTriangle) {
  for (const TriangleCase& t : kTriangles) {
    for (int32_t n : {1, 2, 7, 23}) {
      for (uint32_t seed : {0u, 1u, 2u}) {
        SCOPED_TRACE(testing::Message() << t.name << " n " << n << " seed " << seed);
        const Problem p = problem(n, seed);
        // Both triangles of A are stored here. New column j can therefore be built from old column
        // perm[j] alone, with no entry to be fetched from its mirror position.
        const Csc a = csc_of(p.a, n, p.row_order, [](int32_t, int32_t) { return true; });
        const std::vector<double> b = permuted_dense(p);
        const int32_t expected = count_triangle(b, n, t.lower);
        // The capacity is exactly the expected count, so a single surplus entry would land in the
        // guards.
        Output out(n, expected);
        EXPECT_EQ(t.routine(n, a.colptr.data(), a.rowind.data(), a.values.data(), &out.record,
                            p.perm.data(), p.inverse.data()),
                  rs::kStatusOk);
        EXPECT_EQ(out.colptr[0], 0);
        EXPECT_EQ(out.colptr[n], expected);
        EXPECT_EQ(out.colptr[n + 1], kSentinel);
        // The dense triangle of P A P', entry by entry.
        const std::vector<double> got = dense_of(out.matrix(n), n);
        for (int32_t j = 0; j < n; ++j) {
          for (int32_t i = 0; i < n; ++i) {
            const bool in = t.lower ? i >= j : i <= j;
            EXPECT_EQ(got[i + static_cast<size_t>(j) * n],
                      in ? b[i + static_cast<size_t>(j) * n] : 0.0);
          }
        }
        // Each new column keeps the stored order of its old column.
        for (int32_t j = 0; j < n; ++j) {
          std::vector<int32_t> want;
          // The expected rows come from walking the old column as stored, renaming each row
          // through inverse and dropping those on the wrong side of the diagonal. The result is
          // not sorted, and neither is the output.
          for (int32_t k = a.colptr[p.perm[j]]; k < a.colptr[p.perm[j] + 1]; ++k) {
            const int32_t r = p.inverse[a.rowind[k]];
            if (t.lower ? r >= j : r <= j) want.push_back(r);
          }
          EXPECT_EQ(std::vector<int32_t>(out.rowind.begin() + out.colptr[j],
                                         out.rowind.begin() + out.colptr[j + 1]),
                    want);
        }
        EXPECT_TRUE(out.untouched_from(expected));
      }
    }
  }
}

TEST(CscPermutedTriangle, ValuesAreCopiedBitForBit) {
  // Column 0: (0, -0.0), (1, a NaN with a payload); column 1: (1, 3.0).
  const double odd_nan = std::bit_cast<double>(0x7FF4000000000123ull);
  // This matrix is deliberately unsymmetric: (1, 0) is stored but (0, 1) is not. That is why the
  // lower result has two entries and the upper one three.
  const std::vector<int32_t> colptr{0, 2, 3};
  const std::vector<int32_t> rowind{0, 1, 1};
  const std::vector<double> values{-0.0, odd_nan, 3.0};
  const std::vector<int32_t> perm{1, 0}, inverse{1, 0};
  // Lower: new column 0 = old column 1 gives (0, 3.0); new column 1 = old
  // column 0 gives (1, -0.0), its old row 1 moves above the diagonal.
  Output lower(2, 2);
  EXPECT_EQ(rs::csc_permuted_lower(2, colptr.data(), rowind.data(), values.data(), &lower.record,
                                   perm.data(), inverse.data()),
            rs::kStatusOk);
  // The whole vector is compared, so the four guards after the three pointers are checked as well.
  EXPECT_EQ(lower.colptr,
            (std::vector<int32_t>{0, 1, 2, kSentinel, kSentinel, kSentinel, kSentinel}));
  // Compared as bits because -0.0 == 0.0 would hide a lost sign, and a NaN is unequal even to
  // itself.
  EXPECT_EQ(std::bit_cast<uint64_t>(lower.values[1]), std::bit_cast<uint64_t>(-0.0));
  // Upper: (0, 3.0); then (1, -0.0) and (0, the NaN) in stored order.
  Output upper(2, 3);
  EXPECT_EQ(rs::csc_permuted_upper(2, colptr.data(), rowind.data(), values.data(), &upper.record,
                                   perm.data(), inverse.data()),
            rs::kStatusOk);
  EXPECT_EQ(std::vector<int32_t>(upper.rowind.begin(), upper.rowind.begin() + 3),
            (std::vector<int32_t>{0, 1, 0}));
  EXPECT_EQ(std::bit_cast<uint64_t>(upper.values[1]), std::bit_cast<uint64_t>(-0.0));
  EXPECT_EQ(std::bit_cast<uint64_t>(upper.values[2]), 0x7FF4000000000123ull);
}

TEST(CscPermutedTriangle, CountMismatchReportsWithoutWritingPastTheArrays) {
  for (const TriangleCase& t : kTriangles) {
    const int32_t n = 9;
    const Problem p = problem(n, 5);
    const Csc a = csc_of(p.a, n, p.row_order, [](int32_t, int32_t) { return true; });
    const std::vector<double> b = permuted_dense(p);
    const int32_t total = count_triangle(b, n, t.lower);
    // One too many, one too few, half, none and a negative count. The full diagonal makes total at
    // least 9, so these are five different cases.
    for (int32_t capacity : {total + 1, total - 1, total / 2, 0, -3}) {
      SCOPED_TRACE(testing::Message() << t.name << " entry_count " << capacity << " of " << total);
      Output out(n, capacity);
      EXPECT_EQ(t.routine(n, a.colptr.data(), a.rowind.data(), a.values.data(), &out.record,
                          p.perm.data(), p.inverse.data()),
                rs::kStatusPatternMismatch);
      // Nothing beyond entry_count; first_colptr shows the true total.
      EXPECT_TRUE(out.untouched_from(std::min(std::max(capacity, 0), total)));
      EXPECT_EQ(out.colptr[n], total);
      // Only this case can be read back as a matrix. With a smaller capacity colptr still counts
      // all entries, so its columns would reach past the end of the arrays.
      if (capacity > total) {
        // One too many expected: the whole triangle is still written.
        const std::vector<double> got = dense_of(out.matrix(n), n);
        for (int32_t j = 0; j < n; ++j) {
          for (int32_t i = 0; i < n; ++i) {
            const bool in = t.lower ? i >= j : i <= j;
            EXPECT_EQ(got[i + static_cast<size_t>(j) * n],
                      in ? b[i + static_cast<size_t>(j) * n] : 0.0);
          }
        }
      }
    }
  }
}

// Lower triangle of P A P' from either stored triangle of A.
TEST(CscSymPermuteLower, EitherStoredTriangleGivesTheDenseLowerTriangle) {
  struct Storage {
    const char* name;
    bool (*keep)(int32_t i, int32_t j);
  };
  const Storage storages[] = {
      {"lower", [](int32_t i, int32_t j) { return i >= j; }},
      {"upper", [](int32_t i, int32_t j) { return i <= j; }},
      // Each pair once, in the triangle chosen by the parity of i + j.
      {"mixed", [](int32_t i, int32_t j) { return i == j || ((i + j) % 2 == 0 ? i > j : i < j); }},
  };
  for (const Storage& st : storages) {
    for (int32_t n : {1, 3, 8, 20}) {
      for (uint32_t seed : {0u, 3u}) {
        SCOPED_TRACE(testing::Message() << st.name << " n " << n << " seed " << seed);
        const Problem p = problem(n, seed);
        const Csc a = csc_of(p.a, n, p.row_order, st.keep);
        // Each pair is stored once and yields one output entry, so the input count is also the
        // exact output count. This routine takes no record and returns no status here.
        const int32_t nnz = a.colptr[n];
        std::vector<int32_t> colptr(n + 1 + kGuard, kSentinel), rowind(nnz + kGuard, kSentinel);
        std::vector<double> values(nnz + kGuard, kSentinelValue);
        rs::csc_sym_permute_lower(n, a.colptr.data(), a.rowind.data(), a.values.data(),
                                  p.inverse.data(), colptr.data(), rowind.data(), values.data());
        EXPECT_EQ(colptr[0], 0);
        EXPECT_EQ(colptr[n], nnz);
        EXPECT_EQ(colptr[n + 1], kSentinel);
        for (int32_t g = 0; g < kGuard; ++g) {
          EXPECT_EQ(rowind[nnz + g], kSentinel);
          EXPECT_EQ(values[nnz + g], kSentinelValue);
        }
        Csc c;
        c.n = n;
        c.colptr.assign(colptr.begin(), colptr.begin() + n + 1);
        c.rowind = rowind;
        c.values = values;
        for (int32_t j = 0; j < n; ++j) {
          // An entry that lands above the diagonal has to be mirrored. With inverse = {1, 2, 0},
          // old (2, 0) maps to (0, 1) and must appear as (1, 0), with the same value by symmetry.
          // The order of rows within a column is not checked in this test.
          for (int32_t k = c.colptr[j]; k < c.colptr[j + 1]; ++k) EXPECT_GE(c.rowind[k], j);
        }
        const std::vector<double> got = dense_of(c, n);
        const std::vector<double> b = permuted_dense(p);
        for (int32_t j = 0; j < n; ++j) {
          for (int32_t i = 0; i < n; ++i) {
            EXPECT_EQ(got[i + static_cast<size_t>(j) * n],
                      i >= j ? b[i + static_cast<size_t>(j) * n] : 0.0);
          }
        }
      }
    }
  }
}

// Off-diagonal pattern of P A P' split at the diagonal.
TEST(CscPermutedSplitPattern, ModesAgainstTheDensePattern) {
  // Mode 1 writes both parts and mode 0 the upper part only; 2 and -1 stand for other values,
  // which must leave both outputs alone.
  for (int32_t mode : {1, 0, 2, -1}) {
    for (int32_t n : {1, 6, 15}) {
      SCOPED_TRACE(testing::Message() << "mode " << mode << " n " << n);
      const Problem p = problem(n, 9);
      const Csc a = csc_of(p.a, n, p.row_order, [](int32_t, int32_t) { return true; });
      const std::vector<double> b = permuted_dense(p);
      const int32_t nnz = a.colptr[n];
      // nnz entries are more than either part can need, because the diagonal goes to neither. The
      // unused slots then act as further guards.
      Output upper(n, nnz), lower(n, nnz);
      // Here entry_count is a result, not an expected count as for the triangles. The impossible
      // -5 replaces the constructor's value and shows whether the routine set it.
      upper.record.entry_count = -5;
      lower.record.entry_count = -5;
      rs::csc_permuted_split_pattern(n, a.colptr.data(), a.rowind.data(), mode, &upper.record,
                                     &lower.record, p.perm.data(), p.inverse.data());
      if (mode != 0 && mode != 1) {
        EXPECT_EQ(upper.record.entry_count, -5);
        EXPECT_EQ(upper.colptr[0], kSentinel);
        EXPECT_TRUE(upper.untouched_from(0));
      }
      if (mode != 1) {
        EXPECT_EQ(lower.record.entry_count, -5);
        EXPECT_EQ(lower.colptr[0], kSentinel);
        EXPECT_TRUE(lower.untouched_from(0));
      }
      struct Part {
        Output* out;
        bool above;
        bool written;
      };
      for (const Part& part :
           {Part{&upper, true, mode == 0 || mode == 1}, Part{&lower, false, mode == 1}}) {
        if (!part.written) continue;
        const Output& o = *part.out;
        EXPECT_EQ(o.colptr[0], 0);
        EXPECT_EQ(o.record.entry_count, o.colptr[n]);
        for (int32_t k = 0; k < n; ++k) {
          // Rows of new column k in the stored order of old column perm[k].
          std::vector<int32_t> want;
          for (int32_t e = a.colptr[p.perm[k]]; e < a.colptr[p.perm[k] + 1]; ++e) {
            const int32_t h = p.inverse[a.rowind[e]];
            // Both comparisons are strict, which leaves the diagonal out. For n = 1 both parts are
            // therefore empty and colptr is {0, 0}.
            if (part.above ? h < k : h > k) want.push_back(h);
          }
          EXPECT_EQ(std::vector<int32_t>(o.rowind.begin() + o.colptr[k],
                                         o.rowind.begin() + o.colptr[k + 1]),
                    want);
          // And the same set as the dense pattern.
          std::vector<int32_t> dense_rows;
          for (int32_t h = 0; h < n; ++h) {
            if (b[h + static_cast<size_t>(k) * n] != 0.0 && (part.above ? h < k : h > k))
              dense_rows.push_back(h);
          }
          // Sorted only after the stored order has been compared above; dense_rows is ascending by
          // construction.
          std::sort(want.begin(), want.end());
          EXPECT_EQ(want, dense_rows);
        }
        for (size_t k = o.colptr[n]; k < o.rowind.size(); ++k) EXPECT_EQ(o.rowind[k], kSentinel);
        for (double v : o.values) EXPECT_EQ(v, kSentinelValue);  // pattern only
      }
    }
  }
}

}  // namespace
