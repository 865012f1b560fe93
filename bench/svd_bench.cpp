// Singular value decomposition: op_svd through the solver's slot
// (conversions included) against LAPACK dgesdd('A') with the same
// conversions and the same host-pool allocations around it.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "api/op_frame.h"
#include "bench_support.h"

extern "C" {
void dgesdd_(const char* jobz, const int* m, const int* n, double* a, const int* lda, double* s,
             double* u, const int* ldu, double* vt, const int* ldvt, double* work, const int* lwork,
             int* iwork, int* info, std::size_t);
}

namespace {

void ours(benchmark::State& state, int m, int n) {
  const std::vector<double>& a = rsbench::uniform_matrix(m, n);
  std::vector<double> u(static_cast<size_t>(m) * m), v(static_cast<size_t>(n) * n),
      s(static_cast<size_t>(std::min(m, n)));
  SolverObject* solver = rsbench::session().solver;
  for (auto _ : state) {
    SvdRequest req{m, n, u.data(), v.data(), s.data()};
    if (solver->op_svd(solver, a.data(), &req) != 0) state.SkipWithError("op_svd failed");
    benchmark::DoNotOptimize(u.data());
    benchmark::DoNotOptimize(v.data());
  }
}

// The operation's steps with dgesdd('A') in place of the driver: the
// zero-filled copy, workspace and integer workspace from the pool, the
// row-major to column-major copy, and U transposed in place.
void peer(benchmark::State& state, int m, int n) {
  const std::vector<double>& a = rsbench::uniform_matrix(m, n);
  std::vector<double> u(static_cast<size_t>(m) * m), v(static_cast<size_t>(n) * n),
      s(static_cast<size_t>(std::min(m, n)));
  HostPool* pool = rsbench::session().solver->pool;
  const char job = 'A';
  int info = 0, query = -1, iq = 0;
  double size = 0.0;
  dgesdd_(&job, &m, &n, nullptr, &m, nullptr, nullptr, &m, nullptr, &n, &size, &query, &iq, &info,
          1);
  const int lwork = static_cast<int>(size) + 1;
  const int64_t k = std::min(m, n);
  for (auto _ : state) {
    auto* w = static_cast<double*>(pool->allocate(pool, int64_t{8} * m * n, 1));
    auto* work = static_cast<double*>(pool->allocate(pool, int64_t{8} * lwork, 1));
    auto* iwork = static_cast<int*>(pool->allocate(pool, int64_t{4} * 8 * k, 1));
    rs::copy_rowmajor_to_colmajor(a.data(), w, m, n);
    dgesdd_(&job, &m, &n, w, &m, s.data(), u.data(), &m, v.data(), &n, work, &lwork, iwork, &info,
            1);
    if (info != 0) state.SkipWithError("dgesdd failed");
    rs::transpose_square_in_place(u.data(), m);
    pool->free(pool, w);
    pool->free(pool, work);
    pool->free(pool, iwork);
    benchmark::DoNotOptimize(u.data());
    benchmark::DoNotOptimize(v.data());
  }
}

std::string shape_name(int m, int n) {
  return m == n ? std::to_string(n) : std::to_string(m) + "x" + std::to_string(n);
}

}  // namespace

int main(int argc, char** argv) {
  const std::pair<int, int> shapes[] = {{200, 200},   {500, 500},  {1000, 1000}, {2000, 2000},
                                        {4000, 4000}, {2000, 500}, {500, 2000}};
  for (auto [m, n] : shapes) {
    const std::string name = "op_svd/" + shape_name(m, n);
    // One timed run for the large cases, a few for the small ones.
    const int runs = static_cast<int64_t>(m) * n >= 1000000 ? 1 : 3;
    benchmark::RegisterBenchmark(("ours/" + name).c_str(), ours, m, n)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->Iterations(runs);
    benchmark::RegisterBenchmark(("peer/" + name).c_str(), peer, m, n)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->Iterations(runs);
  }
  return rsbench::run_main(argc, argv, "SVD");
}
