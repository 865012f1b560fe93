#include "bench_support.h"

#include <cstdio>
#include <cstdlib>
#include <map>
#include <random>
#include <utility>

#include "common/blas_kernel_set.h"

// OpenBLAS's name of the core it runs on (weak: another LAPACK peer has none).
extern "C" char* openblas_get_corename(void) __attribute__((weak));

namespace rsbench {
namespace {

std::map<std::string, std::pair<double, double>>& results() {
  static std::map<std::string, std::pair<double, double>> r;
  return r;
}

// Collects the per-iteration real time of every finished run.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.run_type != Run::RT_Iteration || run.iterations == 0) continue;
      std::string name = run.benchmark_name();
      // Names are "<ours|peer>/<case>..."; the rest identifies the case.
      auto slash = name.find('/');
      if (slash == std::string::npos) continue;
      std::string side = name.substr(0, slash);
      std::string key = name.substr(slash + 1);
      double seconds = run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
      record(key, side.find("ours") != std::string::npos, seconds);
    }
  }
};

}  // namespace

Session::Session() {
  host.set_poison_fill(false);
  if (!rshost::load_library(RYNSOLVE_SHARED_LIBRARY, &library)) std::abort();
  library.extent(host.services());
  extension = library.make(nullptr, nullptr);
  if (extension == nullptr) std::abort();
  solver = extension->solver_create(extension);
  if (solver == nullptr) std::abort();
}

Session::~Session() {
  extension->solver_destroy(extension, solver);
  extension->extension_release(extension);
  library.extent(nullptr);
  rshost::unload_library(&library);
}

Session& session() {
  static Session s;
  return s;
}

std::vector<double> make_spd_matrix(int n) {
  std::vector<double> a(static_cast<size_t>(n) * n, 0.0);
  std::mt19937_64 gen(static_cast<uint64_t>(n));
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  for (int j = 0; j < n; ++j) {
    for (int i = j; i < n; ++i) {
      const double x = u(gen);
      a[static_cast<size_t>(i) + static_cast<size_t>(j) * n] = x;
      a[static_cast<size_t>(j) + static_cast<size_t>(i) * n] = x;
    }
    a[static_cast<size_t>(j) * (n + 1)] += n;
  }
  return a;
}

const std::vector<double>& spd_matrix(int n) {
  static std::map<int, std::vector<double>> cache;
  auto& a = cache[n];
  if (a.empty()) a = make_spd_matrix(n);
  return a;
}

const std::vector<double>& uniform_matrix(int m, int n) {
  static std::map<std::pair<int, int>, std::vector<double>> cache;
  auto& a = cache[{m, n}];
  if (a.empty()) {
    a.resize(static_cast<size_t>(m) * n);
    std::mt19937_64 gen(static_cast<uint64_t>(m) * 7919 + n);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    for (double& x : a) x = u(gen);
  }
  return a;
}

void time_on_fresh_copy(benchmark::State& state, const std::vector<double>& a,
                        const std::function<int(std::vector<double>&)>& call, const char* message) {
  std::vector<double> work(a.size());
  for (auto _ : state) {
    state.PauseTiming();
    work = a;
    state.ResumeTiming();
    if (call(work) != 0) state.SkipWithError(message);
    benchmark::DoNotOptimize(work.data());
  }
}

void register_pair(const std::string& name, void (*ours)(benchmark::State&, int),
                   void (*peer)(benchmark::State&, int), int n) {
  benchmark::RegisterBenchmark(("ours/" + name).c_str(), ours, n)
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime();
  benchmark::RegisterBenchmark(("peer/" + name).c_str(), peer, n)
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime();
}

void record(const std::string& case_name, bool ours, double seconds) {
  auto& r = results()[case_name];
  double& slot = ours ? r.first : r.second;
  // With --benchmark_repetitions the fastest repetition counts: the least
  // disturbed by other load on the machine.
  if (slot <= 0 || seconds < slot) slot = seconds;
}

void print_ratios(const char* title) {
  std::printf("\n%s: ratio ours/peer (below 1.0: ours faster)\n", title);
  std::printf("%-40s %14s %14s %8s\n", "case", "ours [ms]", "peer [ms]", "ratio");
  for (const auto& [name, times] : results()) {
    if (times.first <= 0 || times.second <= 0) continue;
    std::printf("%-40s %14.3f %14.3f %8.3f\n", name.c_str(), times.first * 1e3, times.second * 1e3,
                times.first / times.second);
  }
}

void print_kernel_sets() {
  std::printf("kernels: ours on %s%s; peer on OpenBLAS core '%s'\n",
              RYNSOLVE_PRIVATE_BLAS ? "BLIS set " : "", rs::blas_kernel_set_name(),
              openblas_get_corename != nullptr ? openblas_get_corename() : "(not OpenBLAS)");
}

int run_main(int argc, char** argv, const char* title) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  std::printf("\n");
  print_kernel_sets();
  print_ratios(title);
  return 0;
}

}  // namespace rsbench
