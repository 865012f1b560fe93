// The Cholesky root operation: U with A = U'U over the host's row-major
// array.
#include "api/op_frame.h"
#include "api/solver.h"
#include "cholesky/chol_block_size.h"
#include "cholesky/chol_threaded.h"
#include "common/status.h"
#include "runtime/context.h"

namespace rs {

// op_cholesky: the host's n by n row-major array A, read in its upper
// triangle, becomes U with A = U'U, zeros below the diagonal.  The row-major
// array read as column-major is the same symmetric matrix, its lower
// triangle the host's upper one, so the driver factors it in place into L
// with L' = U in the host's view.
//
// Statuses: kStatusOk; kStatusRejected for n < 0 or kStatusAllocationFailed
// when the context cannot be made (A is then unchanged); otherwise the
// driver's own status (kStatusNoResources, kStatusNotPositive,
// kStatusPivotOverflow, kStatusInterrupted), after which
// the strictly lower part is zeroed as well.  Flops: n^3/3.
int32_t op_cholesky(SolverObject* solver, double* a, int32_t n) {
  if (n < 0) return kStatusRejected;
  OperationFrame frame(solver);
  if (!frame.open(false)) return kStatusAllocationFailed;
  SolverContext* ctx = frame.context();
  const int32_t nb = chol_block_size(n, 0, ctx);
  const int32_t set = context_set_option(ctx, kOptionStrict, 1);
  if (set != kStatusOk) return frame.finish(set);
  const int32_t status = chol_factor_threaded(n, 0, nb, n, a, nullptr, ctx);
  zero_lower_rowmajor(a, n);
  return frame.finish(status);
}

}  // namespace rs
