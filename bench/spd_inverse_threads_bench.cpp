// Threaded SPD inverse: spd_inverse (factorisation, triangular inverse and
// triangle product, k = N) on T host threads of the reference host
// ("host.cpucorecount" 16, option 0 set to T, both schedules, the sweep's
// own block size by thread count) against the threaded OpenBLAS's own
// dpotrf + dpotri on T threads, lower triangle, same matrices.  The harness
// (threads_bench.h) runs each side in a child process.
//
// Usage: spd_inverse_threads_bench [--benchmark_list_tests] [sizes...]
// (default 2000 4000 8000); --help prints it.
#include <cstddef>

#include "cholesky/chol_block_size.h"
#include "cholesky/spd_inverse.h"
#include "threads_bench.h"

extern "C" {
void dpotrf_(const char* uplo, const int* n, double* a, const int* lda, int* info, std::size_t);
void dpotri_(const char* uplo, const int* n, double* a, const int* lda, int* info, std::size_t);
}

namespace {

int32_t ours(int32_t n, double* a, rs::SolverContext* ctx, int32_t* block) {
  *block = rs::chol_table_block_size(n, 0, ctx);
  return rs::spd_inverse(n, n, n, a, nullptr, nullptr, ctx);
}

int peer(int n, double* a) {
  int info = 0;
  const char uplo = 'L';
  dpotrf_(&uplo, &n, a, &n, &info, 1);
  if (info == 0) dpotri_(&uplo, &n, a, &n, &info, 1);
  return info;
}

}  // namespace

int main(int argc, char** argv) {
  const rsbench::ThreadsBench bench{"RS_SPD_INVERSE_THREADS_ROLE",
                                    "spd inverse threads bench",
                                    "SPD inverse (lower, k = N)",
                                    "spd_inverse",
                                    "OpenBLAS dpotrf + dpotri",
                                    1.0,
                                    ours,
                                    peer};
  return rsbench::threads_bench_main(argc, argv, bench);
}
