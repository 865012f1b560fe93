// Demo host: loads librynsolve with dlopen as a host would, binds the
// reference host's services, creates a solver and runs the operations that
// are built on a sample matrix (or one read from a whitespace text file).
#include <dlfcn.h>

#include <cmath>
#include <complex>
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

// max |X - Y| / max |Y| over n by n row-major arrays.
double relative_difference(const std::vector<double>& x, const std::vector<double>& y) {
  double r = 0, s = 0;
  for (size_t k = 0; k < x.size(); ++k) {
    r = std::fmax(r, std::fabs(x[k] - y[k]));
    s = std::fmax(s, std::fabs(y[k]));
  }
  return s > 0 ? r / s : r;
}

// C = op(A) * op(B) for n by n row-major arrays.
std::vector<double> product(const std::vector<double>& a, bool ta, const std::vector<double>& b,
                            bool tb, int n) {
  std::vector<double> c(static_cast<size_t>(n) * n, 0.0);
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) {
      double t = 0;
      for (int k = 0; k < n; ++k) {
        double x = ta ? a[k * n + i] : a[i * n + k];
        double y = tb ? b[j * n + k] : b[k * n + j];
        t += x * y;
      }
      c[i * n + j] = t;
    }
  return c;
}

std::vector<double> identity(int n) {
  std::vector<double> e(static_cast<size_t>(n) * n, 0.0);
  for (int i = 0; i < n; ++i) e[i * n + i] = 1.0;
  return e;
}

// max over eigenpairs of max_i |(A x - lambda x)_i| / max|A|, for the
// general method's interleaved values and row-major vectors (a pair's real
// and imaginary parts in two adjacent columns, the conjugate for the
// second member).
double general_eigen_residual(const std::vector<double>& a, const std::vector<double>& w,
                              const std::vector<double>& v, int n) {
  double amax = 0, worst = 0;
  for (double x : a) amax = std::fmax(amax, std::fabs(x));
  for (int k = 0; k < n; ++k) {
    const std::complex<double> lambda(w[2 * k], w[2 * k + 1]);
    std::vector<std::complex<double>> x(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
      if (w[2 * k + 1] == 0) {
        x[i] = v[i * n + k];
      } else if (w[2 * k + 1] > 0) {
        x[i] = {v[i * n + k], v[i * n + k + 1]};
      } else {
        x[i] = {v[i * n + k - 1], -v[i * n + k]};
      }
    }
    for (int i = 0; i < n; ++i) {
      std::complex<double> r = -lambda * x[i];
      for (int j = 0; j < n; ++j) r += a[i * n + j] * x[j];
      worst = std::fmax(worst, std::abs(r));
    }
  }
  return amax > 0 ? worst / amax : worst;
}

bool report_status(const char* name, int status) {
  if (status == -1) {
    std::printf("%s: not available in this library or input rejected (status -1)\n", name);
    return false;
  }
  std::printf("%s: status %d\n", name, status);
  return status == 0;
}

void run_operations(SolverObject* solver, const std::vector<double>& input, int n) {
  // Cholesky root: A = U'U.
  {
    std::vector<double> u = input;
    if (report_status("cholesky root", solver->op_cholesky(solver, u.data(), n))) {
      print_matrix("U", u.data(), n, n);
      std::printf("  residual max|U'U - A| / max|A| = %.3g\n",
                  relative_difference(product(u, true, u, false, n), input));
    }
  }
  // SPD inverse and checked SPD inverse: A X = I.
  for (int checked = 0; checked < 2; ++checked) {
    std::vector<double> x = input;
    int status = checked ? solver->op_spd_inverse_checked(solver, x.data(), n)
                         : solver->op_spd_inverse(solver, x.data(), n);
    if (report_status(checked ? "checked spd inverse" : "spd inverse", status)) {
      print_matrix("inverse", x.data(), n, n);
      std::printf("  residual max|A X - I| = %.3g\n",
                  relative_difference(product(input, false, x, false, n), identity(n)));
    }
  }
  // Symmetric eigen-decomposition with vectors: A V = V diag(w).
  {
    solver->options[0] = 1;
    std::vector<double> a = input, v = input, w(static_cast<size_t>(n));
    if (report_status("symmetric eigen",
                      solver->op_eigen(solver, a.data(), n, w.data(), v.data()))) {
      std::printf("values:");
      for (int k = 0; k < n; ++k) std::printf(" %.6g", w[k]);
      std::printf("\n");
      std::vector<double> vw = v;
      for (int i = 0; i < n; ++i)
        for (int k = 0; k < n; ++k) vw[i * n + k] *= w[k];
      std::printf("  residual max|A V - V W| / max|A| = %.3g, max|V'V - I| = %.3g\n",
                  relative_difference(product(input, false, v, false, n), vw),
                  relative_difference(product(v, true, v, false, n), identity(n)));
    }
    solver->options[0] = 0;
  }
  // General eigen-decomposition with vectors, on A and on A plus a skew
  // part (complex pairs): A x = lambda x for every eigenpair.
  for (int skew = 0; skew < 2; ++skew) {
    std::vector<double> a = input;
    for (int i = 0; i < n; ++i)
      for (int j = 0; j < n; ++j) a[i * n + j] += skew ? 0.75 * (j - i) : 0.0;
    const std::vector<double> matrix = a;
    std::vector<double> w(2 * static_cast<size_t>(n)), v(static_cast<size_t>(n) * n);
    if (report_status(skew ? "general eigen of A + skew part" : "general eigen",
                      solver->op_eigen(solver, a.data(), n, w.data(), v.data()))) {
      std::printf("values:");
      for (int k = 0; k < n; ++k) std::printf(" (%.6g, %.6g)", w[2 * k], w[2 * k + 1]);
      std::printf("\n");
      std::printf("  residual max|A x - lambda x| / max|A| = %.3g\n",
                  general_eigen_residual(matrix, w, v, n));
    }
  }
  // Singular value decomposition: A = U diag(s) V'.
  {
    std::vector<double> u(static_cast<size_t>(n) * n), v(u.size()), s(static_cast<size_t>(n));
    SvdRequest req{n, n, u.data(), v.data(), s.data()};
    if (report_status("svd", solver->op_svd(solver, input.data(), &req))) {
      std::printf("singular values:");
      for (int k = 0; k < n; ++k) std::printf(" %.6g", s[k]);
      std::printf("\n");
      std::vector<double> us = u;
      for (int i = 0; i < n; ++i)
        for (int k = 0; k < n; ++k) us[i * n + k] *= s[k];
      std::printf(
          "  residual max|U S V' - A| / max|A| = %.3g, max|U'U - I| = %.3g, "
          "max|V'V - I| = %.3g\n",
          relative_difference(product(us, false, v, true, n), input),
          relative_difference(product(u, true, u, false, n), identity(n)),
          relative_difference(product(v, true, v, false, n), identity(n)));
    }
  }
  // QR decomposition: A = Q R.
  {
    std::vector<double> q(static_cast<size_t>(n) * n), r(q.size());
    QrRequest req{n, n, q.data(), r.data()};
    if (report_status("qr", solver->op_qr(solver, input.data(), &req))) {
      print_matrix("R", r.data(), n, n);
      std::printf("  residual max|Q R - A| / max|A| = %.3g, max|Q'Q - I| = %.3g\n",
                  relative_difference(product(q, false, r, false, n), input),
                  relative_difference(product(q, true, q, false, n), identity(n)));
    }
  }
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
  std::printf("librynsolve: %s\ninterface %llu.%llu\n", path,
              static_cast<unsigned long long>(major), static_cast<unsigned long long>(minor));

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

  run_operations(solver, input, n);

  ext->solver_destroy(ext, solver);
  ext->extension_release(ext);
  std::printf("live blocks after release: %lld\n", static_cast<long long>(host.live_blocks()));
  return 0;
}
