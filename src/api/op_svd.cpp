// The singular value decomposition operation: A = U diag(s) V' for the
// host's m by n row-major A, with the singular values in decreasing order
// and the full U (m by m) and V (n by n), both row-major with the singular
// vectors as columns.
#include <cstdint>

#include "api/op_frame.h"
#include "api/solver.h"
#include "common/dense_view.h"
#include "common/status.h"
#include "kernels/dense_helpers.h"
#include "svd/svd_driver.h"

namespace rs {

// op_svd: request->s (min(m, n)), request->u (m by m) and request->v (n by
// n) receive the decomposition; the host's A is only read.
//
// An empty matrix (min(m, n) = 0) makes nothing: the non-empty one of u and
// v is set to the identity and the call returns kStatusOk.  Otherwise, in this
// order: the context (no option set), then from the solver's pool, all
// zero-filled, the column-major copy of A (m*n doubles), the driver's
// workspace (svd_driver_work('A', m, n) doubles) and its integer workspace
// (8n int32).  Every byte count is formed in 64 bits before anything is
// made; one of kOperationByteLimit bytes or more, or a negative size, gives
// kStatusRejected with nothing made or written.
//
// Statuses: kStatusOk; kStatusRejected (range) or kStatusAllocationFailed
// (an array or the context); the driver's kStatusNoConvergence: A holds a
// NaN or an infinity (s, u and v untouched), or the bidiagonal solver did
// not converge (u then left column-major, s and v holding what
// the driver left).
int32_t op_svd(SolverObject* solver, const double* a, SvdRequest* request) {
  if (request == nullptr) return kStatusRejected;
  const int32_t m = request->m;
  const int32_t n = request->n;
  if (m < 0 || n < 0) return kStatusRejected;
  if (m == 0 || n == 0) {
    if (m > 0) matrix_set_identity(m, request->u, m);
    if (n > 0) matrix_set_identity(n, request->v, n);
    return kStatusOk;
  }

  const int64_t copy_count = static_cast<int64_t>(m) * n;
  // Once the copy alone reaches the limit the call is out of range, and
  // below that the workspace formula cannot wrap.
  if (operation_bytes(copy_count, sizeof(double)) < 0) return kStatusRejected;
  const int64_t work_count = svd_driver_work('A', m, n);
  const int64_t iwork_count = 8 * static_cast<int64_t>(n);
  if (operation_bytes(work_count, sizeof(double)) < 0 ||
      operation_bytes(iwork_count, sizeof(int32_t)) < 0) {
    return kStatusRejected;
  }

  OperationFrame frame(solver);
  if (!frame.open(false)) return kStatusRejected;
  double* const copy = frame.allocate<double>(copy_count, true);
  if (copy == nullptr) return frame.finish(kStatusRejected);
  double* const work = frame.allocate<double>(work_count, true);
  if (work == nullptr) return frame.finish(kStatusRejected);
  int32_t* const iwork = frame.allocate<int32_t>(iwork_count, true);
  if (iwork == nullptr) return frame.finish(kStatusRejected);

  copy_rowmajor_to_colmajor(a, copy, m, n);
  const int32_t status =
      svd_driver('A', m, n, copy, m, request->s, request->u, m, request->v, n, work, iwork);
  if (status != kStatusOk) return frame.finish(status);
  // Left singular vector k becomes column k of the row-major u; V' in
  // column-major order already is V in row-major order.
  transpose_square_in_place(request->u, m);
  return frame.finish(kStatusOk);
}

}  // namespace rs
