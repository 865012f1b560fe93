// SPD inverse: op_spd_inverse through the solver's slot (mirroring
// included) against LAPACK dpotrf + dpotri ('L' on the same column-major
// array) followed by the same mirroring of the lower triangle.
#include <benchmark/benchmark.h>

#include <cstddef>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "bench_support.h"

extern "C" {
void dpotrf_(const char* uplo, const int* n, double* a, const int* lda, int* info, std::size_t);
void dpotri_(const char* uplo, const int* n, double* a, const int* lda, int* info, std::size_t);
}

namespace {

// Symmetric positive definite n by n (the same array read row- or
// column-major), diagonally dominant.
const std::vector<double>& matrix(int n) {
  static std::map<int, std::vector<double>> cache;
  auto& a = cache[n];
  if (a.empty()) {
    a.assign(static_cast<size_t>(n) * n, 0.0);
    std::mt19937_64 gen(n);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    for (int j = 0; j < n; ++j) {
      for (int i = j; i < n; ++i) {
        const double x = u(gen);
        a[static_cast<size_t>(i) + static_cast<size_t>(j) * n] = x;
        a[static_cast<size_t>(j) + static_cast<size_t>(i) * n] = x;
      }
      a[static_cast<size_t>(j) * (n + 1)] += n;
    }
  }
  return a;
}

void ours(benchmark::State& state, int n) {
  const std::vector<double>& a = matrix(n);
  std::vector<double> work(a.size());
  SolverObject* solver = rsbench::session().solver;
  for (auto _ : state) {
    state.PauseTiming();
    work = a;
    state.ResumeTiming();
    const int32_t status = solver->op_spd_inverse(solver, work.data(), n);
    if (status != 0) state.SkipWithError("op_spd_inverse failed");
    benchmark::DoNotOptimize(work.data());
  }
}

void peer(benchmark::State& state, int n) {
  const std::vector<double>& a = matrix(n);
  std::vector<double> work(a.size());
  for (auto _ : state) {
    state.PauseTiming();
    work = a;
    state.ResumeTiming();
    int info = 0;
    const char uplo = 'L';
    dpotrf_(&uplo, &n, work.data(), &n, &info, 1);
    if (info == 0) dpotri_(&uplo, &n, work.data(), &n, &info, 1);
    if (info != 0) state.SkipWithError("dpotrf/dpotri failed");
    for (int j = 0; j < n; ++j) {
      for (int i = j + 1; i < n; ++i) {
        work[static_cast<size_t>(j) + static_cast<size_t>(i) * n] =
            work[static_cast<size_t>(i) + static_cast<size_t>(j) * n];
      }
    }
    benchmark::DoNotOptimize(work.data());
  }
}

}  // namespace

int main(int argc, char** argv) {
  for (int n : {200, 500, 1000, 2000, 4000}) {
    const std::string name = "spd_inverse/" + std::to_string(n);
    benchmark::RegisterBenchmark(("ours/" + name).c_str(), ours, n)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark(("peer/" + name).c_str(), peer, n)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
  }
  return rsbench::run_main(argc, argv, "SPD inverse");
}
