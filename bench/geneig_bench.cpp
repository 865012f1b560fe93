// The eigen operation's general method through the solver slot against
// LAPACK's dgeev (the peer inside OpenBLAS), values only and with right
// eigenvectors, at orders below the multishift crossovers; the ratio table
// follows Google Benchmark's report.
#include <benchmark/benchmark.h>

#include <cstddef>
#include <random>
#include <string>
#include <vector>

#include "bench_support.h"

extern "C" void dgeev_(const char* jobvl, const char* jobvr, const int* n, double* a,
                       const int* lda, double* wr, double* wi, double* vl, const int* ldvl,
                       double* vr, const int* ldvr, double* work, const int* lwork, int* info,
                       std::size_t, std::size_t);

namespace {

// Entries uniform in [-1, 1) (read row-major by ours, column-major by the
// peer: the transpose has the same eigenvalues).
std::vector<double> general_input(int n) {
  std::mt19937_64 gen(31337 + n);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  std::vector<double> a(static_cast<std::size_t>(n) * n);
  for (double& x : a) x = u(gen);
  return a;
}

// op_eigen with options byte 0 clear; A is only read, so no copy per run.
void ours(benchmark::State& state, int n, bool vectors) {
  rsbench::Session& s = rsbench::session();
  s.solver->options[0] = 0;
  std::vector<double> a = general_input(n), v(a.size()), values(2 * static_cast<std::size_t>(n));
  for (auto _ : state) {
    int status = s.solver->op_eigen(s.solver, a.data(), n, values.data(), vectors ? v.data() : nullptr);
    if (status != 0) state.SkipWithError("op_eigen failed");
    benchmark::DoNotOptimize(values.data());
  }
}

// dgeev without left vectors, workspace sized by its own query once.
void peer(benchmark::State& state, int n, bool vectors) {
  const char jobvl = 'N', jobvr = vectors ? 'V' : 'N';
  const std::vector<double> input = general_input(n);
  std::vector<double> a(input.size()), vr(input.size()), wr(static_cast<std::size_t>(n)),
      wi(static_cast<std::size_t>(n));
  int lwork = -1, info = 0, one = 1;
  double wq = 0, vl = 0;
  dgeev_(&jobvl, &jobvr, &n, a.data(), &n, wr.data(), wi.data(), &vl, &one, vr.data(), &n, &wq,
         &lwork, &info, 1, 1);
  lwork = static_cast<int>(wq) + 1;
  std::vector<double> work(static_cast<std::size_t>(lwork));
  for (auto _ : state) {
    state.PauseTiming();
    a = input;
    state.ResumeTiming();
    dgeev_(&jobvl, &jobvr, &n, a.data(), &n, wr.data(), wi.data(), &vl, &one, vr.data(), &n,
           work.data(), &lwork, &info, 1, 1);
    if (info != 0) state.SkipWithError("dgeev failed");
    benchmark::DoNotOptimize(wr.data());
  }
}

void register_cases() {
  struct Size {
    int n;
    int iterations;
    bool vectors;
  };
  const Size sizes[] = {{30, 200, false}, {75, 50, false}, {120, 20, false}, {169, 10, false},
                        {30, 200, true},  {75, 50, true},  {134, 10, true}};
  for (const Size& size : sizes) {
    const std::string key =
        std::string(size.vectors ? "vectors/" : "values/") + std::to_string(size.n);
    // Interleave the two sides per case so that both see the same load.
    benchmark::RegisterBenchmark(("ours/" + key).c_str(), ours, size.n, size.vectors)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(size.iterations)
        ->UseRealTime();
    benchmark::RegisterBenchmark(("peer/" + key).c_str(), peer, size.n, size.vectors)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(size.iterations)
        ->UseRealTime();
  }
}

}  // namespace

int main(int argc, char** argv) {
  register_cases();
  return rsbench::run_main(argc, argv, "general eigen operation vs dgeev");
}
