// Shared pieces of the benchmarks: a bound reference host with a solver, and
// the side-by-side ratio report printed after the Google Benchmark run.
#pragma once

#include <benchmark/benchmark.h>

#include <functional>
#include <string>
#include <vector>

#include "library_loader.h"
#include "reference_host.h"
#include "rynsolve.h"

namespace rsbench {

// A reference host bound to the shared library, loaded with dlopen as a
// host loads it, with one extension and solver.  The peer's LAPACK (serial
// OpenBLAS) is linked into the benchmark program; the library keeps its own
// BLAS.
struct Session {
  Session();
  ~Session();
  rshost::ReferenceHost host;
  rshost::LoadedLibrary library;
  ExtensionObject* extension = nullptr;
  SolverObject* solver = nullptr;
};
Session& session();

// Symmetric positive definite n by n (the same array read row- or
// column-major), diagonally dominant; the same matrix for the same n.
std::vector<double> make_spd_matrix(int n);
// The cached make_spd_matrix(n), for benchmarks that time many runs.
const std::vector<double>& spd_matrix(int n);

// Row-major m by n matrix with entries in [-1, 1), cached: the same matrix
// for the same m and n.
const std::vector<double>& uniform_matrix(int m, int n);

// Times call(work) on a fresh copy of a in every iteration, the copy itself
// outside the timing; a non-zero result ends the case with message.
void time_on_fresh_copy(benchmark::State& state, const std::vector<double>& a,
                        const std::function<int(std::vector<double>&)>& call, const char* message);

// Registers the pair "ours/<name>" and "peer/<name>" in milliseconds of real
// time, so that the ratio table can match them.
void register_pair(const std::string& name, void (*ours)(benchmark::State&, int),
                   void (*peer)(benchmark::State&, int), int n);

// Records the mean real time (seconds per iteration) of a case for one side;
// of several repetitions the fastest is kept.
void record(const std::string& case_name, bool ours, double seconds);
// Orders case names with their runs of digits compared as numbers, so that
// "chol/200" comes before "chol/1000".
bool natural_less(const std::string& a, const std::string& b);

// Prints "case  ours  peer  ratio" for every case with both sides, in the
// order of natural_less.
void print_ratios(const char* title);

// The peer of most programs.
inline constexpr char kLapackPeer[] = "LAPACK on Debian's serial OpenBLAS";

// True when the arguments ask for the usage (--help or -h), which has then
// been printed: the program's name, what it compares (title, against peer),
// the lines of extra (may be null) for flags of its own, then Google
// Benchmark's flags.
bool print_usage_if_asked(int argc, char** argv, const char* title, const char* peer,
                          const char* extra);

// For the programs that time their own runs, which take Google Benchmark's
// --benchmark_list_tests and none of its other flags: 1 for
// --benchmark_list_tests or --benchmark_list_tests=true, 0 for
// --benchmark_list_tests=false, -1 for any other argument.
int list_tests_flag(const char* arg);

// Prints the kernels each side runs on: BLIS's set in the library (as the
// library chose it, or as BLIS_ARCH_TYPE forced it in the benchmarks'
// variant) and the peer's OpenBLAS core.
void print_kernel_sets();

// Runs Google Benchmark on the registered cases, then prints the kernel sets and the ratios;
// --help or -h prints the usage instead (print_usage_if_asked).
int run_main(int argc, char** argv, const char* title, const char* extra = nullptr,
             const char* peer = kLapackPeer);

}  // namespace rsbench
