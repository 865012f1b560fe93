// The program the private-BLAS environment test runs in child processes.
//
// Two threads at once run the same set of operations (Cholesky root, SPD
// inverse, QR with full Q, symmetric eigen with vectors, SVD, general eigen
// with vectors) through the static build and through the shared library
// loaded as a host loads it, each on its own solver.  The program prints
// the kernel set the static build runs on and one hash of every result's
// bits per operation and binding; it fails (status 3) when the two threads
// disagree and (status 4) when an operation does not return 0.
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <string>
#include <thread>
#include <vector>

#include "common/blas_kernel_set.h"
#include "library_loader.h"
#include "reference_host.h"
#include "rynsolve.h"
#include "support/matrices.h"

namespace {

// FNV-1a over the bytes of every array.
struct Hash {
  uint64_t h = 0xcbf29ce484222325ull;
  void add(const std::vector<double>& v) {
    const auto* p = reinterpret_cast<const unsigned char*>(v.data());
    for (size_t i = 0; i < v.size() * sizeof(double); ++i) h = (h ^ p[i]) * 0x100000001b3ull;
  }
};

std::atomic<bool> g_failed{false};

void check(int32_t status) {
  if (status != 0) g_failed.store(true);
}

// Runs every operation on the solver; one line per operation, with the
// hash of its results.
std::string run_operations(SolverObject* solver, const char* binding) {
  std::string out;
  auto line = [&](const char* op, std::initializer_list<const std::vector<double>*> results) {
    Hash h;
    for (const std::vector<double>* r : results) h.add(*r);
    char buf[96];
    std::snprintf(buf, sizeof buf, "%s %s %016llx\n", binding, op,
                  static_cast<unsigned long long>(h.h));
    out += buf;
  };
  {
    std::vector<double> a = rstest::random_spd_rowmajor(400, 11);
    check(solver->op_cholesky(solver, a.data(), 400));
    line("cholesky", {&a});
  }
  {
    std::vector<double> a = rstest::random_spd_rowmajor(300, 12);
    check(solver->op_spd_inverse(solver, a.data(), 300));
    line("spd_inverse", {&a});
  }
  {
    const int32_t m = 300, n = 260;
    const std::vector<double> a = rstest::random_rowmajor(m, n, 13);
    std::vector<double> q(static_cast<size_t>(m) * m), r(static_cast<size_t>(n) * n);
    QrRequest req{m, n, q.data(), r.data()};
    check(solver->op_qr(solver, a.data(), &req));
    line("qr", {&q, &r});
  }
  {
    // The symmetric method reads its input from the vectors array.
    const int32_t n = 260;
    std::vector<double> vectors = rstest::random_spd_rowmajor(n, 14), values(n), a(vectors.size());
    solver->options[0] = 1;
    check(solver->op_eigen(solver, a.data(), n, values.data(), vectors.data()));
    line("symmetric_eigen", {&values, &vectors});
  }
  {
    const int32_t m = 220, n = 180;
    const std::vector<double> a = rstest::random_rowmajor(m, n, 15);
    std::vector<double> u(static_cast<size_t>(m) * m), v(static_cast<size_t>(n) * n), s(n);
    SvdRequest req{m, n, u.data(), v.data(), s.data()};
    check(solver->op_svd(solver, a.data(), &req));
    line("svd", {&u, &v, &s});
  }
  {
    const int32_t n = 160;
    std::vector<double> a = rstest::random_rowmajor(n, n, 16), values(2 * n),
                        vectors(static_cast<size_t>(n) * n);
    solver->options[0] = 0;
    check(solver->op_eigen(solver, a.data(), n, values.data(), vectors.data()));
    line("general_eigen", {&values, &vectors});
  }
  return out;
}

// Runs the operations on two threads at once, each on a solver of its own
// from the extension; returns the first thread's lines (status 3 when they
// disagree).
std::string run_on_two_threads(ExtensionObject* ext, const char* binding) {
  SolverObject* solvers[2] = {ext->solver_create(ext), ext->solver_create(ext)};
  if (solvers[0] == nullptr || solvers[1] == nullptr) std::exit(4);
  std::string out[2];
  std::thread other([&] { out[1] = run_operations(solvers[1], binding); });
  out[0] = run_operations(solvers[0], binding);
  other.join();
  ext->solver_destroy(ext, solvers[0]);
  ext->solver_destroy(ext, solvers[1]);
  if (out[0] != out[1]) {
    std::printf("threads disagree:\n%s%s", out[0].c_str(), out[1].c_str());
    std::exit(3);
  }
  return out[0];
}

}  // namespace

int main() {
  std::string out = std::string("kernel set ") + rs::blas_kernel_set_name() + "\n";
  {
    rshost::ReferenceHost host;
    zoextent(host.services());
    ExtensionObject* ext = rynsolve(nullptr, nullptr);
    if (ext == nullptr) return 4;
    out += run_on_two_threads(ext, "static");
    ext->extension_release(ext);
    zoextent(nullptr);
  }
  {
    rshost::LoadedLibrary lib;
    if (!rshost::load_library(RYNSOLVE_SHARED_LIBRARY, &lib)) return 4;
    {
      rshost::ReferenceHost host;
      lib.extent(host.services());
      ExtensionObject* ext = lib.make(nullptr, nullptr);
      if (ext == nullptr) return 4;
      out += run_on_two_threads(ext, "shared");
      ext->extension_release(ext);
      lib.extent(nullptr);
    }
    rshost::unload_library(&lib);
  }
  std::fputs(out.c_str(), stdout);
  return g_failed.load() ? 4 : 0;
}
