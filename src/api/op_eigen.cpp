// The eigen operation: eigenvalues, and on request right eigenvectors, of
// the host's square row-major matrix, sorted by descending real part.  Byte 0
// of the solver's options block selects the symmetric method (non-zero) or
// the general method (zero).
#include "api/op_eigen.h"

#include <cmath>
#include <cstdint>

#include "api/eigenpair_sort.h"
#include "api/op_frame.h"
#include "api/solver.h"
#include "common/letters.h"
#include "common/status.h"
#include "geneig/geneig_driver.h"
#include "geneig/geneig_input_scaling.h"
#include "symeig/symeig_driver.h"

namespace rs {

namespace {

// Sorts all n eigenpairs by descending real part; vectors (row-major, n by
// n, eigenvectors as columns) may be null.  scratch holds 8n int32: the
// index (n) and the stack (7n).  Returns the sort's status.
int32_t sort_all_eigenpairs(int32_t n, double* re, double* im, double* vectors, int32_t* scratch) {
  EigenSortRequest request{};
  request.count = n;
  request.re = re;
  request.im = im;
  request.vectors = vectors;
  request.ld = n;
  request.layout = 0;
  request.lo = 0;
  request.hi = n;
  request.stack_capacity = n;
  request.index = scratch;
  request.stack = scratch + static_cast<int64_t>(n);
  return eigenpair_sort(&request);
}

// Whether every entry of the row-major n by n array's upper triangle with
// the diagonal (the column-major lower triangle the driver reads) is finite.
bool read_triangle_finite(const double* m, int32_t n) {
  for (int64_t i = 0; i < n; ++i) {
    const double* row = m + i * n;
    for (int64_t j = i; j < n; ++j) {
      if (!std::isfinite(row[j])) return false;
    }
  }
  return true;
}

// Whether every entry of the n by n array is finite.
bool all_finite(const double* m, int32_t n) {
  const int64_t count = static_cast<int64_t>(n) * n;
  for (int64_t k = 0; k < count; ++k) {
    if (!std::isfinite(m[k])) return false;
  }
  return true;
}

}  // namespace

int64_t op_eigen_symmetric_work(char job, int32_t n) {
  const int64_t n64 = n;
  if (job != kJobVectors) return kSymmetricValuesWorkPerRow * n64;
  return 2 * n64 * n64 + kSymmetricVectorsWorkPerRow * n64 + kSymmetricVectorsWorkExtra;
}

// Symmetric method.  With vectors the input is read from the vectors array,
// which is decomposed in place (A is neither read nor written); without
// vectors A itself is decomposed and left holding working data.  The driver
// reads the column-major lower triangle, that is the host's row-major upper
// triangle.
//
// Working arrays from the solver's pool, in this order: the zero imaginary
// parts for the sort (n doubles, zero-filled); the driver's workspace
// (op_eigen_symmetric_work(job, n) doubles); the driver's integer workspace
// (2 or 5n + 3 int32); the sort's scratch (8n int32: index n, stack 7n).
// Every byte count is formed in 64 bits before anything is made; one of
// kOperationByteLimit bytes or more, or n < 0, gives kStatusRejected with nothing made or written.
// A NaN or infinite entry in the triangle the driver reads gives kStatusNonFiniteInput at once,
// also before anything is made or written (the driver would iterate on it to its limit or return
// NaN).
//
// Statuses: kStatusOk; kStatusRejected (range) or kStatusAllocationFailed
// (an array or the context); kStatusNonFiniteInput for non-finite input;
// the driver's kStatusNoConvergence, with nothing transposed or sorted; the
// sort's kStatusRejected or kStatusSortStack.
int32_t op_eigen_symmetric(SolverObject* solver, double* a, int32_t n, double* values,
                           double* vectors) {
  if (n < 0) return kStatusRejected;
  const bool want_vectors = vectors != nullptr;
  const char job = want_vectors ? kJobVectors : kJobValues;
  double* const m = want_vectors ? vectors : a;

  const int64_t n64 = n;
  // n^2 fits in 64 bits for every int32 n; once 2n^2 doubles alone reach
  // the limit the call is out of range, and below that the sums cannot wrap.
  if (want_vectors && operation_bytes(2 * (n64 * n64), sizeof(double)) < 0) {
    return kStatusRejected;
  }
  const int64_t work_count = op_eigen_symmetric_work(job, n);
  const int64_t iwork_count = want_vectors ? 5 * n64 + 3 : 2;
  const int64_t sort_count = 8 * n64;
  if (operation_bytes(n64, sizeof(double)) < 0 || operation_bytes(work_count, sizeof(double)) < 0 ||
      operation_bytes(iwork_count, sizeof(int32_t)) < 0 ||
      operation_bytes(sort_count, sizeof(int32_t)) < 0) {
    return kStatusRejected;
  }

  if (!read_triangle_finite(m, n)) return kStatusNonFiniteInput;

  OperationFrame frame(solver);
  double* const imag = frame.allocate<double>(n64, true);
  if (imag == nullptr) return frame.finish(kStatusAllocationFailed);
  double* const work = frame.allocate<double>(work_count, false);
  if (work == nullptr) return frame.finish(kStatusAllocationFailed);
  int32_t* const iwork = frame.allocate<int32_t>(iwork_count, false);
  if (iwork == nullptr) return frame.finish(kStatusAllocationFailed);
  int32_t* const sort_scratch = frame.allocate<int32_t>(sort_count, false);
  if (sort_scratch == nullptr) return frame.finish(kStatusAllocationFailed);
  if (!frame.open(true)) return frame.finish(kStatusAllocationFailed);

  int32_t status = symeig_driver(job, n, m, n, values, work, iwork);
  if (status != kStatusOk) return frame.finish(status);

  // Eigenvector k becomes column k of the row-major array.
  if (want_vectors) transpose_square_in_place(m, n);

  return frame.finish(
      sort_all_eigenpairs(n, values, imag, want_vectors ? m : nullptr, sort_scratch));
}

void interleave_eigenvalues(int32_t n, double* values, const double* imag, double* scratch) {
  const int64_t n64 = n;
  for (int64_t k = 0; k < n64; ++k) scratch[k] = imag[k];
  // From the top, so that no real part is overwritten before it is read.
  for (int64_t k = n64 - 1; k >= 0; --k) {
    values[2 * k] = values[k];
    values[2 * k + 1] = scratch[k];
  }
}

// General method.  A is only read: a column-major copy is decomposed.
//
// Working arrays from the solver's pool, in this order: the driver's
// workspace (geneig_driver_work(job, n) doubles); the copy of A (n^2
// doubles); the sort's scratch (8n int32: index n, stack 7n; its first 8n
// bytes also carry the imaginary parts while the values are interleaved).
// Every byte count is formed in 64 bits before anything is made; one of
// kOperationByteLimit bytes or more (the copy first of all), or n < 0,
// gives kStatusRejected with nothing made or
// written.  A NaN or infinite entry of A gives kStatusNonFiniteInput at
// once, also before anything is made or written (no iteration could
// converge on it).
//
// The driver leaves the eigenvalues in the units of its power-of-two
// scaled balanced matrix; they are sorted in those units, where the sort's
// absolute tie tolerance is relative to the matrix the values were computed
// from, and scaled back exactly after the sort.
//
// Statuses: kStatusOk; kStatusRejected (range) or kStatusAllocationFailed
// (an array or the context); kStatusNonFiniteInput for non-finite input;
// the driver's status (kStatusNoConvergence and its aliases) with nothing
// transposed, sorted or interleaved; the sort's kStatusRejected or
// kStatusSortStack (values at their own scale but still split into real and
// imaginary parts).
int32_t op_eigen_general(SolverObject* solver, double* a, int32_t n, double* values,
                         double* vectors) {
  if (n < 0) return kStatusRejected;
  const bool want_vectors = vectors != nullptr;
  const char job = want_vectors ? kJobVectors : kJobValues;

  const int64_t n64 = n;
  // Once the copy alone reaches the limit the call is out of range, and
  // below that none of the sums can wrap.
  if (operation_bytes(n64 * n64, sizeof(double)) < 0) return kStatusRejected;
  const int64_t work_count = geneig_driver_work(job, n);
  const int64_t copy_count = n64 * n64;
  const int64_t sort_count = 8 * n64;
  if (operation_bytes(work_count, sizeof(double)) < 0 ||
      operation_bytes(sort_count, sizeof(int32_t)) < 0) {
    return kStatusRejected;
  }

  if (!all_finite(a, n)) return kStatusNonFiniteInput;

  OperationFrame frame(solver);
  double* const work = frame.allocate<double>(work_count, false);
  if (work == nullptr) return frame.finish(kStatusAllocationFailed);
  double* const copy = frame.allocate<double>(copy_count, false);
  if (copy == nullptr) return frame.finish(kStatusAllocationFailed);
  int32_t* const sort_scratch = frame.allocate<int32_t>(sort_count, false);
  if (sort_scratch == nullptr) return frame.finish(kStatusAllocationFailed);
  if (!frame.open(true)) return frame.finish(kStatusAllocationFailed);

  copy_rowmajor_to_colmajor(a, copy, n, n);
  double* const re = values;
  double* const im = values + n64;
  int32_t exponent = 0;
  int32_t status = geneig_driver_scaled(job, n, copy, n, re, im, vectors, work, &exponent);
  if (status != kStatusOk) return frame.finish(status);

  // Eigenvector k (or the two columns of a pair) becomes column k of the
  // row-major array.
  if (want_vectors) transpose_square_in_place(vectors, n);

  status = sort_all_eigenpairs(n, re, im, vectors, sort_scratch);
  // Back to the matrix's own scale, also when the sort failed.
  geneig_scale_values(n, re, im, -exponent);
  if (status != kStatusOk) return frame.finish(status);

  interleave_eigenvalues(n, values, im, reinterpret_cast<double*>(sort_scratch));
  return frame.finish(kStatusOk);
}

int32_t op_eigen(SolverObject* solver, double* a, int32_t n, double* values, double* vectors) {
  if (n < 0) return kStatusRejected;
  if (solver->options != nullptr && solver->options[0] != 0) {
    return op_eigen_symmetric(solver, a, n, values, vectors);
  }
  return op_eigen_general(solver, a, n, values, vectors);
}

}  // namespace rs
