// Harness of the threaded benchmarks.
#include "threads_bench.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "bench_support.h"
#include "reference_host.h"
#include "runtime/host_services.h"
#include "rynsolve.h"

extern "C" {
// Sets how many threads the loaded OpenBLAS uses for each later call. Our side fixes it at one and
// the peer changes it for each T.
void openblas_set_num_threads(int threads);
int openblas_get_parallel(void);
}

namespace rsbench {

namespace {

// Serves both as the LD_LIBRARY_PATH of the children and as the directory the parent searches for
// libopenblas.so.0, so the check and the load refer to the same place.
constexpr const char* kThreadedBlasDir = "/usr/lib/x86_64-linux-gnu/openblas-pthread";
// With its private BLIS the library is safe to call from many threads on
// any BLAS in the process; on an external BLAS our side runs on the
// threaded OpenBLAS set to one thread per call.
#if RYNSOLVE_PRIVATE_BLAS
constexpr bool kPrivateBlas = true;
#else
constexpr bool kPrivateBlas = false;
#endif
// 1 has to stay first: run_ours saves the T = 1 result as the reference for the larger counts, and
// stops at the first count above 1 when threads are not allowed.
const int kThreadCounts[] = {1, 2, 4, 8};

// The steady clock is monotonic, so a change of the system time during a run cannot distort the
// measurement.
double seconds_since(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// The usage text and the table heading spell out these counts and the 8000 limit, so a change here
// has to be made there too.
int repetitions(int n) { return n >= 8000 ? 2 : 3; }

// Largest |x - y| / max|y| over the lower triangles.
double lower_difference(const std::vector<double>& x, const std::vector<double>& y, int n) {
  // For example, a largest difference of 2e-12 against a largest |y| of 4 gives 5e-13. The two
  // maxima may come from different elements.
  double d = 0.0, m = 0.0;
  for (int j = 0; j < n; ++j)
    for (int i = j; i < n; ++i) {
      // Column-major index of row i, column j. Starting i at j keeps the strict upper triangle out
      // of the comparison.
      const size_t k = static_cast<size_t>(i) + static_cast<size_t>(j) * n;
      d = std::max(d, std::fabs(x[k] - y[k]));
      m = std::max(m, std::fabs(y[k]));
    }
  // An all-zero y has no scale to divide by, so the absolute difference is returned instead.
  return m > 0.0 ? d / m : d;
}

// ---- children -------------------------------------------------------------------

// Our side: prints "RESULT ours <n> <T> <schedule> <seconds> <block> <diff>"
// with the best time of the repetitions and the difference from T = 1.
int run_ours(const ThreadsBench& bench, const std::vector<int>& sizes, bool threads_allowed) {
  // Keeps BLAS calls single-threaded, so that T alone sets the parallelism being measured.
  if (!kPrivateBlas) openblas_set_num_threads(1);
  rshost::ReferenceHost host;
  // The host services are installed before the pool and contexts are made. The teardown below runs
  // in reverse: pool first, then the services, while host is still alive on the stack.
  zoextent(host.services());
  host.set_poison_fill(false);
  host.set_setting(u"host.cpucorecount", 16);
  HostPool* pool = rs::make_pool(nullptr, bench.pool_name);
  for (int n : sizes) {
    const std::vector<double> a = rsbench::make_spd_matrix(n);
    std::vector<double> work(a.size()), single;
    for (int t : kThreadCounts) {
      if (t > 1 && !threads_allowed) break;
      for (int schedule : {rs::kScheduleStatic, rs::kScheduleDynamic}) {
        if (t == 1 && schedule == rs::kScheduleDynamic) continue;  // one thread: one block size
        int32_t st = 0;
        // Each pair of thread count and schedule gets a context of its own, so no option carries
        // over from the case before.
        rs::SolverContext* ctx = rs::context_create(pool, 0, &st);
        rs::context_set_option(ctx, rs::kOptionStrict, 1);
        rs::context_set_option(ctx, rs::kOptionThreadCount, t);
        rs::context_set_option(ctx, rs::kOptionSchedule, schedule);
        int32_t nb = 0;
        double best = 1e300;
        for (int r = 0; r < repetitions(n); ++r) {
          // The call leaves its result in work, so each repetition needs the input again. The copy
          // is made before the clock starts.
          work = a;
          const auto t0 = std::chrono::steady_clock::now();
          const int32_t status = bench.ours(n, work.data(), ctx, &nb);
          best = std::min(best, seconds_since(t0));
          if (status != 0) {
            std::fprintf(stderr, "%s: status %d\n", bench.ours_label, status);
            return 1;
          }
        }
        rs::context_release(&ctx);
        // Taken after the last repetition at T = 1, before the line is printed, so the T = 1 row
        // compares the result with itself.
        if (t == 1) single = work;
        std::printf("RESULT ours %d %d %d %.6f %d %.3e\n", n, t, schedule, best, nb,
                    lower_difference(work, single, n));
        // Stdout is a pipe when the parent starts this process, hence block-buffered; flushing
        // hands over each case as it finishes.
        std::fflush(stdout);
      }
    }
  }
  rs::pool_destroy(pool);
  zoextent(nullptr);
  return 0;
}

// The peer: prints "RESULT peer <n> <T> 0 <seconds>".
int run_peer(const ThreadsBench& bench, const std::vector<int>& sizes) {
  // A serial build would ignore the thread counts below and yield T > 1 rows that measure one
  // thread.
  if (openblas_get_parallel() == 0) {
    std::fprintf(stderr, "peer: the loaded OpenBLAS is not the threaded build\n");
    return 1;
  }
  for (int n : sizes) {
    const std::vector<double> a = rsbench::make_spd_matrix(n);
    std::vector<double> work(a.size());
    for (int t : kThreadCounts) {
      openblas_set_num_threads(t);
      double best = 1e300;
      for (int r = 0; r < repetitions(n); ++r) {
        work = a;
        const auto t0 = std::chrono::steady_clock::now();
        const int info = bench.peer(n, work.data());
        best = std::min(best, seconds_since(t0));
        if (info != 0) {
          std::fprintf(stderr, "%s: info %d\n", bench.peer_label, info);
          return 1;
        }
      }
      std::printf("RESULT peer %d %d 0 %.6f\n", n, t, best);
      std::fflush(stdout);
    }
  }
  return 0;
}

// ---- parent -----------------------------------------------------------------------

struct Result {
  // Peer lines carry no block or difference, so those two fields stay zero for them.
  double seconds = 0.0;
  int block = 0;
  double diff = 0.0;
};
using Key = std::tuple<std::string, int, int, int>;  // side, n, T, schedule

// Runs this program again as role, reading its RESULT lines into results.
bool run_child(const ThreadsBench& bench, const char* role, bool threaded_blas,
               const std::vector<int>& sizes, std::map<Key, Result>* results) {
  char self[4096];
  // readlink does not terminate the string, so one byte is held back for the zero written below.
  const ssize_t len = readlink("/proc/self/exe", self, sizeof(self) - 1);
  if (len <= 0) return false;
  self[len] = 0;
  std::string command;
  if (threaded_blas) {
    // As a prefix of the shell command, the assignment affects the child only; the loader reads it
    // at program start, which is why each side needs its own process.
    command += "LD_LIBRARY_PATH=" + std::string(kThreadedBlasDir) + " ";
  }
  // The role variable sends the child into run_ours or run_peer. The quotes keep a path with
  // spaces in one piece.
  command += std::string(bench.role_variable) + "=" + role + " '" + self + "'";
  for (int n : sizes) command += " " + std::to_string(n);
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return false;
  char line[512];
  while (std::fgets(line, sizeof(line), pipe) != nullptr) {
    char side[16];
    int n = 0, t = 0, schedule = 0, block = 0;
    double seconds = 0.0, diff = 0.0;
    // The width 15 leaves room for the terminator in side[16].
    const int got = std::sscanf(line, "RESULT %15s %d %d %d %lf %d %lf", side, &n, &t, &schedule,
                                &seconds, &block, &diff);
    // Ours lines convert seven fields and peer lines five: "RESULT peer 2000 4 0 1.250000" is
    // stored under {peer, 2000, 4, 0}. Other output converts fewer and is skipped.
    if (got >= 5) (*results)[Key{side, n, t, schedule}] = Result{seconds, block, diff};
  }
  // A child that exits with a nonzero status makes this false, though lines read before that
  // remain in results.
  return pclose(pipe) == 0;
}

void print_usage(const char* program, const ThreadsBench& bench) {
  std::printf(
      "Usage: %s [--benchmark_list_tests[=true]] [sizes...]\n"
      "%s\n"
      "Ours (%s) on T = 1, 2, 4, 8 host threads of the reference host, static and\n"
      "dynamic schedule, against the peer (%s of the threaded OpenBLAS) on T\n"
      "threads, each side in a child process, best of 3 runs (2 at n >= 8000).\n"
      "sizes                   matrix orders (default 2000 4000 8000)\n"
      "--benchmark_list_tests  list the cases and run nothing\n"
      "The program times its runs itself: Google Benchmark's other flags do not apply\n"
      "and are refused.\n",
      program, bench.title, bench.ours_label, bench.peer_label);
}

// The cases a run would time, one per line.
void list_cases(const std::vector<int>& sizes) {
  for (int n : sizes) {
    for (int t : kThreadCounts) {
      for (int schedule : {rs::kScheduleStatic, rs::kScheduleDynamic}) {
        // The same skip as in run_ours, so the list matches the cases timed.
        if (t == 1 && schedule == rs::kScheduleDynamic) continue;
        std::printf("ours/%d/T%d%s\n", n, t,
                    t == 1 ? "" : (schedule == rs::kScheduleStatic ? "/static" : "/dynamic"));
      }
      std::printf("peer/%d/T%d\n", n, t);
    }
  }
}

}  // namespace

int threads_bench_main(int argc, char** argv, const ThreadsBench& bench) {
  const char* slash = std::strrchr(argv[0], '/');
  const char* program = slash != nullptr ? slash + 1 : argv[0];
  std::vector<int> sizes;
  bool list = false;
  for (int k = 1; k < argc; ++k) {
    const char* arg = argv[k];
    if (std::strcmp(arg, "--help") == 0 || std::strcmp(arg, "-h") == 0) {
      print_usage(program, bench);
      return 0;
    }
    // A negative value means the argument is not the list flag and is then tried as a matrix
    // order.
    const int flag = list_tests_flag(arg);
    if (flag >= 0) {
      list = flag == 1;
      continue;
    }
    char* end = nullptr;
    const long n = std::strtol(arg, &end, 10);
    // Rejects unknown flags, text without digits, trailing characters as in "200x", and orders out
    // of range. The square of 46340, 2147395600, still fits a 32-bit int.
    if (arg[0] == '-' || end == arg || *end != '\0' || n <= 0 || n > 46340) {
      std::fprintf(stderr,
                   "%s: %s is neither a matrix order (1 to 46340) nor a flag this program takes "
                   "(see %s --help)\n",
                   program, arg, program);
      return 2;
    }
    sizes.push_back(static_cast<int>(n));
  }
  if (sizes.empty()) sizes = {2000, 4000, 8000};
  if (list) {
    list_cases(sizes);
    return 0;
  }

  // Checked after the sizes are parsed, because a child receives them as arguments. A child
  // returns here and so never starts children itself.
  const char* role = std::getenv(bench.role_variable);
  if (role != nullptr && std::strcmp(role, "ours") == 0) {
    return run_ours(bench, sizes, kPrivateBlas || openblas_get_parallel() != 0);
  }
  if (role != nullptr && std::strcmp(role, "peer") == 0) return run_peer(bench, sizes);

  struct stat info;
  const std::string threaded_lib = std::string(kThreadedBlasDir) + "/libopenblas.so.0";
  const bool threaded_blas = stat(threaded_lib.c_str(), &info) == 0;
  std::map<Key, Result> results;
  // Our child needs the threaded library only when the build relies on an external BLAS.
  if (!run_child(bench, "ours", threaded_blas && !kPrivateBlas, sizes, &results)) {
    std::fprintf(stderr, "our side failed\n");
    return 1;
  }
  if (threaded_blas && !run_child(bench, "peer", true, sizes, &results)) {
    std::fprintf(stderr, "the peer failed\n");
    return 1;
  }
  if (!threaded_blas) {
    std::printf("threaded OpenBLAS (%s) not found: peer skipped%s\n", kThreadedBlasDir,
                kPrivateBlas ? "" : ", our side at T = 1 only");
  }

  std::printf("\n%s, best of 3 (2 at n >= 8000); GF/s at %g n^3 flops\n", bench.title,
              bench.flops_per_cube);
  std::printf("ours: %s, BLAS = %s\n", bench.ours_label,
              kPrivateBlas ? "the library's private serial BLIS"
                           : "threaded OpenBLAS at 1 thread per call");
  std::printf("peer: %s, threaded build at T threads\n", bench.peer_label);
  print_kernel_sets();
  std::printf("\n");
  std::printf("%6s %3s %-8s %5s %9s %7s %7s %6s %9s %8s | %9s %7s %7s | %6s\n", "n", "T",
              "schedule", "nb", "time[s]", "GF/s", "speedup", "effic", "vs T=1", "", "peer[s]",
              "GF/s", "speedup", "ratio");
  for (int n : sizes) {
    const double flops = std::pow(static_cast<double>(n), 3) * bench.flops_per_cube;
    // T = 1 is timed under the static schedule only, so this one entry is the speedup base for
    // both schedules.
    const auto one = results.find(Key{"ours", n, 1, rs::kScheduleStatic});
    const auto peer_one = results.find(Key{"peer", n, 1, 0});
    for (int t : kThreadCounts) {
      const auto peer = results.find(Key{"peer", n, t, 0});
      for (int schedule : {rs::kScheduleStatic, rs::kScheduleDynamic}) {
        if (t == 1 && schedule == rs::kScheduleDynamic) continue;
        const auto ours = results.find(Key{"ours", n, t, schedule});
        // T > 1 has no entries when our side was limited to one thread; those rows are left out.
        if (ours == results.end()) continue;
        const Result& o = ours->second;
        // With 8 s at T = 1 and 2.5 s at T = 4, the speedup is 3.2 and the efficiency 0.80.
        const double speedup = one != results.end() ? one->second.seconds / o.seconds : 0.0;
        std::printf("%6d %3d %-8s %5d %9.3f %7.1f %7.2f %6.2f %9.1e %8s", n, t,
                    t == 1 ? "-" : (schedule == rs::kScheduleStatic ? "static" : "dynamic"),
                    o.block, o.seconds, flops / o.seconds * 1e-9, speedup, speedup / t, o.diff, "");
        if (peer != results.end()) {
          const double p = peer->second.seconds;
          const double ps = peer_one != results.end() ? peer_one->second.seconds / p : 0.0;
          // The last column is our time over the peer's at the same T, so a value below 1 means
          // our side was faster.
          std::printf(" | %9.3f %7.1f %7.2f | %6.2f\n", p, flops / p * 1e-9, ps, o.seconds / p);
        } else {
          std::printf(" | %9s %7s %7s | %6s\n", "-", "-", "-", "-");
        }
      }
    }
  }
  return 0;
}

}  // namespace rsbench
