// Harness of the threaded benchmarks: our threaded routine on T host
// threads of the reference host against the threaded OpenBLAS's own routine
// on T threads, each side in a child process of the benchmark program.
//
// The threaded OpenBLAS cannot share a process with the serial one, so:
//   - the peer child loads the threaded build (its library directory put
//     first on the library path) and runs the peer with
//     openblas_set_num_threads(T);
//   - our child runs on the library's private serial BLIS, which is safe
//     to call from T threads at once (built on an external BLAS instead,
//     it loads the threaded OpenBLAS set to one thread per call, since the
//     serial build, without its locking option, does not survive
//     concurrent calls).
// Without the threaded build the peer is skipped (and, on an external
// BLAS, our side runs T = 1 only).  The parent prints time, GF/s, speed-up over T = 1, parallel
// efficiency, the difference from our T = 1 result and the ratio
// ours/peer.
#pragma once

#include <cstdint>

#include "runtime/context.h"

namespace rsbench {

struct ThreadsBench {
  const char* role_variable;  // environment variable that selects a child's role
  const char* pool_name;      // name of our side's pool
  const char* title;          // e.g. "Cholesky factorisation (lower)"
  const char* ours_label;     // our routine, for the report
  const char* peer_label;     // the peer's routines, for the report
  double flops_per_cube;      // flop count / n^3
  // Our routine on the column-major n by n matrix a with the context; writes
  // the block size it used and returns its status.
  int32_t (*ours)(int32_t n, double* a, rs::SolverContext* ctx, int32_t* block);
  // The peer on a, lower triangle; returns LAPACK's info.
  int (*peer)(int n, double* a);
};

// Usage: <program> [--benchmark_list_tests[=true]] [sizes...] (default
// 2000 4000 8000); --help or -h prints it.  The program times its runs
// itself: of Google Benchmark's flags it takes only --benchmark_list_tests
// (the cases are listed and nothing is run) and refuses the others.
int threads_bench_main(int argc, char** argv, const ThreadsBench& bench);

}  // namespace rsbench
