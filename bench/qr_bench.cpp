// QR: op_qr through the solver's slot (conversions included) against
// LAPACK dgeqrf + dorgqr with the same conversions and the same host-pool
// allocations around them; and qr_factor alone against dgeqrf on the same
// column-major array.
#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "api/op_frame.h"
#include "bench_support.h"
#include "kernels/dense_helpers.h"
#include "kernels/qr_factor.h"

extern "C" {
void dgeqrf_(const int* m, const int* n, double* a, const int* lda, double* tau, double* work,
             const int* lwork, int* info);
void dorgqr_(const int* m, const int* n, const int* k, double* a, const int* lda, const double* tau,
             double* work, const int* lwork, int* info);
}

namespace {

// Q is the full m by m matrix even for tall shapes, and R is n by n. Both arrays are allocated
// once, outside the timing.
void ours_op(benchmark::State& state, int m, int n) {
  const std::vector<double>& a = rsbench::uniform_matrix(m, n);
  std::vector<double> q(static_cast<size_t>(m) * m), r(static_cast<size_t>(n) * n);
  SolverObject* solver = rsbench::session().solver;
  for (auto _ : state) {
    QrRequest req{m, n, q.data(), r.data()};
    if (solver->op_qr(solver, a.data(), &req) != 0) state.SkipWithError("op_qr failed");
    benchmark::DoNotOptimize(q.data());
    benchmark::DoNotOptimize(r.data());
  }
}

// The operation's steps with the LAPACK routines in place of ours.
void peer_op(benchmark::State& state, int m, int n) {
  const std::vector<double>& a = rsbench::uniform_matrix(m, n);
  std::vector<double> q(static_cast<size_t>(m) * m), r(static_cast<size_t>(n) * n);
  HostPool* pool = rsbench::session().solver->pool;
  int info = 0, query = -1;
  double size_f = 0, size_g = 0;
  // With lwork = -1 both routines only report their best workspace size through the work argument
  // and touch no matrix, so null arrays will do.
  dgeqrf_(&m, &n, nullptr, &m, nullptr, &size_f, &query, &info);
  // Here dorgqr makes m columns from n reflectors, which requires m >= n.
  const int kq = n, nq = m;
  dorgqr_(&m, &nq, &kq, nullptr, &m, nullptr, &size_g, &query, &info);
  // One workspace serves both calls, hence the larger size; the extra element covers a fraction
  // lost in the conversion to int.
  const int lwork = static_cast<int>(size_f > size_g ? size_f : size_g) + 1;
  for (auto _ : state) {
    // Sizes are in bytes, and starting from int64_t keeps the product in 64 bits. qw is allocated
    // for square shapes too, although they do not use it.
    auto* w = static_cast<double*>(pool->allocate(pool, int64_t{8} * m * n, 0));
    auto* qw = static_cast<double*>(pool->allocate(pool, int64_t{8} * m * m, 0));
    auto* tau = static_cast<double*>(pool->allocate(pool, int64_t{8} * n, 0));
    auto* work = static_cast<double*>(pool->allocate(pool, int64_t{8} * lwork, 0));
    // Read as column-major, the row-major input is an n by m matrix, so transposing it yields the
    // column-major m by n one. For 2000 by 500, row 1, column 2 moves from index 502 to index
    // 4001.
    rs::matrix_copy_transposed(n, m, a.data(), n, w, m);
    dgeqrf_(&m, &n, w, &m, tau, work, &lwork, &info);
    // R must be taken out before dorgqr, which overwrites w with Q when m == n. The copy also
    // brings along the reflectors stored below the diagonal, which the next call clears.
    rs::matrix_copy_transposed(n, n, w, m, r.data(), n);
    rs::zero_lower_rowmajor(r.data(), n);
    double* qc = w;
    if (m == n) {
      dorgqr_(&m, &n, &n, w, &m, tau, work, &lwork, &info);
    } else {
      // w has room for n columns only, so the reflectors move to the m by m array, where dorgqr
      // generates the other m - n columns too: 1500 of them for 2000 by 500.
      rs::matrix_copy(m, n, w, m, qw, m);
      dorgqr_(&m, &m, &n, qw, &m, tau, work, &lwork, &info);
      qc = qw;
    }
    rs::matrix_copy_transposed(m, m, qc, m, q.data(), m);
    pool->free(pool, w);
    pool->free(pool, qw);
    pool->free(pool, tau);
    pool->free(pool, work);
    benchmark::DoNotOptimize(q.data());
    benchmark::DoNotOptimize(r.data());
  }
}

// Column-major copy of the case's matrix.
std::vector<double> col_major(int m, int n) {
  const std::vector<double>& a = rsbench::uniform_matrix(m, n);
  std::vector<double> c(a.size());
  rs::matrix_copy_transposed(n, m, a.data(), n, c.data(), m);
  return c;
}

void ours_factor(benchmark::State& state, int m, int n) {
  const std::vector<double> a = col_major(m, n);
  std::vector<double> w(a.size()), tau(n), work(96 * static_cast<size_t>(n));
  for (auto _ : state) {
    // The factorisation overwrites its input, so each iteration needs the matrix restored, here
    // with the clock stopped. The sizes match, so the assignment reuses w's storage.
    state.PauseTiming();
    w = a;
    state.ResumeTiming();
    rs::qr_factor(m, n, w.data(), m, tau.data(), work.data());
    benchmark::DoNotOptimize(w.data());
  }
}

void peer_factor(benchmark::State& state, int m, int n) {
  const std::vector<double> a = col_major(m, n);
  std::vector<double> w(a.size()), tau(n);
  int info = 0, query = -1;
  double size = 0;
  // Unlike the four pool allocations in peer_op, the workspace here is sized and allocated before
  // the loop and is not timed.
  dgeqrf_(&m, &n, nullptr, &m, nullptr, &size, &query, &info);
  int lwork = static_cast<int>(size) + 1;
  std::vector<double> work(static_cast<size_t>(lwork));
  for (auto _ : state) {
    state.PauseTiming();
    w = a;
    state.ResumeTiming();
    dgeqrf_(&m, &n, w.data(), &m, tau.data(), work.data(), &lwork, &info);
    benchmark::DoNotOptimize(w.data());
  }
}

// Gives "500" for a square shape and "2000x500" for a tall one, so 2000 by 2000 and 2000 by 500
// get separate rows in the ratio table.
std::string shape_name(int m, int n) {
  return m == n ? std::to_string(n) : std::to_string(m) + "x" + std::to_string(n);
}

}  // namespace

int main(int argc, char** argv) {
  // Each shape has m >= n, as peer_op's dorgqr calls and the tau arrays of length n require.
  const std::pair<int, int> shapes[] = {{200, 200},   {500, 500},   {1000, 1000},
                                        {2000, 2000}, {4000, 4000}, {2000, 500}};
  for (auto [m, n] : shapes) {
    const std::string op = "op_qr/" + shape_name(m, n);
    benchmark::RegisterBenchmark(("ours/" + op).c_str(), ours_op, m, n)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark(("peer/" + op).c_str(), peer_op, m, n)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
  }
  for (auto [m, n] : shapes) {
    const std::string f = "qr_factor/" + shape_name(m, n);
    benchmark::RegisterBenchmark(("ours/" + f).c_str(), ours_factor, m, n)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark(("peer/" + f).c_str(), peer_factor, m, n)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
  }
  return rsbench::run_main(argc, argv, "QR");
}
