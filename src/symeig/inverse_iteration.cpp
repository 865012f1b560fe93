// Inverse iteration for eigenvectors of a symmetric tridiagonal matrix:
// LU factorisation of T_b - lambda*I with partial pivoting, a perturbed
// solve with the factors, modified Gram-Schmidt within groups of close
// eigenvalues.
#include "symeig/inverse_iteration.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "common/blas.h"
#include "common/dense_view.h"
#include "kernels/random_uniform.h"
#include "kernels/vector_norm.h"
#include "symeig/symeig_tuning.h"

namespace rs {

namespace {

// The factors of T_b - lambda*I = P*L*U for a block of size s >= 2: U has
// diagonal u0 (s), super-diagonals u1 (s - 1) and u2 (s - 2); L has the
// multipliers l (s - 1); pivot(k) = 1 when rows k and k+1 were exchanged.
struct TridiagFactors {
  double* u1;
  double* l;
  double* u0;
  double* u2;
  int32_t* pivot;
};

// Factors the block held in f (u0 = diagonal, u1 = l = sub-diagonal) in
// place, choosing at each step the row of the larger scaled pivot.
void factor_shifted(int32_t s, double lambda, const TridiagFactors& f) {
  double* const u0 = f.u0;
  double* const u1 = f.u1;
  double* const l = f.l;
  double* const u2 = f.u2;
  u0[0] -= lambda;
  f.pivot[s - 1] = 0;
  double scale1 = std::fabs(u0[0]) + std::fabs(u1[0]);
  for (int32_t k = 0; k + 1 < s; ++k) {
    const bool inner = k < s - 2;
    u0[k + 1] -= lambda;
    double scale2 = std::fabs(l[k]) + std::fabs(u0[k + 1]);
    if (inner) scale2 += std::fabs(u1[k + 1]);
    if (l[k] == 0.0) {
      f.pivot[k] = 0;
      scale1 = scale2;
      if (inner) u2[k] = 0.0;
      continue;
    }
    const double piv1 = std::fabs(u0[k]) / scale1;
    const double piv2 = std::fabs(l[k]) / scale2;
    if (piv2 <= piv1) {
      f.pivot[k] = 0;
      scale1 = scale2;
      l[k] = l[k] / u0[k];
      u0[k + 1] -= l[k] * u1[k];
      if (inner) u2[k] = 0.0;
    } else {
      f.pivot[k] = 1;
      const double mult = u0[k] / l[k];
      u0[k] = l[k];
      const double t = u0[k + 1];
      u0[k + 1] = u1[k] - mult * t;
      if (inner) {
        u2[k] = u1[k + 1];
        u1[k + 1] = -mult * u2[k];
      }
      u1[k] = t;
      l[k] = mult;
    }
  }
}

// Tolerance of the perturbed solve: a small multiple of the largest entry
// of U.
double solve_tolerance(int32_t s, const TridiagFactors& f) {
  double big = std::max({std::fabs(f.u0[0]), std::fabs(f.u0[1]), std::fabs(f.u1[0])});
  for (int32_t k = 2; k < s; ++k) {
    big = std::max({big, std::fabs(f.u0[k]), std::fabs(f.u1[k - 1]), std::fabs(f.u2[k - 2])});
  }
  return kHalfUnitRoundoff * big;
}

// x := inv(U)*inv(L)*P'*x, where a diagonal entry of U too small for the
// quotient is perturbed by +-tol, 2*tol, 4*tol, ... (or, when below the
// safe minimum, the quotient is rescaled if that does not overflow).
void solve_perturbed(int32_t s, const TridiagFactors& f, double tol, double* x) {
  for (int32_t k = 1; k < s; ++k) {
    if (f.pivot[k - 1] == 0) {
      x[k] -= f.l[k - 1] * x[k - 1];
    } else {
      const double prev = x[k - 1];
      x[k - 1] = x[k];
      x[k] = prev - f.l[k - 1] * x[k - 1];
    }
  }
  for (int32_t k = s - 1; k >= 0; --k) {
    double t = x[k];
    if (k + 1 < s) t -= f.u1[k] * x[k + 1];
    if (k + 2 < s) t -= f.u2[k] * x[k + 2];
    double a = f.u0[k];
    double pert = a >= 0.0 ? tol : -tol;
    while (std::fabs(a) < 1.0) {
      if (std::fabs(a) < kSafeTiny) {
        if (std::fabs(t) / kInvIterRescale < std::fabs(a)) {
          t *= kInvIterRescale;
          a *= kInvIterRescale;
          break;
        }
      } else if (std::fabs(t) <= std::fabs(a) * kInvIterOverflow) {
        break;
      }
      a += pert;
      pert *= 2.0;
    }
    x[k] = t / a;
  }
}

}  // namespace

void symeig_inverse_iteration(int32_t n, const double* d, const double* e, int32_t m,
                              const double* w, const int32_t* iblock, const int32_t* isplit,
                              double* z_data, int32_t ldz, double* work, int32_t* iwork,
                              int32_t* ifail, int32_t* info) {
  *info = 0;
  if (m <= 0) return;
  DenseMatrix z{z_data, ldz};
  if (n == 1) {
    z(0, 0) = 1.0;
    return;
  }
  if (iblock[m - 1] < 0) return;

  int32_t seed[4] = {1, 1, 1, 1};
  int32_t j = 0;
  double lambda_prev = 0.0;
  for (int32_t b = 0; b <= iblock[m - 1]; ++b) {
    const int32_t r0 = b == 0 ? 0 : isplit[b - 1];
    const int32_t r1 = isplit[b];
    const int32_t s = r1 - r0;
    double* const x = work;
    const TridiagFactors f{work + s, work + 2 * static_cast<int64_t>(s),
                           work + 3 * static_cast<int64_t>(s), work + 4 * static_cast<int64_t>(s),
                           iwork};

    double onenrm = 0.0, ortol = 0.0, dtpcrt = 0.0;
    if (s > 1) {
      for (int32_t i = r0; i < r1; ++i) {
        double row = std::fabs(d[i]);
        if (i > r0) row += std::fabs(e[i - 1]);
        if (i + 1 < r1) row += std::fabs(e[i]);
        onenrm = std::max(onenrm, row);
      }
      ortol = kInvIterOrthoFactor * onenrm;
      dtpcrt = std::sqrt(kInvIterNormNumerator / s);
    }
    int32_t group = j;  // first column of the current group of close eigenvalues

    for (int32_t k = 0; j < m && iblock[j] == b; ++k) {
      double lambda = w[j];
      if (s == 1) {
        x[0] = 1.0;
      } else {
        if (k > 0) {
          const double sep = kInvIterPerturbFactor * std::fabs(kUnitRoundoff * lambda);
          if (lambda - lambda_prev < sep) lambda = lambda_prev + sep;
        }
        random_fill_uniform(s, seed, x);
        // u1 := e(r0..r1-2), l := e(r0..r1-2), u0 := d(r0..r1-1)
        blas::dcopy(s - 1, e + r0, 1, f.u1, 1);
        blas::dcopy(s - 1, e + r0, 1, f.l, 1);
        blas::dcopy(s, d + r0, 1, f.u0, 1);
        factor_shifted(s, lambda, f);
        const double tol = solve_tolerance(s, f);

        int32_t norm_checks = 0;
        bool accepted = false;
        for (int32_t pass = 1;; ++pass) {
          // i := argmax |x(i)|; x := x * (s*onenrm*max(unit, |u0(s-1)|) / |x(i)|)
          int32_t jmax = blas::idamax(s, x, 1) - 1;
          const double scl = static_cast<double>(s) * onenrm *
                             std::max(kUnitRoundoff, std::fabs(f.u0[s - 1])) / std::fabs(x[jmax]);
          blas::dscal(s, scl, x, 1);
          solve_perturbed(s, f, tol, x);

          if (k > 0) {
            if (std::fabs(lambda - lambda_prev) > ortol) group = j;
            for (int32_t i = group; i < j; ++i) {
              const double* zi = z.at(r0, i);
              // x := x - (x'*z_i)*z_i
              const double dot = blas::ddot(s, x, 1, zi, 1);
              blas::daxpy(s, -dot, zi, 1, x, 1);
            }
          }

          // i := argmax |x(i)|: the norm criterion |x(i)| >= sqrt(0.1/s)
          jmax = blas::idamax(s, x, 1) - 1;
          if (std::fabs(x[jmax]) >= dtpcrt) ++norm_checks;
          if (pass == kInvIterMaxPasses) break;
          if (norm_checks == kInvIterNormChecks) {
            accepted = true;
            break;
          }
        }

        if (accepted) {
          // x := x * (sigma/||x||_2), sigma the sign of x(argmax |x(i)|)
          const int32_t jmax = blas::idamax(s, x, 1) - 1;
          const double nrm = norm2(s, x, 1);
          const double scl = (x[jmax] < 0.0 ? -1.0 : 1.0) / nrm;
          blas::dscal(s, scl, x, 1);
        } else {
          ifail[*info] = j;
          ++*info;
        }
      }

      double* const col = z.at(0, j);
      for (int32_t i = 0; i < r0; ++i) col[i] = 0.0;
      for (int32_t i = r1; i < n; ++i) col[i] = 0.0;
      // Z(r0..r1-1, j) := x
      blas::dcopy(s, x, 1, col + r0, 1);
      lambda_prev = lambda;
      ++j;
    }
  }
}

}  // namespace rs
