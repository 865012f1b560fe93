// The QR operation: A = Q*R for the host's m by n row-major A (m >= n), with
// the full m by m Q and the n by n upper triangular R, both row-major.
#include "api/op_frame.h"
#include "api/solver.h"
#include "common/status.h"
#include "kernels/dense_helpers.h"
#include "kernels/qr_factor.h"
#include "kernels/qr_generate_q.h"
#include "runtime/context.h"

namespace rs {

namespace {

// Workspace of qr_generate_q and of qr_factor per column (or row) of A:
// this many doubles cover qr_generate_q_work and qr_factor_work for every
// shape.
constexpr int64_t kQrOpWorkPerLine = 96;

}  // namespace

// op_qr: request->q (m by m) and request->r (n by n) receive Q and R;
// the host's A is only read.
//
// Working arrays from the solver's pool, in this order, none zero-filled:
// the column-major copy W of A (m*n doubles), the Q generator's workspace
// (kQrOpWorkPerLine*max(m, n)), the Q work array (m*m), tau (min(m, n))
// and the factorisation's workspace (kQrOpWorkPerLine*n).  Byte counts are
// formed in 64 bits; an array of kOperationByteLimit bytes or more fails
// the call before anything is written.
//
// Statuses: kStatusOk; kStatusRejected for m < n or a negative size,
// kStatusAllocationFailed when the context or an array cannot be made
// (then q and r are untouched).
// Flops: 2*m*n^2 - 2/3*n^3 for R, 4*m^2*n - 4*m*n^2 + 4/3*n^3 for Q.
int32_t op_qr(SolverObject* solver, const double* a, QrRequest* request) {
  if (request == nullptr) return kStatusRejected;
  const int32_t m = request->m;
  const int32_t n = request->n;
  if (m < 0 || n < 0 || m < n) return kStatusRejected;

  OperationFrame frame(solver);
  if (!frame.open(false)) return kStatusAllocationFailed;
  const int64_t m64 = m, n64 = n;
  const int64_t mx = m64 > n64 ? m64 : n64;
  double* w = frame.allocate<double>(m64 * n64, false);
  if (w == nullptr) return frame.finish(kStatusAllocationFailed);
  double* gen_work = frame.allocate<double>(kQrOpWorkPerLine * mx, false);
  if (gen_work == nullptr) return frame.finish(kStatusAllocationFailed);
  double* qwork = frame.allocate<double>(m64 * m64, false);
  if (qwork == nullptr) return frame.finish(kStatusAllocationFailed);
  double* tau = frame.allocate<double>(n64, false);  // min(m, n) = n
  if (tau == nullptr) return frame.finish(kStatusAllocationFailed);
  double* fac_work = frame.allocate<double>(kQrOpWorkPerLine * n64, false);
  if (fac_work == nullptr) return frame.finish(kStatusAllocationFailed);
  const int32_t set = context_set_option(frame.context(), kOptionStrict, 1);
  if (set != kStatusOk) return frame.finish(set);

  // W := A in column-major order (the row-major A read as column-major is
  // the n by m matrix A').
  matrix_copy_transposed(n, m, a, n, w, m);
  qr_factor(m, n, w, m, tau, fac_work);

  // r := the upper triangle of W in row-major order, zeros below.
  double* r = request->r;
  matrix_copy_transposed(n, n, w, m, r, n);
  zero_lower_rowmajor(r, n);

  double* q_col;  // Q in column-major order, leading dimension m
  if (m == n) {
    qr_generate_q(m, n, n, w, m, tau, gen_work);
    q_col = w;
  } else {
    matrix_copy(m, n, w, m, qwork, m);
    qr_generate_q(m, m, n, qwork, m, tau, gen_work);
    q_col = qwork;
  }
  // q := Q in row-major order.
  matrix_copy_transposed(m, m, q_col, m, request->q, m);
  return frame.finish(kStatusOk);
}

}  // namespace rs
