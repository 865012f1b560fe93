// Right eigenvectors: back substitution through the diagonal blocks with
// the small shifted solve, then the blocked product with the Schur vectors.
#include "geneig/geneig_right_vectors.h"

#include <algorithm>
#include <cmath>

#include "common/blas.h"
#include "common/dense_view.h"
#include "geneig/geneig_small_solve.h"
#include "geneig/geneig_tuning.h"
#include "kernels/dense_helpers.h"

namespace rs {

namespace {

using ConstView = MatrixView<const double>;

// Solves (T(0:ki-1, 0:ki-1) - wr) x = rhs in place, x(ki) = 1 being given
// and x(0:ki-1) holding the right-hand side; rescales rows 0..ki when the
// small solves scale.
void back_substitute_real(int32_t ki, ConstView t, double wr, double smin, double* x, int32_t ldx) {
  double xs[4];
  double scale = 1.0;
  int32_t j = ki - 1;
  while (j >= 0) {
    if (j == 0 || t(j, j - 1) == 0.0) {
      geneig_small_solve(1, 1, smin, t.at(j, j), t.ld, &x[j], ldx, wr, 0.0, xs, 2, &scale);
      // x(0:ki) := scale * x(0:ki)
      if (scale != 1.0) blas::dscal(ki + 1, scale, x, 1);
      x[j] = xs[0];
      // x(0:j-1) := x(0:j-1) - x(j) * T(0:j-1, j)
      if (j > 0) blas::daxpy(j, -xs[0], t.at(0, j), 1, x, 1);
      j -= 1;
    } else {
      geneig_small_solve(2, 1, smin, t.at(j - 1, j - 1), t.ld, &x[j - 1], ldx, wr, 0.0, xs, 2,
                         &scale);
      if (scale != 1.0) blas::dscal(ki + 1, scale, x, 1);
      x[j - 1] = xs[0];
      x[j] = xs[1];
      if (j > 1) {
        // x(0:j-2) := x(0:j-2) - x(j-1) * T(0:j-2, j-1) - x(j) * T(0:j-2, j)
        blas::daxpy(j - 1, -xs[0], t.at(0, j - 1), 1, x, 1);
        blas::daxpy(j - 1, -xs[1], t.at(0, j), 1, x, 1);
      }
      j -= 2;
    }
  }
}

// The same for a complex shift wr + i wi: xr and xi (n apart) hold the
// real and imaginary parts; rows 0..ki-2 are solved.
void back_substitute_pair(int32_t ki, ConstView t, double wr, double wi, double smin, double* xr,
                          int32_t n) {
  double* const xi = xr + n;
  double xs[4];
  double scale = 1.0;
  int32_t j = ki - 2;
  while (j >= 0) {
    if (j == 0 || t(j, j - 1) == 0.0) {
      geneig_small_solve(1, 0, smin, t.at(j, j), t.ld, &xr[j], n, wr, wi, xs, 2, &scale);
      if (scale != 1.0) {
        // x(0:ki) := scale * x(0:ki), both parts
        blas::dscal(ki + 1, scale, xr, 1);
        blas::dscal(ki + 1, scale, xi, 1);
      }
      xr[j] = xs[0];
      xi[j] = xs[2];
      if (j > 0) {
        // x(0:j-1) := x(0:j-1) - x(j) * T(0:j-1, j), both parts
        blas::daxpy(j, -xs[0], t.at(0, j), 1, xr, 1);
        blas::daxpy(j, -xs[2], t.at(0, j), 1, xi, 1);
      }
      j -= 1;
    } else {
      geneig_small_solve(2, 0, smin, t.at(j - 1, j - 1), t.ld, &xr[j - 1], n, wr, wi, xs, 2,
                         &scale);
      if (scale != 1.0) {
        blas::dscal(ki + 1, scale, xr, 1);
        blas::dscal(ki + 1, scale, xi, 1);
      }
      xr[j - 1] = xs[0];
      xr[j] = xs[1];
      xi[j - 1] = xs[2];
      xi[j] = xs[3];
      if (j > 1) {
        // x(0:j-2) := x(0:j-2) - x(j-1) * T(0:j-2, j-1) - x(j) * T(0:j-2, j), both parts
        blas::daxpy(j - 1, -xs[0], t.at(0, j - 1), 1, xr, 1);
        blas::daxpy(j - 1, -xs[1], t.at(0, j), 1, xr, 1);
        blas::daxpy(j - 1, -xs[2], t.at(0, j - 1), 1, xi, 1);
        blas::daxpy(j - 1, -xs[3], t.at(0, j), 1, xi, 1);
      }
      j -= 2;
    }
  }
}

// Largest |xr(r)| + |xi(r)| over rows 0..rows-1.
double pair_max(int32_t rows, const double* xr, const double* xi) {
  double emax = 0.0;
  for (int32_t r = 0; r < rows; ++r) emax = std::max(emax, std::fabs(xr[r]) + std::fabs(xi[r]));
  return emax;
}

}  // namespace

int64_t geneig_right_vectors_work(int32_t n, int32_t back) {
  if (back != 1) return 2 * static_cast<int64_t>(n);
  constexpr int64_t kBlock = kGeneigVectorBlock;
  return 2 * kBlock * n + (kBlock * static_cast<int64_t>(sizeof(int32_t)) + 7) / 8;
}

void geneig_right_vectors(int32_t n, int32_t nk, const double* t_data, int32_t ldt, int32_t back,
                          double* vr_data, double* work) {
  const ConstView t{t_data, ldt};
  const DenseMatrix vr{vr_data, n};
  const DenseMatrix w{work, n};
  constexpr int32_t kBlock = kGeneigVectorBlock;
  int32_t* const iscomplex =
      reinterpret_cast<int32_t*>(work + 2 * kBlock * static_cast<int64_t>(n));
  int32_t iv = kBlock - 1;
  if (back == 1) matrix_set_zero(n, 2 * kBlock, work, n);

  int32_t ki = nk - 1;
  while (ki >= 0) {
    const bool pair = ki > 0 && !(t(ki, ki - 1) == 0.0);
    const double wr = t(ki, ki);
    if (!pair) {
      const double smin = kGeneigUlp * std::max(std::fabs(wr), kGeneigUlp);
      double* const x = back == 1 ? w.at(0, iv) : work;
      for (int32_t k = 0; k < ki; ++k) x[k] = -t(k, ki);
      x[ki] = 1.0;
      back_substitute_real(ki, t, wr, smin, x, n);
      if (back != 1) {
        // VR(0:ki, ki) := x(0:ki) / |x(p)|
        blas::dcopy(ki + 1, x, 1, vr.at(0, ki), 1);
        const int32_t p = blas::idamax(ki + 1, vr.at(0, ki), 1) - 1;
        const double remax = 1.0 / std::fabs(vr(p, ki));
        if (remax != 1.0) blas::dscal(ki + 1, remax, vr.at(0, ki), 1);
        for (int32_t k = ki + 1; k < n; ++k) vr(k, ki) = 0.0;
      } else {
        for (int32_t k = ki + 1; k < n; ++k) x[k] = 0.0;
        iscomplex[iv] = 0;
      }
    } else {
      const double sub = t(ki, ki - 1);
      const double sup = t(ki - 1, ki);
      const double wi = std::sqrt(std::fabs(sub)) * std::sqrt(std::fabs(sup));
      const double smin = kGeneigUlp * (std::fabs(wr) + std::fabs(wi));
      double* const xr = back == 1 ? w.at(0, iv - 1) : work;
      double* const xi = xr + n;
      if (std::fabs(sub) >= std::fabs(sup)) {
        xr[ki - 1] = 1.0;
        xi[ki] = wi / sup;
      } else {
        xr[ki - 1] = -wi / sub;
        xi[ki] = 1.0;
      }
      xi[ki - 1] = 0.0;
      xr[ki] = 0.0;
      for (int32_t k = 0; k < ki - 1; ++k) {
        xr[k] = -xr[ki - 1] * t(k, ki - 1);
        xi[k] = -xi[ki] * t(k, ki);
      }
      back_substitute_pair(ki, t, wr, wi, smin, xr, n);
      if (back != 1) {
        // VR(0:ki, ki-1:ki) := (xr, xi) / emax
        blas::dcopy(ki + 1, xr, 1, vr.at(0, ki - 1), 1);
        blas::dcopy(ki + 1, xi, 1, vr.at(0, ki), 1);
        const double remax = 1.0 / pair_max(ki + 1, xr, xi);
        blas::dscal(ki + 1, remax, vr.at(0, ki - 1), 1);
        blas::dscal(ki + 1, remax, vr.at(0, ki), 1);
        for (int32_t k = ki + 1; k < n; ++k) {
          vr(k, ki - 1) = 0.0;
          vr(k, ki) = 0.0;
        }
      } else {
        for (int32_t k = ki + 1; k < n; ++k) {
          xr[k] = 0.0;
          xi[k] = 0.0;
        }
        iscomplex[iv] = -1;
        iv -= 1;
        iscomplex[iv] = 1;
      }
    }

    const int32_t ki2 = pair ? ki - 1 : ki;
    if (back == 1) {
      if (iv < 2 || ki2 == 0) {
        const int32_t cols = kBlock - iv;
        // W(:, kBlock+iv : 2 kBlock-1) := VR(:, 0:ki2+cols-1) * W(0:ki2+cols-1, iv:kBlock-1)
        blas::dgemm('N', 'N', n, cols, ki2 + cols, 1.0, vr.data, n, w.at(0, iv), n, 0.0,
                    w.at(0, kBlock + iv), n);
        double remax = 1.0;
        for (int32_t c = iv; c < kBlock; ++c) {
          double* const col = w.at(0, kBlock + c);
          if (iscomplex[c] == 0) {
            const int32_t p = blas::idamax(n, col, 1) - 1;
            remax = 1.0 / std::fabs(col[p]);
          } else if (iscomplex[c] == 1) {
            remax = 1.0 / pair_max(n, col, col + n);
          }
          // A -1 column (imaginary part) reuses its real part's factor.
          if (remax != 1.0) blas::dscal(n, remax, col, 1);
        }
        matrix_copy(n, cols, w.at(0, kBlock + iv), n, vr.at(0, ki2), n);
        iv = kBlock - 1;
      } else {
        iv -= 1;
      }
    }
    ki = ki2 - 1;
  }
}

}  // namespace rs
