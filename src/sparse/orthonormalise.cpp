// Gram-Schmidt orthonormalisation of vector blocks with random restarts.
#include "sparse/orthonormalise.h"

#include <cmath>
#include <cstring>

#include "common/blas.h"
#include "common/status.h"
#include "kernels/random_uniform.h"
#include "sparse/sparse_tuning.h"

namespace rs {
namespace {

// A leading dimension acceptable to the BLAS for n rows, n possibly 0.
inline int32_t blas_ld(int32_t ld) { return ld > 1 ? ld : 1; }

enum class Verdict { kAccepted, kDependent, kAgain };

}  // namespace

int32_t basis_extend_orthonormal(int32_t j0, int32_t j1, double* v, int32_t* seed, int32_t n,
                                 double* work) {
  if (j0 > j1) return kStatusOk;
  const int32_t ld = blas_ld(n);
  for (int32_t j = j0; j <= j1; ++j) {
    double* vj = v + static_cast<int64_t>(j) * n;
    int32_t restarts = 0;
    for (;;) {
      double t = 0.0;     // norm before the pass
      double norm = 0.0;  // norm after it, estimated or measured
      Verdict verdict = Verdict::kAgain;
      for (int32_t pass = 1; pass <= kBasisExtendPasses && verdict == Verdict::kAgain; ++pass) {
        if (pass == 1) t = blas::dnrm2(n, vj, 1);
        double hh = 0.0;
        if (j >= 1 && n > 0) {
          // h := V0' * v
          blas::dgemv('T', n, j, 1.0, v, ld, vj, 1, 0.0, work, 1);
          // v := v - V0 * h
          blas::dgemv('N', n, j, -1.0, v, ld, work, 1, 1.0, vj, 1);
          hh = blas::ddot(j, work, 1, work, 1);
        }
        // Pythagoras: what the projection left of the norm.
        const double d = t * t - hh;
        norm = d > 0.0 ? std::sqrt(d) : 0.0;
        const bool last = pass == kBasisExtendPasses;
        if (norm < kBasisEstimateRatio * t || last) {
          // The estimate has lost its accuracy (or this is the second
          // pass): measure.
          norm = blas::dnrm2(n, vj, 1);
        }
        if (norm <= kBasisDependentRatio * t) {
          verdict = Verdict::kDependent;
        } else if (norm > kBasisKeepRatio * t) {
          verdict = Verdict::kAccepted;
        } else if (last) {
          verdict = Verdict::kDependent;
        } else {
          t = norm;
        }
      }
      if (verdict == Verdict::kAccepted) {
        // v := v / norm
        blas::dscal(n, 1.0 / norm, vj, 1);
        break;
      }
      if (restarts == kBasisRestarts) return kStatusNoIndependentVector;
      random_fill_uniform(n, seed, vj);
      ++restarts;
    }
  }
  return kStatusOk;
}

int32_t basis_orthonormalize_against(int32_t p, double* x, int32_t ldx, int32_t k, const double* q,
                                     int32_t n, double* work) {
  const int32_t ldq = blas_ld(n);
  const int64_t ld = ldx;
  int32_t c = 0;
  while (c < p) {
    double* xc = x + c * ld;
    bool dropped = false;
    for (int32_t pass = 1; pass <= kBasisAgainstPasses; ++pass) {
      if (k > 0) {
        // h := Q' * x
        blas::dgemv('T', n, k, 1.0, q, ldq, xc, 1, 0.0, work, 1);
        // x := x - Q * h
        blas::dgemv('N', n, k, -1.0, q, ldq, work, 1, 1.0, xc, 1);
      }
      if (c > 0) {
        // h := X(:, 0..c-1)' * x
        blas::dgemv('T', n, c, 1.0, x, ldx, xc, 1, 0.0, work, 1);
        // x := x - X(:, 0..c-1) * h
        blas::dgemv('N', n, c, -1.0, x, ldx, work, 1, 1.0, xc, 1);
      }
      const double nu = blas::dnrm2(n, xc, 1);
      if (nu < kBasisDropNorm) {
        dropped = true;
        break;
      }
      // x := x / nu
      blas::dscal(n, 1.0 / nu, xc, 1);
    }
    if (!dropped) {
      ++c;
      continue;
    }
    --p;
    if (c < p) {
      // Columns c+1..p move one place to the left; the regions overlap
      // (the source lies after the destination).  The last column ends at
      // its row n-1, so nothing past the caller's n by p block is read.
      const int64_t count = static_cast<int64_t>(p - c - 1) * ld + n;
      std::memmove(xc, xc + ld, static_cast<size_t>(count) * sizeof(double));
    }
  }
  return p;
}

}  // namespace rs
