// SPD inverse: op_spd_inverse through the solver's slot (mirroring
// included) against LAPACK dpotrf + dpotri ('L' on the same column-major
// array) followed by the same mirroring of the lower triangle.
#include <benchmark/benchmark.h>

#include <cstddef>
#include <string>
#include <vector>

#include "bench_support.h"

extern "C" {
void dpotrf_(const char* uplo, const int* n, double* a, const int* lda, int* info, std::size_t);
void dpotri_(const char* uplo, const int* n, double* a, const int* lda, int* info, std::size_t);
}

namespace {

void ours(benchmark::State& state, int n) {
  SolverObject* solver = rsbench::session().solver;
  rsbench::time_on_fresh_copy(
      state, rsbench::spd_matrix(n),
      [&](std::vector<double>& a) { return solver->op_spd_inverse(solver, a.data(), n); },
      "op_spd_inverse failed");
}

void peer(benchmark::State& state, int n) {
  rsbench::time_on_fresh_copy(
      state, rsbench::spd_matrix(n),
      [&](std::vector<double>& a) {
        int info = 0;
        const char uplo = 'L';
        dpotrf_(&uplo, &n, a.data(), &n, &info, 1);
        // dpotri takes the Cholesky factor as its input, so it runs only if dpotrf succeeded;
        // otherwise info keeps the first failure.
        if (info == 0) dpotri_(&uplo, &n, a.data(), &n, &info, 1);
        // dpotri fills the lower triangle only. Each entry below the diagonal is copied to its
        // mirror position: for n = 3, j = 0, i = 2, a[6] takes a[2]. This runs inside the timed
        // call, matching the mirroring in the operation.
        for (int j = 0; j < n; ++j) {
          for (int i = j + 1; i < n; ++i) {
            a[static_cast<size_t>(j) + static_cast<size_t>(i) * n] =
                a[static_cast<size_t>(i) + static_cast<size_t>(j) * n];
          }
        }
        return info;
      },
      "dpotrf/dpotri failed");
}

}  // namespace

int main(int argc, char** argv) {
  for (int n : {200, 500, 1000, 2000, 4000}) {
    // The size goes into the name as well as the argument, giving each order its own row in the
    // ratio table.
    rsbench::register_pair("spd_inverse/" + std::to_string(n), ours, peer, n);
  }
  return rsbench::run_main(argc, argv, "SPD inverse");
}
