// The inverse operations: the full symmetric inverse of a symmetric
// positive definite matrix over the host's row-major array, trusting the
// input or checking it first.
#include "api/op_spd_inverse.h"

#include <cmath>

#include "api/op_frame.h"
#include "api/solver.h"
#include "cholesky/spd_inverse.h"
#include "common/constants.h"
#include "common/dense_view.h"
#include "common/status.h"
#include "runtime/context.h"

namespace rs {
namespace {

// Result of the scan over every element: a missing value seen, and the
// largest magnitude.
struct InputScan {
  bool missing;
  double largest;
};

InputScan scan_input(const double* a, int32_t n) {
  const int64_t count = static_cast<int64_t>(n) * n;
  double largest = 0.0;
  for (int64_t k = 0; k < count; ++k) {
    const double x = a[k];
    if (is_missing_value(x)) return InputScan{true, largest};
    const double m = std::fabs(x);
    if (m > largest) largest = m;  // a NaN never compares greater
  }
  return InputScan{false, largest};
}

// The symmetric inverse proper: the sweep over all n variables of the
// array read as column-major (the same symmetric matrix; its lower triangle
// is the host's upper one), then the lower triangle mirrored into the upper.
int32_t spd_inverse_in_frame(SolverObject* solver, double* a, int32_t n) {
  OperationFrame frame(solver);
  if (!frame.open(true)) return kStatusAllocationFailed;
  const int32_t status = spd_inverse(n, n, n, a, nullptr, nullptr, frame.context());
  if (status == kStatusOk) mirror_lower_to_upper(a, n);
  return frame.finish(status);
}

}  // namespace

int32_t check_symmetric_input(const double* a, int32_t n, int32_t* differences) {
  *differences = 0;
  const InputScan scan = scan_input(a, n);
  if (scan.missing) return kStatusMissingValue;
  const double t = scan.largest * kPivotTolerance;
  for (int32_t i = 1; i < n; ++i) {
    for (int32_t j = 0; j < i; ++j) {
      const double d = std::fabs(a[rm_offset(i, j, n)] - a[rm_offset(j, i, n)]);
      if (d > t) return kStatusAsymmetric;
      if (d != 0.0) ++*differences;
    }
  }
  return kStatusOk;
}

// op_spd_inverse: the host's n by n row-major array A, read in its upper
// triangle, becomes the full symmetric inverse.
//
// Statuses: kStatusOk; kStatusRejected for n < 0 or kStatusAllocationFailed
// when the context cannot be made (A unchanged); otherwise the sweep's own
// status (kStatusNoResources, kStatusWaitFailed, kStatusNotPositive,
// kStatusPivotOverflow, kStatusInterrupted), with A as
// the sweep left it, not mirrored.  Nothing is allocated but the context.
// Flops: n^3.
int32_t op_spd_inverse(SolverObject* solver, double* a, int32_t n) {
  if (n < 0) return kStatusRejected;
  return spd_inverse_in_frame(solver, a, n);
}

// op_spd_inverse_checked: as op_spd_inverse, after rejecting with
// kStatusRejected, before anything is made and with A unchanged, an array
// that check_symmetric_input refuses: one that holds a missing value
// anywhere (the strictly lower part included) or a pair A[i*n+j],
// A[j*n+i] whose difference exceeds kPivotTolerance times the largest
// magnitude in A (a NaN difference passes).
int32_t op_spd_inverse_checked(SolverObject* solver, double* a, int32_t n) {
  if (n < 0) return kStatusRejected;
  int32_t differences = 0;
  if (check_symmetric_input(a, n, &differences) != kStatusOk) return kStatusRejected;
  return spd_inverse_in_frame(solver, a, n);
}

}  // namespace rs
