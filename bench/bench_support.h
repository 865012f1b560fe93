// Shared pieces of the benchmarks: a bound reference host with a solver, and
// the side-by-side ratio report printed after the Google Benchmark run.
#pragma once

#include <benchmark/benchmark.h>

#include <string>

#include "reference_host.h"
#include "rynsolve.h"

namespace rsbench {

// A reference host bound to the library, with one extension and solver.
struct Session {
  Session();
  ~Session();
  rshost::ReferenceHost host;
  ExtensionObject* extension = nullptr;
  SolverObject* solver = nullptr;
};
Session& session();

// Records the mean real time (seconds per iteration) of a case for one side.
void record(const std::string& case_name, bool ours, double seconds);
// Prints "case  ours  peer  ratio" for every case with both sides.
void print_ratios(const char* title);

// Runs Google Benchmark on the registered cases, then prints the ratios.
int run_main(int argc, char** argv, const char* title);

}  // namespace rsbench
