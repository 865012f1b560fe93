// The eigen operation's symmetric method through the solver slot against
// LAPACK's dsyevd (the peer inside OpenBLAS), values only and with vectors,
// in one run; the ratio table follows Google Benchmark's report.
#include <benchmark/benchmark.h>

#include <cstddef>
#include <random>
#include <string>
#include <vector>

#include "bench_support.h"

extern "C" void dsyevd_(const char* jobz, const char* uplo, const int* n, double* a, const int* lda,
                        double* w, double* work, const int* lwork, int* iwork, const int* liwork,
                        int* info, std::size_t, std::size_t);

namespace {

// Row-major symmetric matrix with entries uniform in [-1, 1).
std::vector<double> symmetric_input(int n) {
  std::mt19937_64 gen(20240 + n);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  std::vector<double> a(static_cast<std::size_t>(n) * n);
  for (int i = 0; i < n; ++i)
    for (int j = i; j < n; ++j)
      a[i * static_cast<std::size_t>(n) + j] = a[j * static_cast<std::size_t>(n) + i] = u(gen);
  return a;
}

// op_eigen with options byte 0 set; with vectors the input goes into the
// vectors array (A is not read), without vectors into A.
void ours(benchmark::State& state, int n, bool vectors) {
  rsbench::Session& s = rsbench::session();
  s.solver->options[0] = 1;
  const std::vector<double> input = symmetric_input(n);
  std::vector<double> a(input.size()), v(input.size()), values(static_cast<std::size_t>(n));
  for (auto _ : state) {
    state.PauseTiming();
    (vectors ? v : a) = input;
    state.ResumeTiming();
    int status =
        s.solver->op_eigen(s.solver, a.data(), n, values.data(), vectors ? v.data() : nullptr);
    if (status != 0) state.SkipWithError("op_eigen failed");
    benchmark::DoNotOptimize(values.data());
  }
}

// dsyevd on the lower triangle, workspace sized by its own query once.
void peer(benchmark::State& state, int n, bool vectors) {
  const char jobz = vectors ? 'V' : 'N';
  const std::vector<double> input = symmetric_input(n);
  std::vector<double> a(input.size()), w(static_cast<std::size_t>(n));
  int lwork = -1, liwork = -1, info = 0, iq = 0;
  double wq = 0;
  dsyevd_(&jobz, "L", &n, a.data(), &n, w.data(), &wq, &lwork, &iq, &liwork, &info, 1, 1);
  lwork = static_cast<int>(wq) + 1;
  liwork = iq + 1;
  std::vector<double> work(static_cast<std::size_t>(lwork));
  std::vector<int> iwork(static_cast<std::size_t>(liwork));
  for (auto _ : state) {
    state.PauseTiming();
    a = input;
    state.ResumeTiming();
    dsyevd_(&jobz, "L", &n, a.data(), &n, w.data(), work.data(), &lwork, iwork.data(), &liwork,
            &info, 1, 1);
    if (info != 0) state.SkipWithError("dsyevd failed");
    benchmark::DoNotOptimize(w.data());
  }
}

void register_cases() {
  struct Size {
    int n;
    int iterations;
  };
  const Size sizes[] = {{200, 20}, {500, 5}, {1000, 5}, {2000, 2}, {3000, 2}, {4000, 1}};
  for (bool vectors : {false, true}) {
    for (const Size& size : sizes) {
      const std::string key =
          std::string(vectors ? "vectors/" : "values/") + std::to_string(size.n);
      // Interleave the two sides per case so that both see the same load.
      benchmark::RegisterBenchmark(("ours/" + key).c_str(), ours, size.n, vectors)
          ->Unit(benchmark::kMillisecond)
          ->Iterations(size.iterations)
          ->UseRealTime();
      benchmark::RegisterBenchmark(("peer/" + key).c_str(), peer, size.n, vectors)
          ->Unit(benchmark::kMillisecond)
          ->Iterations(size.iterations)
          ->UseRealTime();
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  register_cases();
  return rsbench::run_main(argc, argv, "symmetric eigen operation vs dsyevd");
}
