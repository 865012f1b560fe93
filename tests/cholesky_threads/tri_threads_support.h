// Shared pieces of the tests of the threaded triangular inverse and
// triangle product on host threads: the two routines side by side, a
// triangle in the storage of a run (guarded lower storage or packed upper
// storage), and one run with a given thread count on the fixture's host.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cholesky/inverse_test_util.h"
#include "cholesky/tri_inverse_kernels.h"
#include "cholesky/tri_inverse_threaded.h"
#include "cholesky/triangle_product_threaded.h"
#include "threads_test_support.h"

namespace tritest {

using rstest::Mat;

using ThreadedFn = int32_t (*)(int32_t, int32_t, int32_t, int32_t, double*, rs::SolverContext*);
using KernelFn = void (*)(char, int32_t, double*, int32_t);

struct Routine {
  const char* name;
  ThreadedFn threaded;
  KernelFn kernel;
};
inline const Routine kRoutines[] = {
    {"inverse", &rs::tri_inverse_threaded, &rs::tri_inverse},
    {"product", &rs::triangle_product_threaded, &rs::triangle_product},
};

// A triangle in the storage of a run: the lower triangle with leading
// dimension n + 3 and everything else guarded, or the upper triangle in the
// packed block-row storage of block size nb.
struct Storage {
  bool lower = true;
  int32_t n = 0, nb = 0;
  Mat full;                    // lower storage
  std::vector<double> packed;  // packed upper storage

  Storage(const Mat& t, int32_t block, bool is_lower) : lower(is_lower), n(t.n), nb(block) {
    if (lower) {
      full = invtest::guarded_triangle(t, true);
    } else {
      packed = invtest::pack_block_rows(t, nb);
    }
  }
  double* data() { return lower ? full.data() : packed.data(); }
  int32_t lda() const { return lower ? full.ld : 0; }
  // The triangle as a full matrix (zeros elsewhere).
  Mat triangle() const {
    return lower ? invtest::triangle_of(full, true, false)
                 : invtest::unpack_block_rows(packed, n, nb);
  }
  // Entries outside the triangle that lost their guard.
  int64_t guard_damage() const {
    if (lower) return invtest::guard_damage(full, true);
    int64_t lost = 0;
    invtest::unpack_block_rows(packed, n, nb, &lost);
    return lost;
  }
};

// A well-conditioned triangle: the Cholesky factor (by LAPACK) of a
// diagonally dominant SPD matrix, which costs O(n^2) on this program's
// plain BLAS.
inline Mat factor_triangle(int32_t n, bool lower, uint64_t seed) {
  Mat a = rstest::dominant_spd(n, seed);
  EXPECT_EQ(invoracle::dpotrf(lower ? 'L' : 'U', n, a.data(), a.ld), 0);
  return invtest::triangle_of(a, lower, false);
}

// The plain kernel on the whole triangle t.
inline Mat kernel_result(const Routine& r, const Mat& t, bool lower) {
  Mat k = t;
  r.kernel(lower ? 'L' : 'U', t.n, k.data(), k.ld);
  return invtest::triangle_of(k, lower, false);
}

inline std::string describe(const Routine& r, bool lower, int32_t nb, int32_t threads) {
  return std::string(r.name) + (lower ? " lower" : " upper") + " nb " + std::to_string(nb) + " T " +
         std::to_string(threads);
}

// The host of rstest::ThreadsFixture ("host.cpucorecount" 16) and one run
// of a routine with a context of the fixture's pool whose thread count is
// raised to T (capped by the blocks inside the routine).
class TriThreadsFixture : public rstest::ThreadsFixture {
 protected:
  int32_t run(const Routine& r, Storage& s, int32_t threads) {
    int32_t st = 0;
    rs::SolverContext* ctx = rs::context_create(alloc_, 0, &st);
    if (ctx == nullptr) return -100;
    rs::context_set_option(ctx, rs::kOptionThreadCount, threads);
    const int32_t status = r.threaded(s.n, s.lower ? 0 : 1, s.nb, s.lda(), s.data(), ctx);
    rs::context_release(&ctx);
    return status;
  }
  // The same under the watchdog.
  int32_t run_watched(const Routine& r, Storage& s, int32_t threads) {
    return rstest::within_limit(r.name, [&] { return run(r, s, threads); });
  }
  // The run of one thread: every task in the schedule's own order on the
  // calling thread, the reference of the runs on several threads.
  Mat one_thread(const Routine& r, const Mat& t, int32_t nb, bool lower) {
    Storage s(t, nb, lower);
    EXPECT_EQ(run(r, s, 1), rs::kStatusOk);
    return s.triangle();
  }
};

}  // namespace tritest
