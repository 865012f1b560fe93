// Threaded triangular inverse: static schedule over the blocks.
#include "tri_inverse_threaded.h"

#include "common/blas.h"
#include "tri_inverse_kernels.h"
#include "tri_threaded_frame.h"

namespace rs {
namespace {

int32_t entry_lower(void* state) {
  return tri_inverse_worker_lower(static_cast<CholeskyWorkerState*>(state));
}
int32_t entry_upper(void* state) {
  return tri_inverse_worker_upper(static_cast<CholeskyWorkerState*>(state));
}

const TriThreadedRoutine kTriInverseRoutine = {
    &tri_inverse,
    &entry_lower,
    &entry_upper,
    &tri_inverse_worker_lower,
    &tri_inverse_worker_upper,
    &HookTable::tri_inverse_lower,
    &HookTable::tri_inverse_upper,
};

}  // namespace

int32_t tri_inverse_threaded(int32_t n, int32_t upper, int32_t nb, int32_t lda, double* a,
                             SolverContext* ctx) {
  return tri_threaded_run(kTriInverseRoutine, n, upper, nb, lda, a, ctx);
}

// Lower: task (i, f), i >= f, block row i of X = inv(L).  Tasks go from the
// last block row up and, within a row, from the diagonal leftwards, so a
// task reads only blocks of earlier tasks (final X blocks) or blocks whose
// own task comes later (still L).
int32_t tri_inverse_worker_lower(CholeskyWorkerState* state) {
  const TriWorker w = tri_worker_begin(state);
  const int32_t v = state->blocks;
  const int32_t nb = state->block_size;
  const int32_t lda = state->lda;
  const int32_t threads = state->thread_count;
  const int32_t me = state->thread_index;
  AtomicCounter* flags = state->done_flags;
  double* a = state->a;
  auto block = [&](int32_t i, int32_t j) { return chol_lower_block(a, lda, nb, i, j); };
  auto flag = [&](int32_t i, int32_t j) { return tri_block_counter(flags, i, j, v); };

  int64_t g = 0;
  for (int32_t i = v - 1; i >= 0; --i) {
    const int32_t h = chol_block_rows(i, v, nb, state->last_size);
    for (int32_t f = i; f >= 0; --f, ++g) {
      if (g % threads != me) continue;
      if (i == f) {
        // Block (i+1, i) has read L(i,i).
        if (i < v - 1) tri_worker_wait(flag(i + 1, i), 1, w);
        if (tri_worker_stopped(w)) return tri_worker_leave(w);
        tri_inverse('L', h, block(i, i), lda);
        tri_worker_publish(flag(i, i), 1);
        continue;
      }
      // Block (i+1, f) has read L(i, f); X(i, i) is final.
      if (i < v - 1) tri_worker_wait(flag(i + 1, f), 1, w);
      tri_worker_wait(flag(i, i), 1, w);
      if (tri_worker_stopped(w)) return tri_worker_leave(w);
      // A(i,f) := X(i,i) * L(i,f)
      blas::dtrmm('L', 'L', 'N', 'N', h, nb, 1.0, block(i, i), lda, block(i, f), lda);
      for (int32_t j = i - 1; j > f; --j) {
        tri_worker_wait(flag(i, j), 1, w);
        if (tri_worker_stopped(w)) return tri_worker_leave(w);
        // A(i,f) += X(i,j) * L(j,f)
        blas::dgemm('N', 'N', h, nb, nb, 1.0, block(i, j), lda, block(j, f), lda, 1.0, block(i, f),
                    lda);
      }
      // A(i,f) := -A(i,f) * inv(L(f,f))
      blas::dtrsm('R', 'L', 'N', 'N', h, nb, -1.0, block(f, f), lda, block(i, f), lda);
      tri_worker_publish(flag(i, f), 1);
    }
  }
  return kStatusOk;
}

// Upper, packed block-row storage: task (e, i), e <= i, block column i of
// X = inv(U), the mirror image of the lower worker.
int32_t tri_inverse_worker_upper(CholeskyWorkerState* state) {
  const TriWorker w = tri_worker_begin(state);
  const int32_t v = state->blocks;
  const int32_t nb = state->block_size;
  const int32_t n = state->lda;
  const int32_t last = state->last_size;
  const int32_t threads = state->thread_count;
  const int32_t me = state->thread_index;
  AtomicCounter* flags = state->done_flags;
  double* a = state->a;
  auto block = [&](int32_t i, int32_t j) { return chol_upper_block(a, n, nb, v, last, i, j); };
  auto flag = [&](int32_t i, int32_t j) { return tri_block_counter(flags, i, j, v); };

  int64_t g = 0;
  for (int32_t i = v - 1; i >= 0; --i) {
    const int32_t h = chol_block_rows(i, v, nb, last);
    for (int32_t e = i; e >= 0; --e, ++g) {
      if (g % threads != me) continue;
      if (e == i) {
        // Block (i, i+1) has read U(i,i).
        if (i < v - 1) tri_worker_wait(flag(i, i + 1), 1, w);
        if (tri_worker_stopped(w)) return tri_worker_leave(w);
        tri_inverse('U', h, block(i, i), h);
        tri_worker_publish(flag(i, i), 1);
        continue;
      }
      // Block (e, i+1) has read U(e, i); X(i, i) is final.
      if (i < v - 1) tri_worker_wait(flag(e, i + 1), 1, w);
      tri_worker_wait(flag(i, i), 1, w);
      if (tri_worker_stopped(w)) return tri_worker_leave(w);
      // A(e,i) := U(e,i) * X(i,i)
      blas::dtrmm('R', 'U', 'N', 'N', nb, h, 1.0, block(i, i), h, block(e, i), nb);
      for (int32_t j = i - 1; j > e; --j) {
        tri_worker_wait(flag(j, i), 1, w);
        if (tri_worker_stopped(w)) return tri_worker_leave(w);
        // A(e,i) += U(e,j) * X(j,i)
        blas::dgemm('N', 'N', nb, h, nb, 1.0, block(e, j), nb, block(j, i), nb, 1.0, block(e, i),
                    nb);
      }
      // A(e,i) := -inv(U(e,e)) * A(e,i)
      blas::dtrsm('L', 'U', 'N', 'N', nb, h, -1.0, block(e, e), nb, block(e, i), nb);
      tri_worker_publish(flag(e, i), 1);
    }
  }
  return kStatusOk;
}

}  // namespace rs
