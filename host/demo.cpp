// Demo host: loads librynsolve with dlopen as a host would, binds the
// reference host's services, creates a solver and runs the six operations
// on a sample matrix or on a square matrix read from a text file, printing
// each status by its name in the public header, with residuals.
//
// Exit status: 0 when the operations ran (whatever their statuses), 1 when
// the library cannot be loaded or its objects made, 2 for bad arguments or
// a matrix file that is refused (then nothing is run).
#include <cmath>
#include <complex>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "library_loader.h"
#include "matrix_file.h"
#include "reference_host.h"
#include "rynsolve.h"

namespace {

// At most the top left 8 by 8 corner is printed. A 10 by 10 matrix gives eight rows of eight
// numbers, each ending in " ...", and one last line of dots for the rows left out.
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
  // The two maxima are taken independently, so the largest difference and the largest |Y| may come
  // from different places. y must hold at least as many numbers as x.
  double r = 0, s = 0;
  for (size_t k = 0; k < x.size(); ++k) {
    r = std::fmax(r, std::fabs(x[k] - y[k]));
    s = std::fmax(s, std::fabs(y[k]));
  }
  // With Y all zero there is nothing to divide by, so the absolute difference is returned. Against
  // an identity matrix s is 1, and the result is the plain maximum difference.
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
        // A transposed operand is read by swapping its two indices instead of being copied. With n
        // = 4, i = 1 and k = 2, the plain form reads a[6] and the transposed one a[9].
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
    // Eigenvalue k takes two places in w, its real part at 2k and its imaginary part at 2k + 1.
    const std::complex<double> lambda(w[2 * k], w[2 * k + 1]);
    std::vector<std::complex<double>> x(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
      // The sign of the imaginary part tells which member of a pair k is, so the positive member
      // must come first. If values 1 and 2 are 2+3i and 2-3i, k = 1 reads columns 1 and 2 as real
      // and imaginary parts, and k = 2 reads the same two columns with the imaginary part negated.
      if (w[2 * k + 1] == 0) {
        x[i] = v[i * n + k];
      } else if (w[2 * k + 1] > 0) {
        x[i] = {v[i * n + k], v[i * n + k + 1]};
      } else {
        x[i] = {v[i * n + k - 1], -v[i * n + k]};
      }
    }
    for (int i = 0; i < n; ++i) {
      // Starting from -lambda x_i and adding row i of A times x leaves component i of A x - lambda
      // x.
      std::complex<double> r = -lambda * x[i];
      for (int j = 0; j < n; ++j) r += a[i * n + j] * x[j];
      worst = std::fmax(worst, std::abs(r));
    }
  }
  // The vectors' own lengths are not divided out, so the figure depends on how the eigenvectors
  // are scaled.
  return amax > 0 ? worst / amax : worst;
}

// The status codes of the public header, by name, with their meaning.
struct StatusName {
  int code;
  const char* name;
  const char* meaning;
};
// Entries are found by code, so their order does not matter. A new status in the public header
// needs an entry here, or report_status prints it as unknown.
constexpr StatusName kStatusNames[] = {
    {RYNSOLVE_OK, "RYNSOLVE_OK", "success"},
    {RYNSOLVE_REJECTED, "RYNSOLVE_REJECTED", "input rejected, or an allocation failed"},
    {RYNSOLVE_NO_RESOURCES, "RYNSOLVE_NO_RESOURCES",
     "records or locks of a blocked run could not be made"},
    {RYNSOLVE_WAIT_FAILED, "RYNSOLVE_WAIT_FAILED", "waiting for worker threads failed"},
    {RYNSOLVE_NOT_POSITIVE, "RYNSOLVE_NOT_POSITIVE", "the matrix is not positive definite"},
    {RYNSOLVE_PIVOT_OVERFLOW, "RYNSOLVE_PIVOT_OVERFLOW", "a pivot magnitude reached 1e38"},
    {RYNSOLVE_OUT_OF_RANGE, "RYNSOLVE_OUT_OF_RANGE", "an option or value is out of range"},
    {RYNSOLVE_NO_CONVERGENCE, "RYNSOLVE_NO_CONVERGENCE", "an iteration did not converge"},
    {RYNSOLVE_SWAP_REJECTED, "RYNSOLVE_SWAP_REJECTED", "a swap of Schur blocks was rejected"},
    {RYNSOLVE_INTERRUPTED, "RYNSOLVE_INTERRUPTED", "the calling thread was interrupted"},
    {RYNSOLVE_NO_ALTERNATIVE, "RYNSOLVE_NO_ALTERNATIVE",
     "an alternative implementation was requested but is absent"},
    {RYNSOLVE_SORT_STACK, "RYNSOLVE_SORT_STACK", "the eigenpair sort's stack was exhausted"},
};

// Prints "<operation>: <name> (<code>): <meaning>"; a rejection is
// explained by why_rejected when the caller knows better than the general
// meaning.  True for success.
bool report_status(const char* operation, int status, const char* why_rejected = nullptr) {
  for (const StatusName& s : kStatusNames) {
    if (s.code != status) continue;
    // Only RYNSOLVE_REJECTED covers several causes, so only it gives way to the caller's text; the
    // other codes keep the meaning from the table.
    const char* meaning = status == RYNSOLVE_REJECTED && why_rejected ? why_rejected : s.meaning;
    std::printf("%s: %s (%d): %s\n", operation, s.name, status, meaning);
    return status == RYNSOLVE_OK;
  }
  // Reached when no entry matches. The number is still printed, and the operation counts as
  // failed.
  std::printf("%s: status %d, which is not a status of the public header\n", operation, status);
  return false;
}

// What the input holds, for the explanations of the statuses.
struct InputFacts {
  bool missing = false;   // a missing value (top 16 bits all ones)
  bool symmetric = true;  // A equals its transpose exactly
};

InputFacts input_facts(const std::vector<double>& a, int n) {
  InputFacts f;
  for (double x : a) {
    // The test is on the bit pattern, copied out with memcpy, because a comparison of doubles
    // cannot tell one NaN from another. A NaN with the bits 0x7FF8000000000000 is shifted to
    // 0x7FF8 and is not counted as missing.
    uint64_t bits = 0;
    std::memcpy(&bits, &x, sizeof(bits));
    if ((bits >> 48) == 0xFFFFu) f.missing = true;
  }
  // Each pair off the diagonal is compared once. The negated equality makes a NaN there count as
  // not symmetric, because a NaN equals nothing, itself included.
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < i; ++j)
      if (!(a[i * n + j] == a[j * n + i])) f.symmetric = false;
  return f;
}

// Each operation stands alone: a failed one prints its status, skips its residuals and lets the
// next one run. The input is never changed, since operations that write in place get a copy, and
// the residuals are measured against it.
void run_operations(SolverObject* solver, const std::vector<double>& input, int n) {
  const InputFacts facts = input_facts(input, n);
  const char* allocation = "an allocation failed";
  if (!facts.symmetric) {
    std::printf(
        "A is not symmetric: the Cholesky root, the SPD inverse and the symmetric eigen "
        "method read its upper triangle only\n");
  }
  // Cholesky root: A = U'U.
  {
    std::vector<double> u = input;
    if (report_status("cholesky root", solver->op_cholesky(solver, u.data(), n), allocation)) {
      print_matrix("U", u.data(), n, n);
      // U'U is symmetric by construction, so for an A that is not symmetric this residual also
      // contains A's own asymmetry.
      std::printf("  residual max|U'U - A| / max|A| = %.3g\n",
                  relative_difference(product(u, true, u, false, n), input));
    }
  }
  // SPD inverse and checked SPD inverse: A X = I.
  for (int checked = 0; checked < 2; ++checked) {
    std::vector<double> x = input;
    int status = checked ? solver->op_spd_inverse_checked(solver, x.data(), n)
                         : solver->op_spd_inverse(solver, x.data(), n);
    // The reason for a rejection is chosen before the status is known, and report_status uses it
    // only for a rejection. A missing value is named ahead of asymmetry because, off the diagonal,
    // it clears the symmetric flag as well.
    const char* why = allocation;
    if (checked && facts.missing) why = "A holds a missing value (its top 16 bits all ones)";
    if (checked && !facts.missing && !facts.symmetric) {
      why = "A is not symmetric (beyond the library's tolerance)";
    }
    if (report_status(checked ? "checked spd inverse" : "spd inverse", status, why)) {
      print_matrix("inverse", x.data(), n, n);
      std::printf("  residual max|A X - I| = %.3g\n",
                  relative_difference(product(input, false, x, false, n), identity(n)));
    }
  }
  // Symmetric eigen-decomposition with vectors: A V = V diag(w).
  {
    // Option 0 set to 1 makes op_eigen take the symmetric method. It is put back to 0 after the
    // block whether or not the call succeeded, because the general runs below use the same solver
    // and entry point.
    solver->options[0] = 1;
    std::vector<double> a = input, v = input, w(static_cast<size_t>(n));
    if (report_status("symmetric eigen", solver->op_eigen(solver, a.data(), n, w.data(), v.data()),
                      allocation)) {
      std::printf("values:");
      for (int k = 0; k < n; ++k) std::printf(" %.6g", w[k]);
      std::printf("\n");
      // Scaling column k of V by w[k] gives V diag(w) without a full matrix product.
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
    // The second pass adds 0.75 (j - i), which is antisymmetric and leaves the diagonal alone. In
    // the sample, entry (0, 3) goes from 1 to 3.25 and entry (3, 0) from 1 to -1.25. The first
    // pass adds zero.
    for (int i = 0; i < n; ++i)
      for (int j = 0; j < n; ++j) a[i * n + j] += skew ? 0.75 * (j - i) : 0.0;
    // The solver gets a writable pointer to a, so the residual uses this copy of the matrix as it
    // was before the call.
    const std::vector<double> matrix = a;
    // The general method needs 2n places for its values, a real and an imaginary part each, where
    // the symmetric one needs n.
    std::vector<double> w(2 * static_cast<size_t>(n)), v(static_cast<size_t>(n) * n);
    if (report_status(skew ? "general eigen of A + skew part" : "general eigen",
                      solver->op_eigen(solver, a.data(), n, w.data(), v.data()),
                      "an allocation failed, or the eigenpair sort met an unpaired complex "
                      "eigenvalue")) {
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
    // The request carries the dimensions and bare pointers to the output arrays, so the vectors
    // must be full size beforehand and must not be resized until the call is over.
    SvdRequest req{n, n, u.data(), v.data(), s.data()};
    if (report_status("svd", solver->op_svd(solver, input.data(), &req), allocation)) {
      std::printf("singular values:");
      for (int k = 0; k < n; ++k) std::printf(" %.6g", s[k]);
      std::printf("\n");
      // Column k of U is scaled by s[k], and the product with V transposed then rebuilds A. The
      // solver returns V itself, not V', hence the transpose flag.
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
    if (report_status("qr", solver->op_qr(solver, input.data(), &req), allocation)) {
      print_matrix("R", r.data(), n, n);
      std::printf("  residual max|Q R - A| / max|A| = %.3g, max|Q'Q - I| = %.3g\n",
                  relative_difference(product(q, false, r, false, n), input),
                  relative_difference(product(q, true, q, false, n), identity(n)));
    }
  }
}

// The 4 by 4 matrix run when no file is given.
const std::vector<double> kSample = {4, 2, 0.6, 1, 2, 5, 1, 0.5, 0.6, 1, 3, 0.2, 1, 0.5, 0.2, 2};

void print_usage(const char* program) {
  // The program name fills both usage lines, and the third argument is the default library path
  // near the end of the text.
  std::printf(
      "Usage: %s [MATRIX_FILE]\n"
      "       %s --help | -h | --version\n"
      "\n"
      "Loads librynsolve with dlopen as a host does, binds the reference host's\n"
      "services and runs the solver's operations on a square matrix: Cholesky root,\n"
      "SPD inverse and checked SPD inverse, symmetric and general eigen-decomposition,\n"
      "singular value decomposition and QR, each with its status and residuals.\n"
      "\n"
      "MATRIX_FILE  a square matrix, one row per line, numbers separated by blanks\n"
      "             (lines holding only blanks are skipped); without it a 4 by 4\n"
      "             sample matrix is used.\n"
      "--version    the library's release, build date and interface versions.\n"
      "\n"
      "Environment: RYNSOLVE_LIBRARY names the library to load (default: the one\n"
      "built beside this program, %s).\n"
      "Exit status: 0 when the operations ran, whatever their statuses; 1 when the\n"
      "library cannot be loaded; 2 for bad arguments or a refused matrix file, and\n"
      "then nothing is run.\n",
      program, program, RYNSOLVE_DEFAULT_LIBRARY);
}

// "build/demo" gives "demo", and a path without a slash is returned whole.
std::string base_name(const char* path) {
  const char* slash = std::strrchr(path, '/');
  return slash != nullptr ? slash + 1 : path;
}

// Prints the release, build date and versions of the library.
void print_versions(const rshost::LoadedLibrary& lib, const char* path, rshost::ReferenceHost& host,
                    ExtensionObject* ext) {
  BuildStamp stamp;
  lib.stamp(&stamp);
  uint64_t major = 0, minor = 0;
  lib.extver(host.services(), &major, &minor);
  std::printf("librynsolve: %s\nrelease: %s (%s), built %s\n", path, stamp.release,
              stamp.module_name, stamp.build_date);
  uint64_t a = 0, b = 0, c = 0, d = 0, e = 0, f = 0;
  ext->extension_version_interface(ext, &a, &b, &c);
  ext->extension_version_object(ext, &d, &e, &f);
  // The casts match %llu exactly, since uint64_t is unsigned long on some platforms and unsigned
  // long long on others.
  std::printf("interface %llu.%llu, extension interface %llu.%llu.%llu, object %llu.%llu.%llu\n",
              static_cast<unsigned long long>(major), static_cast<unsigned long long>(minor),
              static_cast<unsigned long long>(a), static_cast<unsigned long long>(b),
              static_cast<unsigned long long>(c), static_cast<unsigned long long>(d),
              static_cast<unsigned long long>(e), static_cast<unsigned long long>(f));
}

}  // namespace

int main(int argc, char** argv) {
  const std::string program = base_name(argv[0]);
  bool version = false;
  // Set by "--", after which every argument is taken as a file name, even one that starts with a
  // dash.
  bool options_end = false;
  std::vector<std::string> files;
  for (int k = 1; k < argc; ++k) {
    const std::string arg = argv[k];
    // Arguments are handled in order, so help wins only over what follows it: an unknown option
    // placed before --help still ends with status 2.
    if (!options_end && (arg == "--help" || arg == "-h")) {
      print_usage(program.c_str());
      return 0;
    }
    if (!options_end && arg == "--version") {
      version = true;
    } else if (!options_end && arg == "--") {
      options_end = true;
    } else if (!options_end && arg.size() > 1 && arg[0] == '-') {
      // A lone "-" does not come here, because an option must be longer than one character; it is
      // taken as a file name.
      std::fprintf(stderr, "%s: unknown option %s (see %s --help)\n", program.c_str(), arg.c_str(),
                   program.c_str());
      return 2;
    } else {
      files.push_back(arg);
    }
  }
  if (files.size() > 1 || (version && !files.empty())) {
    std::fprintf(stderr, "%s: too many arguments: at most one matrix file (see %s --help)\n",
                 program.c_str(), program.c_str());
    return 2;
  }

  // The input is read before anything else: a refused file runs nothing.
  std::vector<double> input = kSample;
  // Must agree with kSample, which holds 4 * 4 = 16 numbers.
  int n = 4;
  if (!files.empty()) {
    rshost::MatrixFile m;
    const std::string refused = rshost::read_matrix_file(files[0], &m);
    if (!refused.empty()) {
      std::fprintf(stderr, "%s: %s\n", program.c_str(), refused.c_str());
      return 2;
    }
    if (m.rows != m.cols) {
      std::fprintf(stderr,
                   "%s: %s: %d rows of %d numbers: not square, and the Cholesky root, the "
                   "inverses and the eigen-decompositions need a square matrix\n",
                   program.c_str(), files[0].c_str(), m.rows, m.cols);
      return 2;
    }
    input = m.values;
    n = m.rows;
  }

  const char* path = std::getenv("RYNSOLVE_LIBRARY");
  if (path == nullptr) path = RYNSOLVE_DEFAULT_LIBRARY;
  rshost::LoadedLibrary lib;
  // load_library has already printed the loader's message, so nothing is added here.
  if (!rshost::load_library(path, &lib)) return 1;

  // The result is kept in a variable instead of being returned at once, so that a failed creation
  // still passes through the release steps below.
  int code = 0;
  {
    // The inner block ends the host's life before the library is unloaded, but after the library
    // has been given a null services pointer.
    rshost::ReferenceHost host;
    // The services are bound before make, so they are in place when the library creates its first
    // object.
    lib.extent(host.services());
    ExtensionObject* ext = lib.make(nullptr, nullptr);
    SolverObject* solver = ext != nullptr ? ext->solver_create(ext) : nullptr;
    if (ext == nullptr || solver == nullptr) {
      std::fprintf(stderr, "%s: %s returned null\n", program.c_str(),
                   ext == nullptr ? "rynsolve()" : "solver_create");
      code = 1;
    } else {
      print_versions(lib, path, host, ext);
      if (!version) {
        print_matrix("input A", input.data(), n, n);
        run_operations(solver, input, n);
      }
    }
    // The solver is destroyed through the extension object, so it has to go before that object is
    // released.
    if (solver != nullptr) ext->solver_destroy(ext, solver);
    if (ext != nullptr) ext->extension_release(ext);
    // The count is read once both objects are gone, so blocks still held by the library show up as
    // a number above zero.
    if (!version && code == 0) {
      std::printf("live blocks after release: %lld\n", static_cast<long long>(host.live_blocks()));
    }
    lib.extent(nullptr);
  }
  rshost::unload_library(&lib);
  return code;
}
