// Threaded triangle product: static schedule over the blocks, ordered by
// counters of finished reads.
#include "triangle_product_threaded.h"

#include "common/blas.h"
#include "tri_inverse_kernels.h"
#include "tri_threaded_frame.h"

namespace rs {
namespace {

int32_t entry_lower(void* state) {
  return triangle_product_worker_lower(static_cast<CholeskyWorkerState*>(state));
}
int32_t entry_upper(void* state) {
  return triangle_product_worker_upper(static_cast<CholeskyWorkerState*>(state));
}

const TriThreadedRoutine kTriangleProductRoutine = {
    &triangle_product,
    &entry_lower,
    &entry_upper,
    &triangle_product_worker_lower,
    &triangle_product_worker_upper,
    &HookTable::product_lower,
    &HookTable::product_upper,
};

}  // namespace

int32_t triangle_product_threaded(int32_t n, int32_t upper, int32_t nb, int32_t lda, double* a,
                                  SolverContext* ctx) {
  return tri_threaded_run(kTriangleProductRoutine, n, upper, nb, lda, a, ctx);
}

// Lower: task (i, c), c <= i, block (i, c) of X'X, rows from the top.
// Counter (i, i) counts the finished off-diagonal tasks of row i (which
// read X(i,i)); counter (i, c), c < i, counts the finished reads of X(i,c):
// c + 1 from the diagonal task of row c (for itself and the c tasks of its
// row, all done before it), 1 from each task (k, c), c < k < i.  Both reach
// i once the block may be overwritten.
int32_t triangle_product_worker_lower(CholeskyWorkerState* state) {
  const TriWorker w = tri_worker_begin(state);
  const int32_t v = state->blocks;
  const int32_t nb = state->block_size;
  const int32_t last = state->last_size;
  const int32_t lda = state->lda;
  const int32_t threads = state->thread_count;
  const int32_t me = state->thread_index;
  AtomicCounter* counters = state->done_flags;
  double* a = state->a;
  auto block = [&](int32_t i, int32_t j) { return chol_lower_block(a, lda, nb, i, j); };
  auto counter = [&](int32_t i, int32_t j) { return tri_block_counter(counters, i, j, v); };

  int64_t g = 0;
  for (int32_t i = 0; i < v; ++i) {
    const int32_t h = chol_block_rows(i, v, nb, last);
    for (int32_t c = 0; c <= i; ++c, ++g) {
      if (g % threads != me) continue;
      tri_worker_wait(counter(i, c), i, w);
      if (tri_worker_stopped(w)) return tri_worker_leave(w);
      if (c == i) {
        triangle_product('L', h, block(i, i), lda);
        for (int32_t t = i + 1; t < v; ++t) {
          const int32_t ht = chol_block_rows(t, v, nb, last);
          // lower(A(i,i)) += X(t,i)' * X(t,i)
          blas::dsyrk('L', 'T', nb, ht, 1.0, block(t, i), lda, 1.0, block(i, i), lda);
          tri_worker_publish(counter(t, i), i + 1);
        }
        continue;
      }
      // A(i,c) := X(i,i)' * X(i,c)
      blas::dtrmm('L', 'L', 'T', 'N', h, nb, 1.0, block(i, i), lda, block(i, c), lda);
      for (int32_t t = i + 1; t < v; ++t) {
        const int32_t ht = chol_block_rows(t, v, nb, last);
        // A(i,c) += X(t,i)' * X(t,c)
        blas::dgemm('T', 'N', nb, nb, ht, 1.0, block(t, i), lda, block(t, c), lda, 1.0, block(i, c),
                    lda);
        tri_worker_publish(counter(t, c), 1);
      }
      tri_worker_publish(counter(i, i), 1);
    }
  }
  return kStatusOk;
}

// Upper, packed block-row storage: task (c, i), c <= i, block (c, i) of
// X*X', the mirror image of the lower worker.
int32_t triangle_product_worker_upper(CholeskyWorkerState* state) {
  const TriWorker w = tri_worker_begin(state);
  const int32_t v = state->blocks;
  const int32_t nb = state->block_size;
  const int32_t last = state->last_size;
  const int32_t n = state->lda;
  const int32_t threads = state->thread_count;
  const int32_t me = state->thread_index;
  AtomicCounter* counters = state->done_flags;
  double* a = state->a;
  auto block = [&](int32_t i, int32_t j) { return chol_upper_block(a, n, nb, v, last, i, j); };
  auto counter = [&](int32_t i, int32_t j) { return tri_block_counter(counters, i, j, v); };

  int64_t g = 0;
  for (int32_t i = 0; i < v; ++i) {
    const int32_t h = chol_block_rows(i, v, nb, last);
    for (int32_t c = 0; c <= i; ++c, ++g) {
      if (g % threads != me) continue;
      tri_worker_wait(counter(c, i), i, w);
      if (tri_worker_stopped(w)) return tri_worker_leave(w);
      if (c == i) {
        triangle_product('U', h, block(i, i), h);
        for (int32_t t = i + 1; t < v; ++t) {
          const int32_t ht = chol_block_rows(t, v, nb, last);
          // upper(A(i,i)) += X(i,t) * X(i,t)'
          blas::dsyrk('U', 'N', nb, ht, 1.0, block(i, t), nb, 1.0, block(i, i), nb);
          tri_worker_publish(counter(i, t), i + 1);
        }
        continue;
      }
      // A(c,i) := X(c,i) * X(i,i)'
      blas::dtrmm('R', 'U', 'T', 'N', nb, h, 1.0, block(i, i), h, block(c, i), nb);
      for (int32_t t = i + 1; t < v; ++t) {
        const int32_t ht = chol_block_rows(t, v, nb, last);
        // A(c,i) += X(c,t) * X(i,t)'
        blas::dgemm('N', 'T', nb, nb, ht, 1.0, block(c, t), nb, block(i, t), nb, 1.0, block(c, i),
                    nb);
        tri_worker_publish(counter(c, t), 1);
      }
      tri_worker_publish(counter(i, i), 1);
    }
  }
  return kStatusOk;
}

}  // namespace rs
