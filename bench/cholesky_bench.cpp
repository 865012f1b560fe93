// Cholesky root: op_cholesky through the solver's slot (conversions
// included) against LAPACK dpotrf ('L' on the same column-major array).
#include <benchmark/benchmark.h>

#include <cstddef>
#include <string>
#include <vector>

#include "bench_support.h"

// The trailing size_t is the hidden length of the character argument in the Fortran calling
// convention, 1 for uplo.
extern "C" void dpotrf_(const char* uplo, const int* n, double* a, const int* lda, int* info,
                        std::size_t);

namespace {

void ours(benchmark::State& state, int n) {
  SolverObject* solver = rsbench::session().solver;
  rsbench::time_on_fresh_copy(
      state, rsbench::spd_matrix(n),
      [&](std::vector<double>& a) { return solver->op_cholesky(solver, a.data(), n); },
      "op_cholesky failed");
}

void peer(benchmark::State& state, int n) {
  rsbench::time_on_fresh_copy(
      state, rsbench::spd_matrix(n),
      [&](std::vector<double>& a) {
        int info = 0;
        const char uplo = 'L';
        // The factor overwrites the lower triangle, so every iteration needs the fresh copy. n
        // serves as both order and leading dimension, and a positive info means a leading minor
        // was not positive definite.
        dpotrf_(&uplo, &n, a.data(), &n, &info, 1);
        return info;
      },
      "dpotrf failed");
}

}  // namespace

int main(int argc, char** argv) {
  for (int n : {200, 500, 1000, 2000, 4000}) {
    rsbench::register_pair("chol/" + std::to_string(n), ours, peer, n);
  }
  return rsbench::run_main(argc, argv, "Cholesky root");
}
