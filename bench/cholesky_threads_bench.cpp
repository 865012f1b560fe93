// Threaded Cholesky factorisation: chol_factor_threaded on T host threads
// of the reference host ("host.cpucorecount" 16, option 0 set to T, both
// schedules, the block size of the context's rule) against the threaded
// OpenBLAS's own dpotrf on T threads, lower triangle, same matrices.  The
// harness (threads_bench.h) runs each side in a child process.
//
// Usage: cholesky_threads_bench [--benchmark_list_tests] [sizes...]
// (default 2000 4000 8000); --help prints it.
#include <cstddef>

#include "cholesky/chol_block_size.h"
#include "cholesky/chol_threaded.h"
#include "threads_bench.h"

extern "C" void dpotrf_(const char* uplo, const int* n, double* a, const int* lda, int* info,
                        std::size_t);

namespace {

int32_t ours(int32_t n, double* a, rs::SolverContext* ctx, int32_t* block) {
  *block = rs::chol_block_size(n, 0, ctx);
  return rs::chol_factor_threaded(n, 0, *block, n, a, nullptr, ctx);
}

int peer(int n, double* a) {
  int info = 0;
  const char uplo = 'L';
  dpotrf_(&uplo, &n, a, &n, &info, 1);
  return info;
}

}  // namespace

int main(int argc, char** argv) {
  const rsbench::ThreadsBench bench{"RS_CHOL_THREADS_ROLE",
                                    "cholesky threads bench",
                                    "Cholesky factorisation (lower)",
                                    "chol_factor_threaded",
                                    "OpenBLAS dpotrf",
                                    1.0 / 3.0,
                                    ours,
                                    peer};
  return rsbench::threads_bench_main(argc, argv, bench);
}
