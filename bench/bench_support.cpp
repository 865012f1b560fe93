/*
 * Runs benchmark cases in pairs, ours against the peer, and reduces them to a table of time
 * ratios. run_main drives Google Benchmark with a RatioReporter, which passes finished runs to
 * record; record keeps the fastest times in the map behind results(), and print_ratios reads that
 * map once the run is over. Cases must therefore be registered before run_main, under names that
 * differ only before the first slash. The session and the matrix helpers supply the solver and
 * repeatable inputs.
 */
#include "bench_support.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <random>
#include <utility>

#include "common/blas_kernel_set.h"

// OpenBLAS's name of the core it runs on (weak: another LAPACK peer has none).
extern "C" char* openblas_get_corename(void) __attribute__((weak));

namespace rsbench {
namespace {

struct NaturalLess {
  bool operator()(const std::string& a, const std::string& b) const { return natural_less(a, b); }
};

// In each pair, first is our time and second the peer's, in seconds. A new entry starts as {0, 0},
// and both record and print_ratios take zero as not measured.
std::map<std::string, std::pair<double, double>, NaturalLess>& results() {
  static std::map<std::string, std::pair<double, double>, NaturalLess> r;
  return r;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Collects the per-iteration real time of every finished run.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      // Aggregates over repetitions (mean, median and the like) are reported as runs too; letting
      // them in would mix statistics with measurements.
      if (run.run_type != Run::RT_Iteration || run.iterations == 0) continue;
      std::string name = run.benchmark_name();
      // Names are "<ours|peer>/<case>..."; the rest identifies the case.
      auto slash = name.find('/');
      if (slash == std::string::npos) continue;
      std::string side = name.substr(0, slash);
      std::string key = name.substr(slash + 1);
      // The adjusted time is per iteration in the run's own unit, so 2.5 in milliseconds becomes
      // 2.5 / 1000 = 0.0025 s.
      double seconds = run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
      record(key, side.find("ours") != std::string::npos, seconds);
    }
  }
};

}  // namespace

// The order matters: the host's services are bound first, then the extension is made, then the
// solver from the extension. A failed load or a null result aborts, so users of session() never
// see a null solver.
Session::Session() {
  host.set_poison_fill(false);
  if (!rshost::load_library(RYNSOLVE_SHARED_LIBRARY, &library)) std::abort();
  library.extent(host.services());
  extension = library.make(nullptr, nullptr);
  if (extension == nullptr) std::abort();
  solver = extension->solver_create(extension);
  if (solver == nullptr) std::abort();
}

// Releases in reverse order. These calls go through the shared library, so unloading comes last;
// the host is a member, destroyed only after this body, and so outlives the library.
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

// Off-diagonal entries are at most 1 in size, so a row's sum to at most n - 1, while the diagonal,
// raised by n, is at least n - 1. For n = 3 the diagonal lies in [2, 4) against a sum of at most
// 2.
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
  // References into a std::map stay valid as other sizes are added, so callers may hold on to the
  // result.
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

// n is bound as a function argument, not as a benchmark range, so Google Benchmark does not add it
// to the name. The name must carry the size itself, or several sizes would share one table row.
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

// Two names are equivalent only when they are identical, which the results map needs to keep cases
// apart. That is why equal values with different leading zeros are still ordered: "a07" comes
// before "a007".
bool natural_less(const std::string& a, const std::string& b) {
  size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    if (is_digit(a[i]) && is_digit(b[j])) {
      // Compare the two runs of digits by value: without leading zeros the
      // longer run is the larger number, equal lengths compare as text.
      size_t ei = i, ej = j;
      while (ei < a.size() && is_digit(a[ei])) ++ei;
      while (ej < b.size() && is_digit(b[ej])) ++ej;
      // The last digit is always kept, so "000" reduces to "0" and not to an empty run. No integer
      // is formed, so long runs cannot overflow.
      size_t si = i, sj = j;
      while (si + 1 < ei && a[si] == '0') ++si;
      while (sj + 1 < ej && b[sj] == '0') ++sj;
      if (ei - si != ej - sj) return ei - si < ej - sj;
      const int c = a.compare(si, ei - si, b, sj, ej - sj);
      if (c != 0) return c < 0;
      if (ei - i != ej - j) return ei - i < ej - j;  // fewer leading zeros first
      i = ei;
      j = ej;
    } else {
      if (a[i] != b[j]) return a[i] < b[j];
      ++i;
      ++j;
    }
  }
  // At least one string is used up here: a proper prefix sorts first, and equal strings give
  // false, as a strict ordering must.
  return a.size() - i < b.size() - j;
}

void print_ratios(const char* title) {
  if (results().empty()) return;  // nothing was run (a listing, a filter that matched nothing)
  std::printf("\n%s: ratio ours/peer (below 1.0: ours faster)\n", title);
  std::printf("%-40s %14s %14s %8s\n", "case", "ours [ms]", "peer [ms]", "ratio");
  for (const auto& [name, times] : results()) {
    if (times.first <= 0 || times.second <= 0) continue;
    std::printf("%-40s %14.3f %14.3f %8.3f\n", name.c_str(), times.first * 1e3, times.second * 1e3,
                times.first / times.second);
  }
}

bool print_usage_if_asked(int argc, char** argv, const char* title, const char* peer,
                          const char* extra) {
  bool asked = false;
  for (int k = 1; k < argc; ++k) {
    asked = asked || std::strcmp(argv[k], "--help") == 0 || std::strcmp(argv[k], "-h") == 0;
  }
  if (!asked) return false;
  const char* slash = std::strrchr(argv[0], '/');
  std::printf(
      "Usage: %s [flags]\n"
      "%s\n"
      "Ours against the peer (%s), side by side in one process;\n"
      "after Google Benchmark's report, a table of the ratios ours/peer by case\n"
      "(the fastest repetition of each side).\n",
      slash != nullptr ? slash + 1 : argv[0], title, peer);
  if (extra != nullptr) std::printf("%s", extra);
  std::printf("Google Benchmark's flags:\n");
  benchmark::PrintDefaultHelp();
  return true;
}

int list_tests_flag(const char* arg) {
  if (std::strcmp(arg, "--benchmark_list_tests") == 0) return 1;
  if (std::strcmp(arg, "--benchmark_list_tests=true") == 0) return 1;
  if (std::strcmp(arg, "--benchmark_list_tests=false") == 0) return 0;
  return -1;
}

void print_kernel_sets() {
  std::printf("kernels: ours on %s%s; peer on OpenBLAS core '%s'\n",
              RYNSOLVE_PRIVATE_BLAS ? "BLIS set " : "", rs::blas_kernel_set_name(),
              openblas_get_corename != nullptr ? openblas_get_corename() : "(not OpenBLAS)");
}

int run_main(int argc, char** argv, const char* title, const char* extra, const char* peer) {
  // Comes before Initialize, which would otherwise answer --help itself, without the title and the
  // extra lines.
  if (print_usage_if_asked(argc, argv, title, peer, extra)) return 0;
  benchmark::Initialize(&argc, argv);
  // Whatever Google Benchmark did not take is refused, not ignored.
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 2;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  std::printf("\n");
  print_kernel_sets();
  print_ratios(title);
  return 0;
}

}  // namespace rsbench
