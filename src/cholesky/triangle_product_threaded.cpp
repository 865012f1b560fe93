// Threaded triangle product: static schedule over the blocks, ordered by
// counters of finished reads.
#include "cholesky/triangle_product_threaded.h"

#include "cholesky/tri_inverse_kernels.h"
#include "cholesky/tri_threaded_frame.h"
#include "common/blas.h"
#include "common/letters.h"

namespace rs {
namespace {

// Task (i, c), c <= i: block (i, c) of X'X, by block rows from the top; in
// the packed upper storage the mirror image, block (c, i) of X*X'.
// Counter (i, i) counts the finished off-diagonal tasks of row i (which
// read X(i,i)); counter (i, c), c < i, counts the finished reads of X(i,c):
// c + 1 from the diagonal task of row c (for itself and the c tasks of its
// row, all done before it), 1 from each task (k, c), c < k < i.  Both reach
// i once the block may be overwritten.  A task waits once, before its first
// kernel call.  False when the worker must leave.
template <bool Upper>
bool product_task(const TriWorkerRun<Upper>& r, int32_t i, int32_t c) {
  r.wait(i, c, i);
  if (r.stopped()) return false;
  const int32_t v = r.v;
  const int32_t nb = r.nb;
  const int32_t h = r.rows(i);
  double* diagonal = r.block(i, i);
  const int32_t ldd = r.ld_of(i, i);
  if (c == i) {
    triangle_product(Upper ? kUpper : kLower, h, diagonal, ldd);
    for (int32_t t = i + 1; t < v; ++t) {
      const int32_t ht = r.rows(t);
      if constexpr (Upper) {
        // upper(U(i,i)) += X(i,t) * X(i,t)'
        blas::dsyrk('U', 'N', nb, ht, 1.0, r.block(t, i), r.ld_of(t, i), 1.0, diagonal, ldd);
      } else {
        // lower(A(i,i)) += X(t,i)' * X(t,i)
        blas::dsyrk('L', 'T', nb, ht, 1.0, r.block(t, i), r.ld_of(t, i), 1.0, diagonal, ldd);
      }
      r.publish(t, i, i + 1);
    }
    return true;
  }
  double* target = r.block(i, c);
  const int32_t ldt = r.ld_of(i, c);
  if constexpr (Upper) {
    // U(c,i) := X(c,i) * X(i,i)'
    blas::dtrmm('R', 'U', 'T', 'N', nb, h, 1.0, diagonal, ldd, target, ldt);
  } else {
    // A(i,c) := X(i,i)' * X(i,c)
    blas::dtrmm('L', 'L', 'T', 'N', h, nb, 1.0, diagonal, ldd, target, ldt);
  }
  for (int32_t t = i + 1; t < v; ++t) {
    const int32_t ht = r.rows(t);
    if constexpr (Upper) {
      // U(c,i) += X(c,t) * X(i,t)'
      blas::dgemm('N', 'T', nb, nb, ht, 1.0, r.block(t, c), r.ld_of(t, c), r.block(t, i),
                  r.ld_of(t, i), 1.0, target, ldt);
    } else {
      // A(i,c) += X(t,i)' * X(t,c)
      blas::dgemm('T', 'N', nb, nb, ht, 1.0, r.block(t, i), r.ld_of(t, i), r.block(t, c),
                  r.ld_of(t, c), 1.0, target, ldt);
    }
    r.publish(t, c, 1);
  }
  r.publish(i, i, 1);
  return true;
}

}  // namespace

int32_t triangle_product_threaded(int32_t n, int32_t upper, int32_t nb, int32_t lda, double* a,
                                  SolverContext* ctx) {
  static constexpr TriThreadedRoutine kRoutine =
      tri_threaded_routine<&triangle_product_worker_lower, &triangle_product_worker_upper>(
          &triangle_product, &HookTable::product_lower, &HookTable::product_upper);
  return tri_threaded_run(kRoutine, n, upper, nb, lda, a, ctx);
}

int32_t triangle_product_worker_lower(CholeskyWorkerState* state) {
  return tri_worker_loop<false>(state, TriTaskOrder::kFirstRowFirst, &product_task<false>);
}

int32_t triangle_product_worker_upper(CholeskyWorkerState* state) {
  return tri_worker_loop<true>(state, TriTaskOrder::kFirstRowFirst, &product_task<true>);
}

}  // namespace rs
