// Threaded triangular inverse: static schedule over the blocks.
#include "cholesky/tri_inverse_threaded.h"

#include "cholesky/tri_inverse_kernels.h"
#include "cholesky/tri_threaded_frame.h"
#include "common/blas.h"
#include "common/letters.h"

namespace rs {
namespace {

// Task (i, f), i >= f: block (i, f) of X = inv(L), by block rows from the
// bottom (X*L = I); in the packed upper storage the mirror image, block
// (f, i) of X = inv(U) from U*X = I.  Tasks go from the last block row up
// and, within a row, from the diagonal leftwards, so a task reads only
// blocks of earlier tasks (final X blocks) or blocks whose own task comes
// later (still L).  False when the worker must leave.
template <bool Upper>
bool inverse_task(const TriWorkerRun<Upper>& r, int32_t i, int32_t f) {
  const int32_t v = r.v;
  const int32_t nb = r.nb;
  const int32_t h = r.rows(i);
  if (i == f) {
    // Block (i+1, i) has read L(i,i).
    if (i < v - 1) r.wait(i + 1, i, 1);
    if (r.stopped()) return false;
    tri_inverse(Upper ? kUpper : kLower, h, r.block(i, i), r.ld_of(i, i));
    r.publish(i, i, 1);
    return true;
  }
  // Block (i+1, f) has read L(i,f); X(i,i) is final.
  if (i < v - 1) r.wait(i + 1, f, 1);
  r.wait(i, i, 1);
  if (r.stopped()) return false;
  double* target = r.block(i, f);
  const int32_t ldt = r.ld_of(i, f);
  if constexpr (Upper) {
    // U(f,i) := U(f,i) * X(i,i)
    blas::dtrmm('R', 'U', 'N', 'N', nb, h, 1.0, r.block(i, i), r.ld_of(i, i), target, ldt);
  } else {
    // A(i,f) := X(i,i) * L(i,f)
    blas::dtrmm('L', 'L', 'N', 'N', h, nb, 1.0, r.block(i, i), r.ld_of(i, i), target, ldt);
  }
  for (int32_t j = i - 1; j > f; --j) {
    r.wait(i, j, 1);
    if (r.stopped()) return false;
    if constexpr (Upper) {
      // U(f,i) += U(f,j) * X(j,i)
      blas::dgemm('N', 'N', nb, h, nb, 1.0, r.block(j, f), r.ld_of(j, f), r.block(i, j),
                  r.ld_of(i, j), 1.0, target, ldt);
    } else {
      // A(i,f) += X(i,j) * L(j,f)
      blas::dgemm('N', 'N', h, nb, nb, 1.0, r.block(i, j), r.ld_of(i, j), r.block(j, f),
                  r.ld_of(j, f), 1.0, target, ldt);
    }
  }
  // Block (f, f) still holds the factor's diagonal block.
  if constexpr (Upper) {
    // U(f,i) := -inv(U(f,f)) * U(f,i)
    blas::dtrsm('L', 'U', 'N', 'N', nb, h, -1.0, r.block(f, f), r.ld_of(f, f), target, ldt);
  } else {
    // A(i,f) := -A(i,f) * inv(L(f,f))
    blas::dtrsm('R', 'L', 'N', 'N', h, nb, -1.0, r.block(f, f), r.ld_of(f, f), target, ldt);
  }
  r.publish(i, f, 1);
  return true;
}

}  // namespace

int32_t tri_inverse_threaded(int32_t n, int32_t upper, int32_t nb, int32_t lda, double* a,
                             SolverContext* ctx) {
  static constexpr TriThreadedRoutine kRoutine =
      tri_threaded_routine<&tri_inverse_worker_lower, &tri_inverse_worker_upper>(
          &tri_inverse, &HookTable::tri_inverse_lower, &HookTable::tri_inverse_upper);
  return tri_threaded_run(kRoutine, n, upper, nb, lda, a, ctx);
}

int32_t tri_inverse_worker_lower(CholeskyWorkerState* state) {
  return tri_worker_loop<false>(state, TriTaskOrder::kLastRowFirst, &inverse_task<false>);
}

int32_t tri_inverse_worker_upper(CholeskyWorkerState* state) {
  return tri_worker_loop<true>(state, TriTaskOrder::kLastRowFirst, &inverse_task<true>);
}

}  // namespace rs
