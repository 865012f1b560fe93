// Supernodal numeric factorisation against CHOLMOD's supernodal numeric
// factorisation (cholmod_factorize after cholmod_analyze), one thread, on
// the same permuted matrix and the same supernodes: CHOLMOD orders the
// matrix (AMD with its postorder) and lays out the supernodes; the permuted
// matrix is then analysed again in its given order, and both sides factor
// that matrix with that partition and those row lists.
//
// Cases: 2-D 5-point and 3-D 7-point Laplacians of 10^4 to 2*10^5 unknowns
// and a random sparse SPD matrix.  The panel width is the layout's choice
// (kPanelWidth below).  Both sides reach the same serial OpenBLAS (see
// bench/CMakeLists.txt), and CHOLMOD's OpenMP regions are limited to one
// thread.
#include <benchmark/benchmark.h>
#include <cholmod.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "bench_support.h"
#include "runtime/context.h"
#include "runtime/host_services.h"
#include "support/supernodal_layout.h"
#include "supernodal/supernodal_destroy.h"
#include "supernodal/supernodal_factor_threaded.h"

namespace {

// Panel width of the layout.  On one thread wide panels pay: the updates
// inside large supernodes become few large BLAS calls.  Measured on the
// largest 3-D case: 64 -> 1.9, 128 -> 1.4, 256 -> 1.2 times CHOLMOD's time,
// and 512 to 1024 about 1.0 (within the run-to-run spread); the 2-D cases
// hardly move.
constexpr int32_t kPanelWidth = 768;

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
  sntest::BuiltFactor built;
};

std::vector<std::unique_ptr<Case>>& cases() {
  static std::vector<std::unique_ptr<Case>> c;
  return c;
}

// Orders and lays out the case on first use.
Case& prepare(int index) {
  Case& k = *cases()[index];
  if (k.ready) return k;
  rsbench::session();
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
  sntest::Options o;
  o.panel_width = kPanelWidth;
  if (!sntest::build_factor(k.context, k.permuted, k.structure, o, &k.built)) {
    std::fprintf(stderr, "%s: layout failed\n", k.name.c_str());
    std::exit(1);
  }

  // Both factors once, and their largest difference.
  if (rs::supernodal_factor_threaded(k.context, k.built.factor, &k.built.record) != 0 ||
      cholmod_factorize(k.c_matrix, l, cm) == 0 || cm->status != CHOLMOD_OK) {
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
        const double mine = sntest::factor_entry(k.built.factor, sn, row, col);
        worst = std::fmax(worst, std::fabs(theirs - mine));
        largest = std::fmax(largest, std::fabs(theirs));
      }
    }
  }
  std::printf("%-14s n %7d  supernodes %6d  stored L %10lld  flops %.3g  "
              "max |L - L_cholmod| / max |L| %.2e\n",
              k.name.c_str(), n, nsuper, static_cast<long long>(cpx[nsuper]), cm->fl,
              largest > 0 ? worst / largest : 0.0);
  k.ready = true;
  return k;
}

void ours(benchmark::State& state, int index) {
  Case& k = prepare(index);
  for (auto _ : state) {
    if (rs::supernodal_factor_threaded(k.context, k.built.factor, &k.built.record) != 0) {
      state.SkipWithError("supernodal_factor_threaded failed");
    }
  }
}

void peer(benchmark::State& state, int index) {
  Case& k = prepare(index);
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
  rsbench::register_pair("supernodal/" + name, ours, peer, index);
}

}  // namespace

int main(int argc, char** argv) {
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
  const int status = rsbench::run_main(argc, argv, "Supernodal numeric factorisation (1 thread)");
  for (auto& c : cases()) {
    if (!c->ready) continue;
    rs::supernodal_factor_destroy(c->context, &c->built.factor, &c->built.work);
    rs::context_release(&c->context);
    rs::pool_destroy(c->pool);
    cholmod_free_factor(&c->c_factor, common());
    cholmod_free_sparse(&c->c_matrix, common());
  }
  cholmod_finish(common());
  return status;
}
