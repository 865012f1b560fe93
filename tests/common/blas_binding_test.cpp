// Where the library's BLAS calls land.  This program defines the BLAS entry
// points the library uses most as counters that forward to the next
// definition in the process (the LAPACK oracle's OpenBLAS), and exports them
// dynamically, as a host that carries its own BLAS does.  With the private
// BLIS no call of the library reaches them, neither from the static build
// linked here nor from the shared library loaded as a host loads it; with an
// external BLAS every call does.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "common/blas.h"
#include "library_loader.h"
#include "reference_host.h"
#include "rynsolve.h"
#include "support/test_host.h"

namespace {

std::atomic<int64_t> g_calls{0};

template <typename F>
F next_definition(const char* name) {
  void* f = dlsym(RTLD_NEXT, name);
  if (f == nullptr) std::abort();
  return reinterpret_cast<F>(f);
}

}  // namespace

extern "C" {

void dgemm_(const char* ta, const char* tb, const int* m, const int* n, const int* k,
            const double* alpha, const double* a, const int* lda, const double* b, const int* ldb,
            const double* beta, double* c, const int* ldc, std::size_t la, std::size_t lb) {
  static const auto next = next_definition<decltype(&dgemm_)>("dgemm_");
  g_calls.fetch_add(1);
  next(ta, tb, m, n, k, alpha, a, lda, b, ldb, beta, c, ldc, la, lb);
}

void dsyrk_(const char* uplo, const char* trans, const int* n, const int* k, const double* alpha,
            const double* a, const int* lda, const double* beta, double* c, const int* ldc,
            std::size_t lu, std::size_t lt) {
  static const auto next = next_definition<decltype(&dsyrk_)>("dsyrk_");
  g_calls.fetch_add(1);
  next(uplo, trans, n, k, alpha, a, lda, beta, c, ldc, lu, lt);
}

void dtrsm_(const char* side, const char* uplo, const char* ta, const char* diag, const int* m,
            const int* n, const double* alpha, const double* a, const int* lda, double* b,
            const int* ldb, std::size_t l1, std::size_t l2, std::size_t l3, std::size_t l4) {
  static const auto next = next_definition<decltype(&dtrsm_)>("dtrsm_");
  g_calls.fetch_add(1);
  next(side, uplo, ta, diag, m, n, alpha, a, lda, b, ldb, l1, l2, l3, l4);
}

void dtrmm_(const char* side, const char* uplo, const char* ta, const char* diag, const int* m,
            const int* n, const double* alpha, const double* a, const int* lda, double* b,
            const int* ldb, std::size_t l1, std::size_t l2, std::size_t l3, std::size_t l4) {
  static const auto next = next_definition<decltype(&dtrmm_)>("dtrmm_");
  g_calls.fetch_add(1);
  next(side, uplo, ta, diag, m, n, alpha, a, lda, b, ldb, l1, l2, l3, l4);
}

void dgemv_(const char* trans, const int* m, const int* n, const double* alpha, const double* a,
            const int* lda, const double* x, const int* incx, const double* beta, double* y,
            const int* incy, std::size_t lt) {
  static const auto next = next_definition<decltype(&dgemv_)>("dgemv_");
  g_calls.fetch_add(1);
  next(trans, m, n, alpha, a, lda, x, incx, beta, y, incy, lt);
}

// The LAPACK oracle (Debian's serial OpenBLAS) in this program.
void dpotrf_(const char* uplo, const int* n, double* a, const int* lda, int* info, std::size_t);

}  // extern "C"

namespace {

#if RYNSOLVE_PRIVATE_BLAS
constexpr bool kPrivate = true;
#else
constexpr bool kPrivate = false;
#endif

// Row-major SPD matrix: diagonally dominant, entries from a fixed sequence.
std::vector<double> spd(int32_t n) {
  std::vector<double> a(static_cast<size_t>(n) * n);
  uint64_t s = 0x9E3779B97F4A7C15ull;
  for (int32_t i = 0; i < n; ++i)
    for (int32_t j = 0; j <= i; ++j) {
      s = s * 6364136223846793005ull + 1442695040888963407ull;
      const double x = static_cast<double>(s >> 11) * 0x1p-53 - 0.5;
      a[static_cast<size_t>(i) * n + j] = x;
      a[static_cast<size_t>(j) * n + i] = x;
    }
  for (int32_t i = 0; i < n; ++i) a[static_cast<size_t>(i) * (n + 1)] += n;
  return a;
}

// max |R^T R - A| / max |A| for the upper triangular R (row-major).
double cholesky_residual(const std::vector<double>& a, const std::vector<double>& r, int32_t n) {
  double worst = 0.0, big = 0.0;
  for (int32_t i = 0; i < n; ++i)
    for (int32_t j = 0; j < n; ++j) {
      double s = 0.0;
      for (int32_t k = 0; k <= (i < j ? i : j); ++k)
        s += r[static_cast<size_t>(k) * n + i] * r[static_cast<size_t>(k) * n + j];
      worst = std::fmax(worst, std::fabs(s - a[static_cast<size_t>(i) * n + j]));
      big = std::fmax(big, std::fabs(a[static_cast<size_t>(i) * n + j]));
    }
  return worst / big;
}

// Runs the Cholesky root (n = 300, several blocks) and a QR (240 by 200)
// on the solver; returns the counter's growth over both.
int64_t run_operations(SolverObject* solver) {
  const int32_t n = 300;
  const std::vector<double> a = spd(n);
  std::vector<double> r = a;
  const int64_t before = g_calls.load();
  EXPECT_EQ(solver->op_cholesky(solver, r.data(), n), 0);
  const int32_t m = 240, k = 200;
  std::vector<double> b(static_cast<size_t>(m) * k), q(static_cast<size_t>(m) * m),
      rr(static_cast<size_t>(k) * k);
  for (size_t i = 0; i < b.size(); ++i) b[i] = std::sin(static_cast<double>(i) * 0.37);
  QrRequest req{m, k, q.data(), rr.data()};
  EXPECT_EQ(solver->op_qr(solver, b.data(), &req), 0);
  const int64_t grown = g_calls.load() - before;
  EXPECT_LT(cholesky_residual(a, r, n), 1e-13);
  return grown;
}

TEST(BlasBinding, CountersSeeCallsMadeInThisProgram) {
  const int64_t before = g_calls.load();
  const double x[4] = {1, 2, 3, 4};
  double y[4] = {0, 0, 0, 0};
  rs::blas::dgemm('N', 'N', 2, 2, 2, 1.0, x, 2, x, 2, 0.0, y, 2);
  EXPECT_EQ(g_calls.load() - before, 1);
  EXPECT_EQ(y[0], 7.0);
  EXPECT_EQ(y[3], 22.0);
  // The oracle sits in the same program with its own BLAS.
  double a[4] = {4.0, 2.0, 2.0, 5.0};
  const int n = 2;
  int info = -1;
  dpotrf_("L", &n, a, &n, &info, 1);
  EXPECT_EQ(info, 0);
  EXPECT_EQ(a[0], 2.0);
  EXPECT_EQ(a[1], 1.0);
  EXPECT_EQ(a[3], 2.0);
}

TEST(BlasBinding, StaticBuildCallsItsOwnBlas) {
  rstest::SolverFixture fixture;
  const int64_t calls = run_operations(fixture.solver());
  if (kPrivate) {
    EXPECT_EQ(calls, 0);
  } else {
    EXPECT_GT(calls, 0);
  }
}

TEST(BlasBinding, SharedLibraryCallsItsOwnBlas) {
  rshost::LoadedLibrary lib;
  ASSERT_TRUE(rshost::load_library(RYNSOLVE_SHARED_LIBRARY, &lib));
  {
    rshost::ReferenceHost host;
    ASSERT_EQ(lib.extent(host.services()), 0);
    ExtensionObject* ext = lib.make(nullptr, nullptr);
    ASSERT_NE(ext, nullptr);
    SolverObject* solver = ext->solver_create(ext);
    ASSERT_NE(solver, nullptr);
    const int64_t calls = run_operations(solver);
    if (kPrivate) {
      EXPECT_EQ(calls, 0);
    } else {
      EXPECT_GT(calls, 0);
    }
    ext->solver_destroy(ext, solver);
    ext->extension_release(ext);
    lib.extent(nullptr);
    EXPECT_EQ(host.live_blocks(), 0);
  }
  rshost::unload_library(&lib);
}

}  // namespace
