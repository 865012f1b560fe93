// Demo host: loads librynsolve with dlopen as a host would, binds the
// reference host's services, creates a solver and runs the operations that
// are built on a sample matrix (or one read from a whitespace text file).
#include <dlfcn.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "reference_host.h"
#include "rynsolve.h"

namespace {

struct Library {
  void* handle = nullptr;
  decltype(&zoextver) extver = nullptr;
  decltype(&rynsolve) make = nullptr;
  decltype(&zovercn1) stamp = nullptr;
};

bool load(const char* path, Library* lib) {
  lib->handle = dlopen(path, RTLD_NOW | RTLD_LOCAL);
  if (lib->handle == nullptr) {
    std::fprintf(stderr, "cannot load %s: %s\n", path, dlerror());
    return false;
  }
  lib->extver = reinterpret_cast<decltype(&zoextver)>(dlsym(lib->handle, "zoextver"));
  lib->make = reinterpret_cast<decltype(&rynsolve)>(dlsym(lib->handle, "rynsolve"));
  lib->stamp = reinterpret_cast<decltype(&zovercn1)>(dlsym(lib->handle, "zovercn1"));
  return lib->extver && lib->make && lib->stamp;
}

// Reads a square matrix: whitespace-separated numbers, row by row.
bool read_matrix(const char* path, std::vector<double>* a, int* n) {
  FILE* f = std::fopen(path, "r");
  if (f == nullptr) return false;
  double x;
  a->clear();
  while (std::fscanf(f, "%lf", &x) == 1) a->push_back(x);
  std::fclose(f);
  int k = static_cast<int>(std::lround(std::sqrt(static_cast<double>(a->size()))));
  if (k * k != static_cast<int>(a->size()) || k == 0) return false;
  *n = k;
  return true;
}

void print_matrix(const char* title, const double* a, int m, int n) {
  std::printf("%s (%d x %d)\n", title, m, n);
  for (int i = 0; i < m && i < 8; ++i) {
    std::printf("  ");
    for (int j = 0; j < n && j < 8; ++j) std::printf("%12.6g", a[i * n + j]);
    std::printf("%s\n", n > 8 ? " ..." : "");
  }
  if (m > 8) std::printf("  ...\n");
}

}  // namespace

int main(int argc, char** argv) {
  const char* path = std::getenv("RYNSOLVE_LIBRARY");
  if (path == nullptr) path = RYNSOLVE_DEFAULT_LIBRARY;
  Library lib;
  if (!load(path, &lib)) return 1;

  rshost::ReferenceHost host;
  uint64_t major = 0, minor = 0;
  lib.extver(host.services(), &major, &minor);
  std::printf("librynsolve: %s\ninterface %llu.%llu\n", path, static_cast<unsigned long long>(major),
              static_cast<unsigned long long>(minor));

  BuildStamp stamp;
  lib.stamp(&stamp);
  std::printf("build stamp: %s, module %s, built %s\n", stamp.release, stamp.module_name,
              stamp.build_date);

  ExtensionObject* ext = lib.make(nullptr, nullptr);
  if (ext == nullptr) {
    std::fprintf(stderr, "rynsolve() returned null\n");
    return 1;
  }
  uint64_t a = 0, b = 0, c = 0;
  ext->extension_version_interface(ext, &a, &b, &c);
  std::printf("extension interface version %llu.%llu.%llu", static_cast<unsigned long long>(a),
              static_cast<unsigned long long>(b), static_cast<unsigned long long>(c));
  ext->extension_version_object(ext, &a, &b, &c);
  std::printf(", object version %llu.%llu.%llu\n", static_cast<unsigned long long>(a),
              static_cast<unsigned long long>(b), static_cast<unsigned long long>(c));
  SolverObject* solver = ext->solver_create(ext);
  if (solver == nullptr) {
    std::fprintf(stderr, "solver_create returned null\n");
    return 1;
  }

  std::vector<double> input;
  int n = 0;
  if (argc > 1) {
    if (!read_matrix(argv[1], &input, &n)) {
      std::fprintf(stderr, "cannot read a square matrix from %s\n", argv[1]);
      return 1;
    }
  } else {
    n = 4;
    input = {4, 2, 0.6, 1, 2, 5, 1, 0.5, 0.6, 1, 3, 0.2, 1, 0.5, 0.2, 2};
  }
  print_matrix("input A", input.data(), n, n);

  // Cholesky root: A = U'U.
  {
    std::vector<double> u = input;
    int status = solver->op_cholesky(solver, u.data(), n);
    if (status == -1) {
      std::printf("cholesky: not built in this library (status -1)\n");
    } else {
      std::printf("cholesky: status %d\n", status);
      if (status == 0) {
        print_matrix("U", u.data(), n, n);
        double r = 0, s = 0;
        for (int i = 0; i < n; ++i)
          for (int j = 0; j < n; ++j) {
            double t = 0;
            for (int k = 0; k < n; ++k) t += u[k * n + i] * u[k * n + j];
            r = std::fmax(r, std::fabs(t - input[i * n + j]));
            s = std::fmax(s, std::fabs(input[i * n + j]));
          }
        std::printf("  residual max|U'U - A| / max|A| = %.3g\n", r / s);
      }
    }
  }
  const char* pending[] = {"eigen", "spd inverse", "svd", "checked spd inverse", "qr"};
  for (const char* op : pending) std::printf("%s: not built yet\n", op);

  ext->solver_destroy(ext, solver);
  ext->extension_release(ext);
  std::printf("live blocks after release: %lld\n", static_cast<long long>(host.live_blocks()));
  return 0;
}
