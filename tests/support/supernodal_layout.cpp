// Test-side layout of a SupernodalFactor.
#include "supernodal_layout.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>

#include "common/constants.h"
#include "runtime/host_services.h"
#include "supernodal/supernodal_destroy.h"

namespace sntest {
namespace {

// Builds a lower CSC from per-column (row, value) lists.
LowerCsc from_columns(int32_t n, std::vector<std::vector<std::pair<int32_t, double>>>& cols) {
  LowerCsc a;
  a.n = n;
  a.colptr.assign(static_cast<size_t>(n) + 1, 0);
  for (int32_t j = 0; j < n; ++j) {
    // Sorts the caller's lists in place by row, then value; a row listed twice stays as two
    // entries.
    std::sort(cols[j].begin(), cols[j].end());
    for (auto& e : cols[j]) {
      a.rowind.push_back(e.first);
      a.values.push_back(e.second);
    }
    a.colptr[j + 1] = static_cast<int32_t>(a.rowind.size());
  }
  return a;
}

}  // namespace

LowerCsc lower_from_dense(int32_t n, const std::vector<double>& a) {
  std::vector<std::vector<std::pair<int32_t, double>>> cols(n);
  for (int32_t j = 0; j < n; ++j) {
    for (int32_t i = j; i < n; ++i) {
      const double v = a[static_cast<size_t>(i) + static_cast<size_t>(j) * n];
      // The diagonal is stored even when it is zero, so each column starts with its diagonal
      // entry.
      if (i == j || v != 0.0) cols[j].push_back({i, v});
    }
  }
  return from_columns(n, cols);
}

std::vector<double> dense_from_lower(const LowerCsc& a) {
  const size_t n = a.n;
  std::vector<double> d(n * n, 0.0);
  for (int32_t j = 0; j < a.n; ++j) {
    for (int32_t e = a.colptr[j]; e < a.colptr[j + 1]; ++e) {
      const size_t i = a.rowind[e];
      // Each entry is written to both triangles by assignment, so of two entries at one position
      // the later one wins.
      d[i + j * n] = a.values[e];
      d[j + i * n] = a.values[e];
    }
  }
  return d;
}

LowerCsc laplacian_2d(int32_t k1, int32_t k2) { return laplacian_3d(k1, k2, 1); }

LowerCsc laplacian_3d(int32_t k1, int32_t k2, int32_t k3) {
  const int32_t n = k1 * k2 * k3;
  std::vector<std::vector<std::pair<int32_t, double>>> cols(n);
  // Boundary points keep the full diagonal although they have fewer neighbours, which makes the
  // matrix positive definite and not just semidefinite.
  const double diagonal = k3 > 1 ? 6.0 : 4.0;
  for (int32_t z = 0; z < k3; ++z) {
    for (int32_t y = 0; y < k2; ++y) {
      for (int32_t x = 0; x < k1; ++x) {
        // x runs fastest. On a 3 by 2 by 1 grid the point (1, 0, 0) is column 1 and holds 4 at row
        // 1 and -1 at rows 2 and 4; neighbours with smaller indices are covered by their own
        // columns.
        const int32_t j = x + k1 * (y + k2 * z);
        cols[j].push_back({j, diagonal});
        if (x + 1 < k1) cols[j].push_back({j + 1, -1.0});
        if (y + 1 < k2) cols[j].push_back({j + k1, -1.0});
        if (z + 1 < k3) cols[j].push_back({j + k1 * k2, -1.0});
      }
    }
  }
  return from_columns(n, cols);
}

// per_column counts draws, not entries: a draw on or above the diagonal, or one that repeats a
// row, is dropped, so later columns tend to be sparser.
LowerCsc random_sparse_spd(int32_t n, int32_t per_column, uint64_t seed) {
  std::mt19937_64 gen(seed);
  // The distribution needs a non-empty range, so n = 0 falls back to 0..0 and is not drawn from.
  std::uniform_int_distribution<int32_t> pick(0, n > 0 ? n - 1 : 0);
  std::uniform_real_distribution<double> value(-1.0, 1.0);
  std::vector<std::vector<std::pair<int32_t, double>>> cols(n);
  std::vector<double> row_sum(n, 0.0);
  std::vector<int32_t> mark(n, -1);
  for (int32_t j = 0; j < n; ++j) {
    mark[j] = j;
    for (int32_t t = 0; t < per_column; ++t) {
      const int32_t i = pick(gen);
      // mark[i] holds the last column that took row i, so the array needs no clearing between
      // columns.
      if (i <= j || mark[i] == j) continue;
      mark[i] = j;
      const double v = value(gen);
      cols[j].push_back({i, v});
      // The entry stands for both (i, j) and (j, i), so it counts towards the sums of both rows.
      row_sum[i] += std::fabs(v);
      row_sum[j] += std::fabs(v);
    }
  }
  // The sums are complete only after all columns are drawn. Each diagonal exceeds the absolute sum
  // of its row by 1, which makes the matrix strictly diagonally dominant and so positive definite;
  // from_columns sorts the late entry to the front.
  for (int32_t j = 0; j < n; ++j) cols[j].push_back({j, 1.0 + row_sum[j]});
  return from_columns(n, cols);
}

LowerCsc block_diagonal(const LowerCsc& a, int32_t copies, bool scaled) {
  LowerCsc out;
  out.n = copies * a.n;
  out.colptr.push_back(0);
  for (int32_t copy = 0; copy < copies; ++copy) {
    for (int32_t j = 0; j < a.n; ++j) {
      for (int32_t e = a.colptr[j]; e < a.colptr[j + 1]; ++e) {
        out.rowind.push_back(a.rowind[e] + copy * a.n);
        // Scaling multiplies copy 0 by 1, copy 1 by 2 and so on, so the blocks share a pattern but
        // differ in values.
        out.values.push_back(scaled ? a.values[e] * (copy + 1) : a.values[e]);
      }
      out.colptr.push_back(static_cast<int32_t>(out.rowind.size()));
    }
  }
  return out;
}

LowerCsc permute(const LowerCsc& a, const std::vector<int32_t>& perm) {
  const int32_t n = a.n;
  std::vector<int32_t> inverse(n);
  // perm maps a new index to the old one and must be a permutation of 0..n-1, or parts of inverse
  // stay unset or get overwritten.
  for (int32_t i = 0; i < n; ++i) inverse[perm[i]] = i;
  std::vector<std::vector<std::pair<int32_t, double>>> cols(n);
  for (int32_t j = 0; j < n; ++j) {
    for (int32_t e = a.colptr[j]; e < a.colptr[j + 1]; ++e) {
      int32_t r = inverse[a.rowind[e]];
      int32_t c = inverse[j];
      // An entry that lands above the diagonal moves to its mirror position. With perm {2, 0, 1},
      // old entry (2, 0) maps to (0, 1) and is stored as (1, 0).
      if (r < c) std::swap(r, c);
      cols[c].push_back({r, a.values[e]});
    }
  }
  return from_columns(n, cols);
}

// Fisher-Yates shuffle inside each column. Row and value move together, so the matrix stays the
// same while its rows are no longer sorted and the diagonal need not come first.
void shuffle_rows(LowerCsc* a, uint64_t seed) {
  std::mt19937_64 gen(seed);
  for (int32_t j = 0; j < a->n; ++j) {
    for (int32_t e = a->colptr[j + 1] - 1; e > a->colptr[j]; --e) {
      std::uniform_int_distribution<int32_t> pick(a->colptr[j], e);
      const int32_t o = pick(gen);
      std::swap(a->rowind[e], a->rowind[o]);
      std::swap(a->values[e], a->values[o]);
    }
  }
}

// Symbolic factorization over a given partition. first_column holds one more item than there are
// supernodes and must run from 0 to n. Each row list is the supernode's own columns followed by
// its external rows, ascending.
Structure structure_from_partition(const LowerCsc& c, const std::vector<int32_t>& first_column) {
  Structure st;
  st.n = c.n;
  st.first_column = first_column;
  const int32_t supernodes = static_cast<int32_t>(first_column.size()) - 1;
  std::vector<int32_t> owner(c.n);
  for (int32_t s = 0; s < supernodes; ++s) {
    for (int32_t j = first_column[s]; j < first_column[s + 1]; ++j) owner[j] = s;
  }
  std::vector<std::vector<int32_t>> ext(supernodes);
  std::vector<std::vector<int32_t>> children(supernodes);
  st.row_pointers.assign(static_cast<size_t>(supernodes) + 1, 0);
  for (int32_t s = 0; s < supernodes; ++s) {
    const int32_t end = first_column[s + 1];
    std::vector<int32_t>& rows = ext[s];
    for (int32_t j = first_column[s]; j < end; ++j) {
      for (int32_t e = c.colptr[j]; e < c.colptr[j + 1]; ++e) {
        if (c.rowind[e] >= end) rows.push_back(c.rowind[e]);
      }
    }
    // Rows of a child beyond this supernode carry over as fill. With supernodes {0}, {1}, {2, 3}
    // and column 0 holding rows 1 and 3, supernode 1 gains row 3 even if column 1 has no such
    // entry.
    for (int32_t child : children[s]) {
      for (int32_t r : ext[child]) {
        if (r >= end) rows.push_back(r);
      }
      // The child's rows are already in row_indices and it has just one parent, so its list can be
      // released here.
      std::vector<int32_t>().swap(ext[child]);
    }
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    // The parent owns the first external row, which lies past this supernode's columns. The parent
    // is therefore visited later, after all its children have registered.
    if (!rows.empty()) children[owner[rows[0]]].push_back(s);
    for (int32_t j = first_column[s]; j < end; ++j) st.row_indices.push_back(j);
    st.row_indices.insert(st.row_indices.end(), rows.begin(), rows.end());
    st.row_pointers[s + 1] = static_cast<int64_t>(st.row_indices.size());
  }
  return st;
}

// Cycles through sizes and clips the last supernode: n = 7 with sizes {2, 3} gives 0, 2, 5, 7.
// sizes must be non-empty with positive entries, or the loop would not advance; n = 0 gives just
// {0}.
std::vector<int32_t> partition_by_sizes(int32_t n, const std::vector<int32_t>& sizes) {
  std::vector<int32_t> fc{0};
  size_t k = 0;
  while (fc.back() < n) {
    const int32_t next = fc.back() + sizes[k % sizes.size()];
    fc.push_back(next < n ? next : n);
    ++k;
  }
  return fc;
}

namespace {

// Position of global row r in supernode p's row list, or -1.
int64_t find_row(const BuiltFactor& b, int32_t p, int32_t r) {
  const int32_t* rows = b.factor->row_indices;
  const int32_t* lo = rows + b.row_pointers[p];
  const int32_t* hi = rows + b.row_pointers[p + 1];
  // Binary search relies on the ascending row list. The result is local to the supernode, so one
  // of its own columns is found at its offset from first_column.
  const int32_t* it = std::lower_bound(lo, hi, r);
  if (it == hi || *it != r) return -1;
  return it - lo;
}

// Counts per block slot from the structure: [i > k] + k, plus K_s for
// every distinct target (owner, column panel, row block) that the pairs of
// external row blocks (a, b), a >= b, of each supernode s reach.  Empty
// when a target row is missing from its owner's list.
std::vector<int32_t> compute_counts(const BuiltFactor& b, std::vector<int64_t>* bases) {
  const rs::SupernodalFactor* f = b.factor;
  const int32_t w = f->panel_width;
  const int32_t supernodes = f->supernode_count;
  // bases[s] is the first slot of supernode s and the last item is the total. Within a supernode,
  // row block i of column panel k sits at k * bn + i.
  bases->assign(static_cast<size_t>(supernodes) + 1, 0);
  for (int32_t s = 0; s < supernodes; ++s) {
    const int32_t d = b.first_column[s + 1] - b.first_column[s];
    const int32_t h = static_cast<int32_t>(b.row_pointers[s + 1] - b.row_pointers[s]);
    (*bases)[s + 1] =
        (*bases)[s] + static_cast<int64_t>(rs::sn_panel_count(d, w)) * rs::sn_row_block_count(h, w);
  }
  std::vector<int32_t> counts(static_cast<size_t>((*bases)[supernodes]), 0);
  for (int32_t s = 0; s < supernodes; ++s) {
    const int32_t d = b.first_column[s + 1] - b.first_column[s];
    const int32_t h = static_cast<int32_t>(b.row_pointers[s + 1] - b.row_pointers[s]);
    const int32_t kn = rs::sn_panel_count(d, w);
    const int32_t bn = rs::sn_row_block_count(h, w);
    for (int32_t k = 0; k < kn; ++k) {
      // Block (0, 0) starts at 0, row block 1 of panel 0 at 1, and row block 2 of panel 1 at 2.
      // Slots with i < k lie above the diagonal and stay 0.
      for (int32_t i = k; i < bn; ++i) counts[(*bases)[s] + k * bn + i] = (i > k ? 1 : 0) + k;
    }
  }
  struct Group {
    // A run of external rows that are columns of one panel kc of supernode p; min_col is the first
    // and, as the list ascends, the smallest.
    int32_t p, kc, min_col;
  };
  std::vector<Group> groups;
  for (int32_t s = 0; s < supernodes; ++s) {
    const int32_t d = b.first_column[s + 1] - b.first_column[s];
    const int32_t h = static_cast<int32_t>(b.row_pointers[s + 1] - b.row_pointers[s]);
    const int32_t kn = rs::sn_panel_count(d, w);
    const int32_t bn = rs::sn_row_block_count(h, w);
    const int32_t* list = f->row_indices + b.row_pointers[s];
    for (int32_t bb = 0; bb < bn; ++bb) {
      // Only the external part of a block counts. With d = 5, w = 4 and h = 10, block 0 is skipped
      // and block 1 covers rows 5 to 7 instead of 4 to 7.
      const int32_t lo = std::max(bb * w, d);
      const int32_t hi = std::min((bb + 1) * w, h);
      if (lo >= hi) continue;
      groups.clear();
      for (int32_t x = lo; x < hi; ++x) {
        const int32_t col = list[x];
        const int32_t p = b.column_supernode[col];
        const int32_t kc = (col - b.first_column[p]) / w;
        if (groups.empty() || groups.back().p != p || groups.back().kc != kc) {
          groups.push_back({p, kc, col});
        }
      }
      for (int32_t a = bb; a < bn; ++a) {
        const int32_t row_lo = a == bb ? lo : a * w;
        const int32_t row_hi = a == bb ? hi : std::min((a + 1) * w, h);
        for (const Group& g : groups) {
          const int32_t pd = b.first_column[g.p + 1] - b.first_column[g.p];
          const int32_t ph = static_cast<int32_t>(b.row_pointers[g.p + 1] - b.row_pointers[g.p]);
          const int32_t pb = rs::sn_row_block_count(ph, w);
          (void)pd;
          int32_t previous = -1;
          for (int32_t y = row_lo; y < row_hi; ++y) {
            const int32_t r = list[y];
            // Within the diagonal pair, rows above the group's first column would fall in the
            // target's upper triangle.
            if (a == bb && r < g.min_col) continue;
            const int64_t pos = find_row(b, g.p, r);
            // The empty result is how build_factor learns that the structure is not closed under
            // updates.
            if (pos < 0) return {};
            const int32_t rb = static_cast<int32_t>(pos / w);
            // Positions ascend with the rows, so equal row blocks are adjacent, and comparing with
            // the previous one counts each target once per pair.
            if (rb != previous) {
              // Each column panel of the source supernode contributes one update, so a source with
              // 2 panels adds 2.
              counts[(*bases)[g.p] + static_cast<int64_t>(g.kc) * pb + rb] += kn;
              previous = rb;
            }
          }
        }
      }
    }
  }
  return counts;
}

void* take(HostPool* pool, int64_t bytes, bool* ok) {
  void* p = rs::pool_allocate(pool, bytes, false);
  // ok is only ever cleared, so a run of allocations can share one check at the end; each pointer
  // still needs its own null test before use.
  if (p == nullptr) *ok = false;
  return p;
}

}  // namespace

// Lays out a factor ready for numeric work, without computing any values. Arrays come from the
// context's pool, but the factor also points into vectors owned by out, so those must outlive it
// and must not be resized. Returns false when an allocation fails or the structure does not cover
// the matrix and its updates.
bool build_factor(rs::SolverContext* context, const LowerCsc& c, const Structure& st,
                  const Options& o, BuiltFactor* out) {
  *out = BuiltFactor{};
  HostPool* pool = context->allocator;
  const int32_t n = st.n;
  const int32_t supernodes = st.supernode_count();
  const int32_t w = o.panel_width;
  const int32_t t = o.threads;
  bool ok = true;

  out->first_column = st.first_column;
  out->row_pointers = st.row_pointers;
  out->column_supernode.assign(n, 0);
  out->value_offsets.assign(supernodes, 0);
  int64_t total = 0;
  for (int32_t s = 0; s < supernodes; ++s) {
    for (int32_t j = st.first_column[s]; j < st.first_column[s + 1]; ++j) {
      out->column_supernode[j] = s;
    }
    // Offsets count doubles, not bytes; the final total sizes factor_values below.
    out->value_offsets[s] = total;
    total +=
        rs::sn_value_count(st.first_column[s + 1] - st.first_column[s],
                           static_cast<int32_t>(st.row_pointers[s + 1] - st.row_pointers[s]), w);
  }
  out->matrix = c;
  out->record.entry_count = static_cast<int32_t>(c.nnz());
  // The record points at the copy held in out, so the caller's matrix need not stay alive.
  out->record.colptr = out->matrix.colptr.data();
  out->record.rowind = out->matrix.rowind.data();
  out->record.values = out->matrix.values.data();

  auto* f = static_cast<rs::SupernodalFactor*>(take(pool, sizeof(rs::SupernodalFactor), &ok));
  auto* work =
      static_cast<rs::SupernodalWorkRecord*>(take(pool, sizeof(rs::SupernodalWorkRecord), &ok));
  if (work != nullptr) {
    // Zeroing leaves the remaining pointers null if the build stops early and the record goes to
    // supernodal_factor_destroy.
    std::memset(static_cast<void*>(work), 0, sizeof(*work));
    work->work_block = take(pool, 64, &ok);
    work->work_start = work->work_block;
  }
  out->work = work;
  if (f == nullptr) {
    rs::supernodal_factor_destroy(context, &f, &out->work);
    return false;
  }
  // The later steps attach each array as it is obtained, so a partly built factor holds null for
  // whatever was not reached.
  std::memset(static_cast<void*>(f), 0, sizeof(*f));
  out->factor = f;
  f->order = n;
  f->supernode_count = supernodes;
  f->logdet_layout = 0;
  f->threaded = -1;
  f->panel_layout = 1;
  f->panel_width = w;
  f->thread_count = t;
  // The default buffer holds one full panel_width by panel_width block.
  f->buffer_doubles = o.buffer_doubles > 0 ? o.buffer_doubles : static_cast<int64_t>(w) * w;
  f->pivot_tolerance = o.pivot_tolerance > 0.0 ? o.pivot_tolerance : rs::kPivotTolerance;
  f->stop_mode = o.stop_mode;
  f->pool_capacity = o.pool_capacity;
  f->first_column = out->first_column.data();
  f->column_supernode = out->column_supernode.data();
  f->row_pointers = out->row_pointers.data();
  f->value_offsets = out->value_offsets.data();

  f->row_indices =
      static_cast<int32_t*>(take(pool, static_cast<int64_t>(st.row_indices.size()) * 4, &ok));
  if (f->row_indices != nullptr) {
    std::memcpy(f->row_indices, st.row_indices.data(), st.row_indices.size() * 4);
  }
  bool closed = f->row_indices != nullptr;
  std::vector<int64_t> bases;
  std::vector<int32_t> counts;
  if (closed) {
    // Every entry must lie in its owner's row list.
    for (int32_t j = 0; j < n && closed; ++j) {
      const int32_t s = out->column_supernode[j];
      for (int32_t e = c.colptr[j]; e < c.colptr[j + 1]; ++e) {
        // A row above the diagonal is rejected too, since only the lower triangle is expected.
        if (c.rowind[e] < j || find_row(*out, s, c.rowind[e]) < 0) closed = false;
      }
    }
    if (closed) counts = compute_counts(*out, &bases);
    // Each supernode has at least one block, so empty counts mean that compute_counts gave up,
    // unless there are no supernodes at all.
    if (counts.empty() && supernodes > 0) closed = false;
  }
  if (!closed || !ok) {
    rs::supernodal_factor_destroy(context, &out->factor, &out->work);
    *out = BuiltFactor{};
    return false;
  }
  const int64_t blocks = static_cast<int64_t>(counts.size());
  f->block_count = static_cast<int32_t>(blocks);
  f->factor_values = static_cast<double*>(take(pool, total * 8, &ok));
  const int64_t stride = rs::sn_workspace_stride(f->buffer_doubles, n, w);
  // One allocation serves all t threads, each with a slice of stride bytes.
  f->workspaces = static_cast<uint8_t*>(take(pool, stride * t, &ok));

  // Counters.
  for (int32_t** rs::SupernodalFactor::*field :
       {&rs::SupernodalFactor::initial_counters, &rs::SupernodalFactor::block_counters}) {
    // The extra 8 bytes give pointers[0] a place even without supernodes. pointers[0] holds the
    // whole counter array and the other items point into it at their supernode's base.
    auto** pointers = static_cast<int32_t**>(take(pool, supernodes * 8 + 8, &ok));
    if (pointers == nullptr) continue;
    pointers[0] = static_cast<int32_t*>(take(pool, blocks * 4, &ok));
    f->*field = pointers;
    if (pointers[0] == nullptr) continue;
    for (int32_t s = 0; s < supernodes; ++s) pointers[s] = pointers[0] + bases[s];
  }
  if (f->initial_counters != nullptr && f->initial_counters[0] != nullptr) {
    // Only initial_counters is filled here; block_counters gets the same shape but no contents.
    std::memcpy(f->initial_counters[0], counts.data(), static_cast<size_t>(blocks) * 4);
  }

  // Initial tasks: supernodes whose block (0, 0) starts at 0.
  std::vector<int32_t> initial;
  for (int32_t s = 0; s < supernodes; ++s) {
    // Only the first block matters here: a supernode qualifies even if its later panels still wait
    // for updates from others.
    if (counts[bases[s]] == 0) initial.push_back(s);
  }
  f->initial_task_count = static_cast<int32_t>(initial.size());
  f->initial_tasks =
      static_cast<int32_t*>(take(pool, static_cast<int64_t>(initial.size()) * 4, &ok));
  if (f->initial_tasks != nullptr)
    std::memcpy(f->initial_tasks, initial.data(), initial.size() * 4);

  // Task pool.
  auto* tp = static_cast<rs::TaskPool*>(take(pool, sizeof(rs::TaskPool), &ok));
  if (tp != nullptr) {
    std::memset(static_cast<void*>(tp), 0, sizeof(*tp));
    // Attached before its storage and lock exist, so that the cleanup at the end can reach it
    // through the factor.
    f->task_pool = tp;
    void* storage = take(pool, static_cast<int64_t>(o.pool_capacity) * rs::kTaskPoolSlotBytes, &ok);
    HostLock* lock = rs::make_lock();
    if (lock == nullptr) ok = false;
    if (storage != nullptr) {
      rs::task_pool_init(tp, storage, o.pool_capacity, lock, pool);
    } else {
      // Without storage the pool is not initialized, but the lock is still recorded so that it
      // stays reachable.
      tp->lock = lock;
    }
  }

  // Block locks.
  auto** lock_pointers = static_cast<HostLock***>(take(pool, supernodes * 8 + 8, &ok));
  if (lock_pointers != nullptr) {
    auto** locks = static_cast<HostLock**>(take(pool, blocks * 8, &ok));
    lock_pointers[0] = locks;
    f->block_locks = lock_pointers;
    if (locks != nullptr) {
      // All slots become null first, because the next loop stops at the first lock it cannot make
      // and leaves the rest untouched.
      for (int64_t i = 0; i < blocks; ++i) locks[i] = nullptr;
      for (int64_t i = 0; i < blocks && ok; ++i) {
        locks[i] = rs::make_lock();
        if (locks[i] == nullptr) ok = false;
      }
      for (int32_t s = 0; s < supernodes; ++s) lock_pointers[s] = locks + bases[s];
    } else {
      // With no lock array, block_count must not promise slots that do not exist.
      f->block_count = 0;
    }
  }

  // Owned symbolic array: the supernode parents.
  auto** symbolic = static_cast<void**>(take(pool, 8, &ok));
  if (symbolic != nullptr) {
    auto* parents = static_cast<int32_t*>(take(pool, supernodes * 4 + 4, &ok));
    symbolic[0] = parents;
    f->symbolic_arrays = symbolic;
    f->symbolic_array_count = 1;
    if (parents != nullptr) {
      for (int32_t s = 0; s < supernodes; ++s) {
        const int64_t d = st.first_column[s + 1] - st.first_column[s];
        const int64_t h = st.row_pointers[s + 1] - st.row_pointers[s];
        // The list starts with the d own columns, so index d is the first external row and its
        // owner is the parent. With d = 2 and rows {0, 1, 4, 6} the parent owns column 4; without
        // external rows the supernode is a root, marked -1.
        parents[s] = h > d ? out->column_supernode[st.row_indices[st.row_pointers[s] + d]] : -1;
      }
    }
  }

  // Per-thread records and objects.
  f->thread_handles = static_cast<HostThreadContext**>(take(pool, t * 8, &ok));
  if (f->thread_handles != nullptr) {
    // Handles start as null; no thread context is created here.
    for (int32_t i = 0; i < t; ++i) f->thread_handles[i] = nullptr;
  }
  f->task_lists = static_cast<rs::TaskList*>(take(pool, t * sizeof(rs::TaskList), &ok));
  auto** thread_locks = static_cast<HostLock**>(take(pool, t * 8, &ok));
  if (thread_locks != nullptr) {
    for (int32_t i = 0; i < t; ++i) thread_locks[i] = nullptr;
    for (int32_t i = 0; i < t && ok; ++i) {
      thread_locks[i] = rs::make_lock();
      if (thread_locks[i] == nullptr) ok = false;
    }
    f->thread_locks = thread_locks;
  }
  // t threads need t - 1 thread objects, so a single-threaded factor leaves thread_objects null.
  if (t > 1 && ok) {
    auto** objects = static_cast<HostThreadObject**>(take(pool, (t - 1) * 8, &ok));
    int32_t made = 0;
    // made counts only successes: with t = 4 and a failure on the third object it stays at 2, and
    // objects 0 and 1 are closed below.
    for (; objects != nullptr && made < t - 1; ++made) {
      objects[made] = rs::make_thread_object();
      if (objects[made] == nullptr) break;
    }
    // The factor receives the array only when it is complete; otherwise the array is undone right
    // here and the factor does not see it.
    if (objects != nullptr && made == t - 1) {
      f->thread_objects = objects;
    } else {
      ok = false;
      for (int32_t i = 0; i < made; ++i) objects[i]->close(objects[i]);
      rs::pool_free(pool, objects);
    }
  }
  f->worker_contexts = static_cast<rs::SupernodalWorkerContext*>(
      take(pool, t * sizeof(rs::SupernodalWorkerContext), &ok));
  // Catches every failed allocation, lock or thread object since the structure check.
  if (!ok) {
    rs::supernodal_factor_destroy(context, &out->factor, &out->work);
    *out = BuiltFactor{};
    return false;
  }
  return true;
}

std::vector<int32_t> initial_counts(const BuiltFactor& b) {
  std::vector<int64_t> bases;
  // Recomputed from the structure and not read from the factor's counters, so the result does not
  // depend on what a run did to them.
  return compute_counts(b, &bases);
}

// r and c are positions within supernode s, not global indices, and r must not lie above the
// panel's first row, k * w.
double factor_entry(const rs::SupernodalFactor* f, int32_t s, int32_t r, int32_t c) {
  const int32_t w = f->panel_width;
  const int32_t d = rs::sn_columns(f, s);
  const int32_t h = rs::sn_rows(f, s);
  const int32_t k = c / w;
  const int32_t wk = rs::sn_panel_width(d, w, k);
  const double* panel = f->factor_values + f->value_offsets[s] + rs::sn_panel_offset(h, w, k);
  // A panel is stored by rows, wk values each, starting at row k * w. With w = 4, r = 6, c = 5 and
  // a panel 3 wide, k is 1 and the index is (6 - 4) * 3 + (5 - 4) = 7.
  return panel[static_cast<int64_t>(r - k * w) * wk + (c - k * w)];
}

std::vector<double> factor_entries(const rs::SupernodalFactor* f) {
  std::vector<double> entries;
  for (int32_t s = 0; s < f->supernode_count; ++s) {
    const int32_t d = rs::sn_columns(f, s);
    const int32_t h = rs::sn_rows(f, s);
    for (int32_t c = 0; c < d; ++c) {
      // Only entries on or below the diagonal are read, by supernode, then column, then row, so
      // two factors with the same structure can be compared item by item.
      for (int32_t r = c; r < h; ++r) entries.push_back(factor_entry(f, s, r, c));
    }
  }
  return entries;
}

std::vector<double> factor_to_dense(const BuiltFactor& b) {
  const rs::SupernodalFactor* f = b.factor;
  const size_t n = f->order;
  std::vector<double> l(n * n, 0.0);
  for (int32_t s = 0; s < f->supernode_count; ++s) {
    const int32_t d = rs::sn_columns(f, s);
    const int32_t h = rs::sn_rows(f, s);
    const int32_t* rows = f->row_indices + f->row_pointers[s];
    for (int32_t c = 0; c < d; ++c) {
      for (int32_t r = c; r < h; ++r) {
        // Local row r maps to a global row through the row list, while columns are consecutive
        // from first_column. The result is column-major, and positions outside the structure stay
        // zero.
        l[static_cast<size_t>(rows[r]) + static_cast<size_t>(f->first_column[s] + c) * n] =
            factor_entry(f, s, r, c);
      }
    }
  }
  return l;
}

}  // namespace sntest
