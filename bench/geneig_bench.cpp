// The eigen operation's general method against LAPACK's dgeev, values only
// and with right eigenvectors, at orders on both sides of the multishift
// crossovers.
// The peer goes through the same host conversions as the operation: the
// row-major input copied into column-major storage, the vectors transposed
// back to row-major and the eigenvalues interleaved (only the operation's
// eigenpair sort has no counterpart).  The ratio table
// follows Google Benchmark's report.
#include <benchmark/benchmark.h>

#include <cstddef>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "bench_support.h"

extern "C" void dgeev_(const char* jobvl, const char* jobvr, const int* n, double* a,
                       const int* lda, double* wr, double* wi, double* vl, const int* ldvl,
                       double* vr, const int* ldvr, double* work, const int* lwork, int* info,
                       std::size_t, std::size_t);

namespace {

// Entries uniform in [-1, 1), row-major as the host holds them.
std::vector<double> general_input(int n) {
  std::mt19937_64 gen(4242 + n);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  std::vector<double> a(static_cast<std::size_t>(n) * n);
  for (double& x : a) x = u(gen);
  return a;
}

// op_eigen with options byte 0 clear (the general method); A is only read.
void ours(benchmark::State& state, int n, bool vectors) {
  rsbench::Session& s = rsbench::session();
  s.solver->options[0] = 0;
  std::vector<double> a = general_input(n), v(a.size()), values(2 * static_cast<std::size_t>(n));
  for (auto _ : state) {
    const int status =
        s.solver->op_eigen(s.solver, a.data(), n, values.data(), vectors ? v.data() : nullptr);
    if (status != 0) state.SkipWithError("op_eigen failed");
    benchmark::DoNotOptimize(values.data());
  }
}

// dgeev without left vectors, with the operation's conversions around it.
void peer(benchmark::State& state, int n, bool vectors) {
  const char jobvl = 'N', jobvr = vectors ? 'V' : 'N';
  const std::size_t nn = static_cast<std::size_t>(n) * n;
  const std::vector<double> host_a = general_input(n);
  std::vector<double> a(nn), vr(vectors ? nn : 1), wr(static_cast<std::size_t>(n)),
      wi(static_cast<std::size_t>(n)), values(2 * static_cast<std::size_t>(n));
  int lwork = -1, info = 0, one = 1;
  double wq = 0, vl = 0;
  dgeev_(&jobvl, &jobvr, &n, a.data(), &n, wr.data(), wi.data(), &vl, &one, vr.data(), &n, &wq,
         &lwork, &info, 1, 1);
  lwork = static_cast<int>(wq) + 1;
  std::vector<double> work(static_cast<std::size_t>(lwork));
  for (auto _ : state) {
    // column-major copy of the row-major input
    for (int j = 0; j < n; ++j)
      for (int i = 0; i < n; ++i)
        a[i + static_cast<std::size_t>(j) * n] = host_a[static_cast<std::size_t>(i) * n + j];
    dgeev_(&jobvl, &jobvr, &n, a.data(), &n, wr.data(), wi.data(), &vl, &one, vr.data(), &n,
           work.data(), &lwork, &info, 1, 1);
    if (info != 0) state.SkipWithError("dgeev failed");
    if (vectors) {
      // vectors back to row-major, in place
      for (int j = 0; j < n; ++j)
        for (int i = j + 1; i < n; ++i)
          std::swap(vr[i + static_cast<std::size_t>(j) * n],
                    vr[j + static_cast<std::size_t>(i) * n]);
    }
    for (int k = 0; k < n; ++k) {
      values[2 * static_cast<std::size_t>(k)] = wr[k];
      values[2 * static_cast<std::size_t>(k) + 1] = wi[k];
    }
    benchmark::DoNotOptimize(values.data());
    benchmark::DoNotOptimize(vr.data());
  }
}

void register_cases() {
  struct Size {
    int n;
    int iterations;
    bool vectors;
  };
  // Below the crossovers the double-shift QR runs, from them on the
  // multishift QR; small orders repeat so that a case takes milliseconds.
  const Size sizes[] = {{30, 200, false}, {75, 50, false}, {120, 20, false}, {169, 10, false},
                        {200, 1, false},  {500, 1, false}, {1000, 1, false}, {2000, 1, false},
                        {4000, 1, false}, {30, 200, true}, {75, 50, true},   {134, 10, true},
                        {200, 1, true},   {500, 1, true},  {1000, 1, true},  {2000, 1, true},
                        {4000, 1, true}};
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
