// Supernodal numeric factorisation against CHOLMOD's supernodal numeric
// factorisation (cholmod_factorize after cholmod_analyze), one thread, on
// the same permuted matrix and the same supernodes: CHOLMOD orders the
// matrix (AMD with its postorder) and lays out the supernodes; the permuted
// matrix is then analysed again in its given order, and both sides factor
// that matrix with that partition and those row lists.
//
// Cases: 2-D 5-point and 3-D 7-point Laplacians of 10^4 to 10^6 unknowns
// and a random sparse SPD matrix.  The panel width is the layout's choice;
// every case runs with both widths of kPanelWidths, on one thread and on
// threads (see there for the rule).  Our side runs on the library's private
// serial BLIS, CHOLMOD on the serial OpenBLAS (see bench/CMakeLists.txt),
// and CHOLMOD's OpenMP regions are limited to one thread.
//
// With --threads: every case on T = 1, 2, 4, 8 threads, our factorisation
// on T host threads of the reference host against CHOLMOD on the threaded
// OpenBLAS at T threads (CHOLMOD parallelises only inside its dense BLAS
// calls), which runs in a child process of this program (the threaded
// OpenBLAS cannot share a process with the serial one); best of
// kThreadRepetitions runs, with speed-up over T = 1, parallel efficiency
// and two limits: the elimination tree's, the speed-up that the supernode
// tree allows at most when each supernode's work (the flops of its own
// factorisation and of the updates it sends) runs on one thread after its
// children's, that is the total work over the work on the heaviest
// leaf-to-root path, and min(T, that) at T threads; and the task graph's,
// measured: one run on one thread times every task, and the sum of those
// times over the heaviest chain of dependent tasks is the speed-up the
// tasks allow at most (max(chain, sum / T) the least time of the tasks on
// T threads, without the assembly and the scheduling around them).
#include <benchmark/benchmark.h>
#include <cholmod.h>
#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "bench_support.h"
#include "runtime/context.h"
#include "runtime/host_services.h"
#include "supernodal/supernodal_assemble.h"
#include "supernodal/supernodal_destroy.h"
#include "supernodal/supernodal_factor_threaded.h"
#include "supernodal/supernodal_scatter_walk.h"
#include "supernodal/supernodal_scheduler.h"
#include "supernodal/supernodal_tasks.h"
#include "support/supernodal_layout.h"

namespace {

// Panel widths of the layout, both run on every case.  The rule: wide
// panels (768) for one thread, where the updates inside large supernodes
// become few large BLAS calls (measured on the largest 3-D case: 64 -> 1.9,
// 128 -> 1.4, 256 -> 1.2 times CHOLMOD's time, 512 to 1024 about 1.0; the
// 2-D cases hardly move); narrower ones (192) for threads, where the panels
// of the large supernodes make more tasks to share.  The narrow panels pay
// for their more numerous, smaller calls: on an AVX-512 Zen 5 at 8 threads
// they were ahead on the 2-D cases and behind on the large 3-D ones, which
// is why the threaded mode reports both.
constexpr int32_t kPanelWidths[] = {768, 192};
constexpr int kWidthCount = static_cast<int>(std::size(kPanelWidths));
constexpr int kThreadCounts[] = {1, 2, 4, 8};
constexpr int kThreadRepetitions = 3;
constexpr const char* kThreadedBlasDir = "/usr/lib/x86_64-linux-gnu/openblas-pthread";
constexpr const char* kRoleVariable = "RS_SUPERNODAL_BENCH_ROLE";

// The reference host, bound to the static build whose routines run here.
rshost::ReferenceHost& bench_host() {
  static rshost::ReferenceHost* host = [] {
    auto* h = new rshost::ReferenceHost();
    h->set_poison_fill(false);
    zoextent(h->services());
    return h;
  }();
  return *host;
}

cholmod_common* common() {
  static cholmod_common c;
  static bool started = false;
  if (!started) {
    cholmod_start(&c);
    c.supernodal = CHOLMOD_SUPERNODAL;
    c.nmethods = 1;
    started = true;
  }
  return &c;
}

// CHOLMOD copy of a lower-triangle matrix (stype -1, rows sorted).
cholmod_sparse* to_cholmod(const sntest::LowerCsc& a) {
  cholmod_sparse* m = cholmod_allocate_sparse(a.n, a.n, a.nnz(), 1, 1, -1, CHOLMOD_REAL, common());
  auto* p = static_cast<int*>(m->p);
  auto* i = static_cast<int*>(m->i);
  auto* x = static_cast<double*>(m->x);
  for (int32_t j = 0; j <= a.n; ++j) p[j] = a.colptr[j];
  for (int64_t e = 0; e < a.nnz(); ++e) {
    i[e] = a.rowind[e];
    x[e] = a.values[e];
  }
  return m;
}

struct Case {
  std::string name;
  sntest::LowerCsc original;
  bool ready = false;
  sntest::LowerCsc permuted;
  sntest::Structure structure;
  cholmod_sparse* c_matrix = nullptr;
  cholmod_factor* c_factor = nullptr;
  HostPool* pool = nullptr;
  rs::SolverContext* context = nullptr;
  sntest::BuiltFactor built[kWidthCount];
  double limit[kWidthCount] = {};  // the tree's speed-up limit at each width
};

// The elimination tree's limit at panel width w: the total work over the
// heaviest leaf-to-root path, where a supernode's work is the flops of its
// factorisation, of the solve of its rows below and of the update it sends,
// and its part on the path is its chain of panels (each panel's diagonal
// factorisation, one row block solved against it and one block updated
// from it), which its other tasks can overlap.  The parent of a supernode
// owns its first row below it.
double tree_limit(const sntest::Structure& st, int32_t w) {
  const int32_t count = st.supernode_count();
  std::vector<int32_t> owner(st.n);
  for (int32_t s = 0; s < count; ++s)
    for (int32_t j = st.first_column[s]; j < st.first_column[s + 1]; ++j) owner[j] = s;
  std::vector<double> path(count, 0.0);
  double total = 0.0, critical = 0.0;
  for (int32_t s = 0; s < count; ++s) {  // children come before parents
    const double d = st.first_column[s + 1] - st.first_column[s];
    const double h = static_cast<double>(st.row_pointers[s + 1] - st.row_pointers[s]);
    const double e = h - d;
    const double work = d * d * d / 3.0 + d * d * e + d * e * e;
    double chain = 0.0;
    for (double k0 = 0.0; k0 < d; k0 += w) {
      const double wk = std::min<double>(w, d - k0);
      const double block = std::min<double>(w, h - k0 - wk);
      chain += wk * wk * wk / 3.0 + wk * wk * block + 2.0 * wk * block * block;
    }
    total += work;
    path[s] += std::min(work, chain);
    critical = std::max(critical, path[s]);
    if (e > 0) {
      const int32_t parent = owner[st.row_indices[st.row_pointers[s] + static_cast<int64_t>(d)]];
      path[parent] = std::max(path[parent], path[s]);
    }
  }
  return critical > 0 ? total / critical : 1.0;
}

double seconds_since(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// The task graph's measured limit: one run on the calling thread that
// times every task, and the longest chain of dependent tasks weighted by
// those times.  A diagonal block or off-diagonal block task starts after
// every task that counts its block down (the updates into it, and for an
// off-diagonal block the factorisation of its panel's diagonal block); an
// update task (inner or to the ancestors) starts after the solves of its
// two blocks.  Each task ends its own time after its latest predecessor.
struct DagFigures {
  double tasks = 0.0;     // sum of the task times [s]
  double critical = 0.0;  // the heaviest chain [s]
};

DagFigures measure_dag(rs::SolverContext* context, sntest::BuiltFactor& b) {
  rs::SupernodalFactor* f = b.factor;
  DagFigures out;
  if (f->thread_count != 1) return out;
  // The driver's preparation for one thread, then its worker loop with a
  // clock around every task.
  rs::SupernodalAssemblyTask job{0, f->supernode_count, f, &b.record,
                                 reinterpret_cast<int32_t*>(f->workspaces)};
  rs::supernodal_assemble_range(&job);
  std::memcpy(f->block_counters[0], f->initial_counters[0],
              static_cast<size_t>(f->block_count) * sizeof(int32_t));
  rs::task_list_set_count(&f->task_lists[0], 0);
  rs::TaskPool* pool = f->task_pool;
  rs::task_pool_init(pool, pool->storage, pool->capacity, pool->lock, context->allocator);
  f->next_initial_task = 0;
  HostLock* global_lock = rs::make_lock();
  HostLock* idle_lock = rs::make_lock();
  rs::AtomicCounter finished;
  rs::atomic_counter_init(&finished);
  rs::SupernodalWorkerContext c{};
  c.factor = f;
  c.thread_count = 1;
  c.strict = context->strict;
  c.finished = &finished;
  c.block_counters = f->block_counters;
  c.task_lists = f->task_lists;
  c.task_pool = pool;
  c.thread_locks = f->thread_locks;
  c.idle_lock = &idle_lock;
  c.global_lock = &global_lock;
  c.block_locks = f->block_locks;
  c.initial_tasks = f->initial_tasks;
  c.initial_task_count = f->initial_task_count;
  c.update_buffer = reinterpret_cast<double*>(f->workspaces);
  c.task_scratch = rs::sn_task_scratch(f, 0);
  c.row_map = reinterpret_cast<int32_t*>(f->workspaces + f->buffer_doubles * 8 +
                                         rs::kSupernodalScratchBytes);

  const int32_t w = f->panel_width;
  std::vector<double> ready(static_cast<size_t>(f->block_count), 0.0);
  std::vector<double> solved(static_cast<size_t>(f->block_count), 0.0);
  auto slot = [&](int32_t s, int32_t i, int32_t k) {
    const int32_t blocks = rs::sn_row_block_count(rs::sn_rows(f, s), w);
    return static_cast<size_t>(f->block_counters[s] - f->block_counters[0]) +
           static_cast<size_t>(k) * blocks + i;
  };
  auto later = [](double* v, double t) { *v = std::max(*v, t); };
  auto account = [&](const rs::TaskRecord& r, double time) {
    const int32_t s = r.p1, a = r.p3, k = r.p4, bb = r.p5;
    const int32_t d = rs::sn_columns(f, s), h = rs::sn_rows(f, s);
    const int32_t blocks = rs::sn_row_block_count(h, w);
    double end = 0.0;
    if (r.kind == rs::kSupernodalFactorDiagonal) {
      end = ready[slot(s, k, k)] + time;
      solved[slot(s, k, k)] = end;
      for (int32_t i = k + 1; i < blocks; ++i) later(&ready[slot(s, i, k)], end);
    } else if (r.kind == rs::kSupernodalSolveBlock) {
      end = ready[slot(s, a, k)] + time;
      solved[slot(s, a, k)] = end;
    } else {
      end = std::max(solved[slot(s, a, k)], solved[slot(s, bb, k)]) + time;
      if (r.kind == rs::kSupernodalUpdateInner) {
        later(&ready[slot(s, a, bb)], end);
      } else {
        // The ancestor blocks the update lands in, as the extend-add splits it.
        const int64_t rp = f->row_pointers[s];
        const rs::SupernodalPairRows rows = rs::sn_pair_rows(d, h, w, a, bb);
        rs::scatter_walk<false, false>(f, rp + rows.first_b, rp + rows.end_b, rp + rows.first_a,
                                       rp + rows.end_a, nullptr,
                                       [&](const rs::ScatterPiece& pc, const int32_t*) {
                                         later(&ready[slot(pc.p, pc.rb, pc.kc)], end);
                                       });
      }
    }
    out.tasks += time;
    out.critical = std::max(out.critical, end);
  };

  rs::TaskRecord task{rs::kTaskNone, 0, 0, 0, 0, 0};
  for (;;) {
    rs::supernodal_task_next(&task, &c);
    if (task.kind == rs::kTaskNone) break;
    while (task.kind != rs::kTaskNone) {
      const rs::TaskRecord running = task;
      const auto t0 = std::chrono::steady_clock::now();
      switch (running.kind) {
        case rs::kSupernodalFactorDiagonal:
          if (rs::supernodal_task_factor_diagonal(&task, &c) != 0) return DagFigures{};
          break;
        case rs::kSupernodalSolveBlock:
          rs::supernodal_task_solve_block(&task, &c);
          break;
        case rs::kSupernodalUpdateInner:
          rs::supernodal_task_update_inner(&task, &c);
          break;
        default:
          rs::supernodal_task_update_ancestors(&task, &c);
          break;
      }
      account(running, seconds_since(t0));
    }
  }
  rs::lock_close(global_lock);
  rs::lock_close(idle_lock);
  if (rs::atomic_counter_load(&finished) != f->supernode_count) return DagFigures{};
  return out;
}

std::vector<std::unique_ptr<Case>>& cases() {
  static std::vector<std::unique_ptr<Case>> c;
  return c;
}

// Orders and lays out the case on first use.
Case& prepare(int index) {
  Case& k = *cases()[index];
  if (k.ready) return k;
  bench_host();
  cholmod_common* cm = common();
  cholmod_sparse* a = to_cholmod(k.original);
  cm->method[0].ordering = CHOLMOD_AMD;
  cm->postorder = 1;
  cholmod_factor* first = cholmod_analyze(a, cm);
  const int32_t n = k.original.n;
  const int* perm = static_cast<const int*>(first->Perm);
  k.permuted = sntest::permute(k.original, std::vector<int32_t>(perm, perm + n));
  cholmod_free_factor(&first, cm);
  cholmod_free_sparse(&a, cm);

  // The permuted matrix analysed in its given order gives the supernodes
  // and row lists both sides use.
  k.c_matrix = to_cholmod(k.permuted);
  cm->method[0].ordering = CHOLMOD_NATURAL;
  cm->postorder = 0;
  k.c_factor = cholmod_analyze(k.c_matrix, cm);
  cholmod_factor* l = k.c_factor;
  if (l->is_super == 0) {
    std::fprintf(stderr, "%s: CHOLMOD chose a simplicial factor\n", k.name.c_str());
    std::exit(1);
  }
  const int nsuper = static_cast<int>(l->nsuper);
  const auto* super = static_cast<const int*>(l->super);
  const auto* pi = static_cast<const int*>(l->pi);
  const auto* s = static_cast<const int*>(l->s);
  k.structure.n = n;
  k.structure.first_column.assign(super, super + nsuper + 1);
  k.structure.row_pointers.assign(pi, pi + nsuper + 1);
  k.structure.row_indices.assign(s, s + pi[nsuper]);

  k.pool = rs::make_pool(nullptr, "supernodal bench");
  int32_t status = 0;
  k.context = rs::context_create(k.pool, 0, &status);
  for (int wi = 0; wi < kWidthCount; ++wi) {
    sntest::Options o;
    o.panel_width = kPanelWidths[wi];
    if (!sntest::build_factor(k.context, k.permuted, k.structure, o, &k.built[wi])) {
      std::fprintf(stderr, "%s: layout failed\n", k.name.c_str());
      std::exit(1);
    }
  }
  for (int wi = 0; wi < kWidthCount; ++wi) k.limit[wi] = tree_limit(k.structure, kPanelWidths[wi]);

  // Every factor once, so that no timed run is the first to touch its
  // pages (the largest factors hold hundreds of megabytes), and the
  // largest difference of the first from CHOLMOD's.
  for (int wi = 0; wi < kWidthCount; ++wi) {
    if (rs::supernodal_factor_threaded(k.context, k.built[wi].factor, &k.built[wi].record) != 0) {
      std::fprintf(stderr, "%s: factorisation failed\n", k.name.c_str());
      std::exit(1);
    }
  }
  if (cholmod_factorize(k.c_matrix, l, cm) == 0 || cm->status != CHOLMOD_OK) {
    std::fprintf(stderr, "%s: factorisation failed\n", k.name.c_str());
    std::exit(1);
  }
  const auto* cpx = static_cast<const int*>(l->px);
  const auto* cx = static_cast<const double*>(l->x);
  double worst = 0.0, largest = 0.0;
  for (int sn = 0; sn < nsuper; ++sn) {
    const int d = super[sn + 1] - super[sn];
    const int h = pi[sn + 1] - pi[sn];
    for (int col = 0; col < d; ++col) {
      for (int row = col; row < h; ++row) {
        const double theirs = cx[cpx[sn] + row + static_cast<int64_t>(col) * h];
        const double mine = sntest::factor_entry(k.built[0].factor, sn, row, col);
        worst = std::fmax(worst, std::fabs(theirs - mine));
        largest = std::fmax(largest, std::fabs(theirs));
      }
    }
  }
  std::printf(
      "%-14s n %7d  supernodes %6d  stored L %10lld  flops %.3g  "
      "max |L - L_cholmod| / max |L| %.2e  tree limit %.1f (W %d), %.1f (W %d)\n",
      k.name.c_str(), n, nsuper, static_cast<long long>(cpx[nsuper]), cm->fl,
      largest > 0 ? worst / largest : 0.0, k.limit[0], kPanelWidths[0], k.limit[1],
      kPanelWidths[1]);
  k.ready = true;
  return k;
}

// Index of a registered run: case * kWidthCount + width.
void ours(benchmark::State& state, int index) {
  Case& k = prepare(index / kWidthCount);
  sntest::BuiltFactor& b = k.built[index % kWidthCount];
  for (auto _ : state) {
    if (rs::supernodal_factor_threaded(k.context, b.factor, &b.record) != 0) {
      state.SkipWithError("supernodal_factor_threaded failed");
    }
  }
}

void peer(benchmark::State& state, int index) {
  Case& k = prepare(index / kWidthCount);
  cholmod_common* cm = common();
  for (auto _ : state) {
    if (cholmod_factorize(k.c_matrix, k.c_factor, cm) == 0 || cm->status != CHOLMOD_OK) {
      state.SkipWithError("cholmod_factorize failed");
    }
  }
}

void add(const std::string& name, sntest::LowerCsc a) {
  auto c = std::make_unique<Case>();
  c->name = name;
  c->original = std::move(a);
  cases().push_back(std::move(c));
  const int index = static_cast<int>(cases().size()) - 1;
  for (int wi = 0; wi < kWidthCount; ++wi) {
    rsbench::register_pair("supernodal/" + name + "/W" + std::to_string(kPanelWidths[wi]), ours,
                           peer, index * kWidthCount + wi);
  }
}

// The cases of the threaded runs: all of them, unless RS_SUPERNODAL_CASES
// names some (comma-separated).
bool threaded_case(const std::string& name) {
  const char* only = std::getenv("RS_SUPERNODAL_CASES");
  if (only == nullptr) return true;
  const std::string list = std::string(",") + only + ",";
  return list.find("," + name + ",") != std::string::npos;
}

// Our side: the factor laid out again for T threads, best of the runs;
// prints "RESULT ours <case> <T> <seconds> <difference from T = 1>".
int run_threads_ours() {
  for (int index = 0; index < static_cast<int>(cases().size()); ++index) {
    if (!threaded_case(cases()[index]->name)) continue;
    Case& k = prepare(index);
    for (int wi = 0; wi < kWidthCount; ++wi) {
      const int32_t width = kPanelWidths[wi];
      std::printf("RESULT limit %s/W%d 0 %.6f\n", k.name.c_str(), width, k.limit[wi]);
      // The task graph's limit, from the best of the traced runs.
      DagFigures dag;
      for (int r = 0; r < kThreadRepetitions; ++r) {
        const DagFigures run = measure_dag(k.context, k.built[wi]);
        if (run.tasks == 0.0) return 1;
        if (dag.tasks == 0.0 || run.tasks < dag.tasks) dag = run;
      }
      std::printf("RESULT dag %s/W%d 0 %.6f %.6f\n", k.name.c_str(), width, dag.critical,
                  dag.tasks);
      std::vector<double> first;
      for (int t : kThreadCounts) {
        sntest::Options o;
        o.panel_width = width;
        o.threads = t;
        sntest::BuiltFactor b;
        if (!sntest::build_factor(k.context, k.permuted, k.structure, o, &b)) return 1;
        double best = 1e300;
        for (int r = 0; r <= kThreadRepetitions; ++r) {  // the first run warms up
          const auto t0 = std::chrono::steady_clock::now();
          if (rs::supernodal_factor_threaded(k.context, b.factor, &b.record) != 0) return 1;
          if (r > 0) best = std::min(best, seconds_since(t0));
        }
        // Difference from T = 1 over the factor's entries: the lower
        // triangle of each diagonal block and the rows below it.  The
        // strictly upper part of a diagonal block is never written and
        // holds whatever the allocator handed out.
        const std::vector<double> v = sntest::factor_entries(b.factor);
        double diff = 0.0, largest = 0.0;
        if (t == 1) {
          first = v;
        } else {
          for (size_t e = 0; e < v.size(); ++e) {
            diff = std::fmax(diff, std::fabs(v[e] - first[e]));
            largest = std::fmax(largest, std::fabs(first[e]));
          }
        }
        std::printf("RESULT ours %s/W%d %d %.6f %.2e\n", k.name.c_str(), width, t, best,
                    largest > 0 ? diff / largest : 0.0);
        std::fflush(stdout);
        rs::supernodal_factor_destroy(k.context, &b.factor, &b.work);
      }
    }
  }
  return 0;
}

// The peer, in a process on the threaded OpenBLAS: prints
// "RESULT peer <case> <T> <seconds>".
int run_threads_peer() {
  using SetThreads = void (*)(int);
  using GetParallel = int (*)();
  auto set_threads = reinterpret_cast<SetThreads>(dlsym(RTLD_DEFAULT, "openblas_set_num_threads"));
  auto get_parallel = reinterpret_cast<GetParallel>(dlsym(RTLD_DEFAULT, "openblas_get_parallel"));
  if (set_threads == nullptr || get_parallel == nullptr || get_parallel() == 0) {
    std::fprintf(stderr, "peer: the loaded OpenBLAS is not the threaded build\n");
    return 1;
  }
  cholmod_common* cm = common();
  for (int index = 0; index < static_cast<int>(cases().size()); ++index) {
    if (!threaded_case(cases()[index]->name)) continue;
    Case& k = prepare(index);
    for (int t : kThreadCounts) {
      set_threads(t);
      double best = 1e300;
      for (int r = 0; r <= kThreadRepetitions; ++r) {
        const auto t0 = std::chrono::steady_clock::now();
        if (cholmod_factorize(k.c_matrix, k.c_factor, cm) == 0 || cm->status != CHOLMOD_OK) {
          return 1;
        }
        if (r > 0) best = std::min(best, seconds_since(t0));
      }
      std::printf("RESULT peer %s %d %.6f\n", k.name.c_str(), t, best);
      std::fflush(stdout);
    }
  }
  return 0;
}

using ResultKey = std::tuple<std::string, std::string, int>;  // side, case, T
struct ThreadResult {
  double seconds = 0.0;  // the time, or a limit, or the task graph's critical path
  double diff = 0.0;     // the difference from T = 1, or the task graph's total
};

bool run_child(const char* role, bool threaded_blas, std::map<ResultKey, ThreadResult>* results) {
  char self[4096];
  const ssize_t len = readlink("/proc/self/exe", self, sizeof(self) - 1);
  if (len <= 0) return false;
  self[len] = 0;
  std::string command;
  if (threaded_blas) command += "LD_LIBRARY_PATH=" + std::string(kThreadedBlasDir) + " ";
  command += std::string(kRoleVariable) + "=" + role + " '" + self + "'";
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return false;
  char line[512];
  while (std::fgets(line, sizeof(line), pipe) != nullptr) {
    char side[16], name[96];
    int t = 0;
    double seconds = 0.0, diff = 0.0;
    const int got =
        std::sscanf(line, "RESULT %15s %95s %d %lf %lf", side, name, &t, &seconds, &diff);
    if (got >= 4) {
      (*results)[ResultKey{side, name, t}] = ThreadResult{seconds, diff};
    } else {
      std::fputs(line, stdout);
    }
  }
  return pclose(pipe) == 0;
}

int run_threads() {
  struct stat info;
  const std::string threaded_lib = std::string(kThreadedBlasDir) + "/libopenblas.so.0";
  const bool threaded_blas = stat(threaded_lib.c_str(), &info) == 0;
  std::map<ResultKey, ThreadResult> results;
  if (!run_child("ours", false, &results)) {
    std::fprintf(stderr, "our side failed\n");
    return 1;
  }
  if (!threaded_blas) {
    std::printf("threaded OpenBLAS (%s) not found: CHOLMOD skipped\n", kThreadedBlasDir);
  } else if (!run_child("peer", true, &results)) {
    std::fprintf(stderr, "the peer failed\n");
    return 1;
  }
  std::printf(
      "\nSupernodal numeric factorisation on T threads, best of %d runs\n"
      "ours: supernodal_factor_threaded on T host threads, panel width W, private serial BLIS\n"
      "peer: cholmod_factorize on the threaded OpenBLAS at T threads\n"
      "tree: min(T, the elimination tree's speed-up limit from its flops)\n"
      "dag: min(T, the task graph's limit: the one-thread task times over their heaviest\n"
      "     chain); dag[s]: the least time of those tasks on T threads, max(chain, sum / T)\n",
      kThreadRepetitions);
  rsbench::print_kernel_sets();
  std::printf("\n");
  std::printf("%-20s %3s %9s %7s %6s %6s %6s %9s %9s | %9s %7s | %6s\n", "case", "T", "time[s]",
              "speedup", "effic", "tree", "dag", "dag[s]", "vs T=1", "peer[s]", "speedup", "ratio");
  for (const auto& c : cases()) {
    if (!threaded_case(c->name)) continue;
    const auto peer_one = results.find(ResultKey{"peer", c->name, 1});
    for (int32_t width : kPanelWidths) {
      const std::string name = c->name + "/W" + std::to_string(width);
      const auto tree = results.find(ResultKey{"limit", name, 0});
      const double tree_limit = tree != results.end() ? tree->second.seconds : 0.0;
      const auto dag = results.find(ResultKey{"dag", name, 0});
      const double critical = dag != results.end() ? dag->second.seconds : 0.0;
      const double tasks = dag != results.end() ? dag->second.diff : 0.0;
      const auto one = results.find(ResultKey{"ours", name, 1});
      for (int t : kThreadCounts) {
        const auto ours = results.find(ResultKey{"ours", name, t});
        if (ours == results.end()) continue;
        const double o = ours->second.seconds;
        const double speedup = one != results.end() ? one->second.seconds / o : 0.0;
        const double dag_limit = critical > 0 ? std::min<double>(t, tasks / critical) : 0.0;
        std::printf("%-20s %3d %9.3f %7.2f %6.2f %6.2f %6.2f %9.4f %9.1e", name.c_str(), t, o,
                    speedup, speedup / t, std::min(static_cast<double>(t), tree_limit), dag_limit,
                    std::max(critical, tasks / t), ours->second.diff);
        const auto peer = results.find(ResultKey{"peer", c->name, t});
        if (peer != results.end()) {
          const double p = peer->second.seconds;
          const double ps = peer_one != results.end() ? peer_one->second.seconds / p : 0.0;
          std::printf(" | %9.3f %7.2f | %6.2f\n", p, ps, o / p);
        } else {
          std::printf(" | %9s %7s | %6s\n", "-", "-", "-");
        }
      }
      if (dag != results.end()) {
        std::printf("%-20s     tasks %.4f s on one thread, heaviest chain %.4f s\n", name.c_str(),
                    tasks, critical);
      }
    }
  }
  return 0;
}

constexpr char kTitle[] = "Supernodal numeric factorisation (1 thread)";
constexpr char kPeer[] = "CHOLMOD's supernodal factorisation on the serial OpenBLAS";
constexpr char kThreadsUsage[] =
    "--threads [--benchmark_list_tests[=true]]\n"
    "    every case (or those that RS_SUPERNODAL_CASES names, comma-separated), ours\n"
    "    at each panel width, on T = 1, 2, 4, 8 threads against CHOLMOD on the\n"
    "    threaded OpenBLAS, each side in a child process, best of several runs; this\n"
    "    mode times its runs itself and takes no other flag.\n";

// The runs of the --threads mode, one per line, named as its results
// are: ours per panel width (<case>/W<w>), the peer per case.
void list_threaded_cases() {
  for (const auto& c : cases()) {
    if (!threaded_case(c->name)) continue;
    for (int32_t width : kPanelWidths) {
      for (int t : kThreadCounts) std::printf("ours/%s/W%d/T%d\n", c->name.c_str(), width, t);
    }
    for (int t : kThreadCounts) std::printf("peer/%s/T%d\n", c->name.c_str(), t);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (rsbench::print_usage_if_asked(argc, argv, kTitle, kPeer, kThreadsUsage)) return 0;
  // CHOLMOD's OpenMP regions ask for several threads whatever
  // OMP_NUM_THREADS says; the OpenMP runtime reads its thread limit when it
  // is loaded, so the benchmark restarts itself once with the limit set.
  const char* limit = std::getenv("OMP_THREAD_LIMIT");
  if (limit == nullptr || std::string(limit) != "1") {
    setenv("OMP_THREAD_LIMIT", "1", 1);
    execv("/proc/self/exe", argv);
    std::perror("execv");
    return 1;
  }
  add("2d_100x100", sntest::laplacian_2d(100, 100));
  add("2d_224x224", sntest::laplacian_2d(224, 224));
  add("2d_448x448", sntest::laplacian_2d(448, 448));
  add("3d_22x22x22", sntest::laplacian_3d(22, 22, 22));
  add("3d_37x37x37", sntest::laplacian_3d(37, 37, 37));
  add("3d_58x58x58", sntest::laplacian_3d(58, 58, 58));
  add("random_20000", sntest::random_sparse_spd(20000, 2, 7));
  add("2d_1000x1000", sntest::laplacian_2d(1000, 1000));
  const char* role = std::getenv(kRoleVariable);
  if (role != nullptr)
    return std::strcmp(role, "peer") == 0 ? run_threads_peer() : run_threads_ours();
  if (argc > 1 && std::strcmp(argv[1], "--threads") == 0) {
    bool list = false;
    for (int k = 2; k < argc; ++k) {
      const int flag = rsbench::list_tests_flag(argv[k]);
      if (flag < 0) {
        std::fprintf(stderr,
                     "supernodal_bench --threads takes no %s: it times its runs itself (see "
                     "supernodal_bench --help)\n",
                     argv[k]);
        return 2;
      }
      list = flag == 1;
    }
    if (list) {
      list_threaded_cases();
      return 0;
    }
    return run_threads();
  }
  const int status = rsbench::run_main(argc, argv, kTitle, kThreadsUsage, kPeer);
  for (auto& c : cases()) {
    if (!c->ready) continue;
    for (auto& b : c->built) rs::supernodal_factor_destroy(c->context, &b.factor, &b.work);
    rs::context_release(&c->context);
    rs::pool_destroy(c->pool);
    cholmod_free_factor(&c->c_factor, common());
    cholmod_free_sparse(&c->c_matrix, common());
  }
  cholmod_finish(common());
  return status;
}
