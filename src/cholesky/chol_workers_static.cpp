// Static-schedule workers of the blocked Cholesky factorisation: every
// thread owns a fixed round-robin share of the blocks and waits for their
// inputs on completion flags.
#include "cholesky/chol_recursive.h"
#include "cholesky/chol_workers.h"
#include "cholesky/cholesky_tuning.h"
#include "common/blas.h"
#include "common/status.h"
#include "runtime/atomics.h"
#include "runtime/host_services.h"
#include "runtime/spin_pause.h"

namespace rs {
namespace {

// A static worker's view of its run.
struct StaticWorker {
  CholeskyWorkerState* s;
  HostThreadContext* self;  // this thread's own context, polled in every wait
};

inline int32_t rows_of(const CholeskyWorkerState* s, int32_t i) {
  return chol_block_rows(i, s->blocks, s->block_size, s->last_size);
}

inline AtomicCounter* flag_of(const CholeskyWorkerState* s, int32_t i, int32_t j) {
  return s->done_flags + chol_table_index(i, j, s->blocks);
}

// Leaves the worker's remaining blocks undone after its own thread was
// interrupted: the abort word tells every other worker not to wait for
// them.
int32_t leave_interrupted(const StaticWorker& w) {
  if (w.s->abort != nullptr) atomic_add_fetch(&w.s->abort->value, 1);
  return kStatusInterrupted;
}

// Spins until the flag is final.  False when the worker must leave instead:
// its own thread was interrupted (the abort word is then raised) or the run
// was aborted.
bool wait_final(const AtomicCounter* flag, const StaticWorker& w) {
  int32_t passes = 0;
  while (atomic_counter_load(flag) < 1) {
    if (interrupt_requested(w.self)) {
      leave_interrupted(w);
      return false;
    }
    if (chol_run_aborted(w.s)) return false;
    spin_pause(&passes);
  }
  return true;
}

// A failing diagonal block: the failure is recorded, every other worker
// told to leave, and the calling thread interrupted so that an
// interruptible first wait of the driver ends.  An interrupt that is
// already pending (the host's own) is left alone and not recorded, so the
// driver will not withdraw it.
void report_failure(const StaticWorker& w) {
  CholeskyWorkerState* s = w.s;
  atomic_add_fetch(&s->finished->value, kCholFinishedFailure);
  if (s->abort != nullptr) atomic_add_fetch(&s->abort->value, 1);
  HostThreadContext* caller = s->handles[s->thread_count - 1];
  if (caller != nullptr && !interrupt_requested(caller)) {
    if (s->caller_raised != nullptr) atomic_add_fetch(&s->caller_raised->value, 1);
    thread_interrupt(caller, 0);
  }
}

// Block (c, i), c >= i, of the lower storage; for the packed upper storage
// the transposed block (i, c) of block row i.
template <bool Upper>
inline double* block_of(const CholeskyWorkerState* s, int32_t c, int32_t i) {
  if constexpr (Upper) {
    return chol_upper_block(s->a, s->lda, s->block_size, s->blocks, s->last_size, i, c);
  } else {
    return chol_lower_block(s->a, s->lda, s->block_size, c, i);
  }
}

// One own block (c, i).  Returns 0 when the block is final, else the
// worker's result.
template <bool Upper>
int32_t own_block(const StaticWorker& w, int32_t c, int32_t i) {
  CholeskyWorkerState* s = w.s;
  const int32_t nb = s->block_size;
  const int32_t m = rows_of(s, c);
  const int32_t ld = s->lda;
  double* target = block_of<Upper>(s, c, i);

  for (int32_t j = 0; j < i; ++j) {
    if (c != i && !wait_final(flag_of(s, i, j), w)) return kStatusInterrupted;
    if (!wait_final(flag_of(s, c, j), w)) return kStatusInterrupted;
    if (c == i) {
      if constexpr (Upper) {
        // U(c,c) := U(c,c) - U(j,c)' * U(j,c)
        blas::dsyrk('U', 'T', m, nb, -1.0, block_of<true>(s, c, j), nb, 1.0, target, m);
      } else {
        // A(c,c) := A(c,c) - A(c,j) * A(c,j)'
        blas::dsyrk('L', 'N', m, nb, -1.0, block_of<false>(s, c, j), ld, 1.0, target, ld);
      }
    } else {
      if constexpr (Upper) {
        // U(i,c) := U(i,c) - U(j,i)' * U(j,c)
        blas::dgemm('T', 'N', nb, m, nb, -1.0, block_of<true>(s, i, j), nb, block_of<true>(s, c, j),
                    nb, 1.0, target, nb);
      } else {
        // A(c,i) := A(c,i) - A(c,j) * A(i,j)'
        blas::dgemm('N', 'T', m, nb, nb, -1.0, block_of<false>(s, c, j), ld,
                    block_of<false>(s, i, j), ld, 1.0, target, ld);
      }
    }
  }

  if (c == i) {
    const double* tv =
        s->tol_vector != nullptr ? s->tol_vector + static_cast<int64_t>(c) * nb : nullptr;
    const int32_t status = Upper
                               ? chol_factor_upper_recursive(m, target, m, s->tol, tv, s->strict)
                               : chol_factor_lower_recursive(m, target, ld, s->tol, tv, s->strict);
    if (status != kStatusOk) {
      report_failure(w);
      return status;
    }
  } else {
    if (!wait_final(flag_of(s, i, i), w)) return kStatusInterrupted;
    if constexpr (Upper) {
      // U(i,c) := U(i,i)^-T * U(i,c)
      blas::dtrsm('L', 'U', 'T', 'N', nb, m, 1.0, block_of<true>(s, i, i), nb, target, nb);
    } else {
      // A(c,i) := A(c,i) * L(i,i)^-T
      blas::dtrsm('R', 'L', 'T', 'N', m, nb, 1.0, block_of<false>(s, i, i), ld, target, ld);
    }
  }
  atomic_add_fetch(&flag_of(s, c, i)->value, 1);
  return kStatusOk;
}

template <bool Upper>
int32_t static_worker(CholeskyWorkerState* s) {
  const StaticWorker w{s, current_thread()};
  const int32_t v = s->blocks;
  const int32_t t = s->thread_index;
  const int32_t threads = s->thread_count;
  // Blocks numbered column by column; this thread owns t, t + T, ...
  int64_t number = 0;
  for (int32_t i = 0; i < v; ++i) {
    for (int32_t c = i; c < v; ++c, ++number) {
      if (number % threads != t) continue;
      const int32_t status = own_block<Upper>(w, c, i);
      if (status != kStatusOk) return status;
    }
  }
  return kStatusOk;
}

}  // namespace

int32_t chol_worker_static_lower(CholeskyWorkerState* state) { return static_worker<false>(state); }
int32_t chol_worker_static_upper(CholeskyWorkerState* state) { return static_worker<true>(state); }

int32_t chol_entry_static_lower(void* state) {
  return chol_worker_static_lower(static_cast<CholeskyWorkerState*>(state));
}
int32_t chol_entry_static_upper(void* state) {
  return chol_worker_static_upper(static_cast<CholeskyWorkerState*>(state));
}

}  // namespace rs
