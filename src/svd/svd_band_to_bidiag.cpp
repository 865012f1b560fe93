// Second stage of the two-stage bidiagonal reduction: a band matrix to
// bidiagonal form by plane rotations, the fill-in chased off the band in
// vector form across all pending rotations at once.
#include <cmath>

#include "common/blas.h"
#include "common/dense_view.h"
#include "svd/svd_bidiag_reduce_two_stage.h"
#include "svd/svd_rotation.h"

namespace rs {

namespace {

// Rotations for the pairs (x_p, y_p) = (x[p*incx], y[p*incy]), p < count:
// x_p := r_p, y_p := s_p, c[p*incc] := c_p with c_p x_p + s_p y_p = r_p:
//   y = 0: c = 1 (s = 0 stays);  x = 0: c = 0, s = 1, r = y;
//   |x| > |y|: t = y/x, tt = sqrt(1 + t^2), c = 1/tt, s = t c, r = x tt;
//   otherwise: t = x/y, tt = sqrt(1 + t^2), s = 1/tt, c = t s, r = y tt.
void rotations_generate_vector(int32_t count, double* x, int64_t incx, double* y, int64_t incy,
                               double* c, int64_t incc) {
  for (int32_t p = 0; p < count; ++p) {
    double& f = x[p * incx];
    double& g = y[p * incy];
    double& cs = c[p * incc];
    if (g == 0.0) {
      cs = 1.0;
    } else if (f == 0.0) {
      cs = 0.0;
      f = g;
      g = 1.0;
    } else if (std::fabs(f) > std::fabs(g)) {
      const double t = g / f;
      const double tt = std::sqrt(1.0 + t * t);
      cs = 1.0 / tt;
      g = t * cs;
      f = f * tt;
    } else {
      const double t = f / g;
      const double tt = std::sqrt(1.0 + t * t);
      const double sn = 1.0 / tt;
      cs = t * sn;
      f = g * tt;
      g = sn;
    }
  }
}

// (x_p, y_p) := (c_p x_p + s_p y_p, c_p y_p - s_p x_p) for p < count, the
// pairs incx and incy apart and the rotations incc apart.
void rotations_apply_vector(int32_t count, double* x, int64_t incx, double* y, int64_t incy,
                            const double* c, const double* s, int64_t incc) {
  for (int32_t p = 0; p < count; ++p) {
    const double xi = x[p * incx];
    const double yi = y[p * incy];
    const double cp = c[p * incc];
    const double sp = s[p * incc];
    x[p * incx] = cp * xi + sp * yi;
    y[p * incy] = cp * yi - sp * xi;
  }
}

}  // namespace

void svd_band_to_bidiag(int32_t n, int32_t kl, int32_t ku, double* ab_data, double* d, double* e,
                        double* work) {
  if (n < 1) return;
  const int32_t ldab = kl + ku + 1;
  const DenseMatrix ab{ab_data, ldab};
  double* const sn = work;      // sines, by column of the rotation
  double* const cs = work + n;  // cosines

  if (kl + ku > 1) {
    // Upper band: reduce to upper bidiagonal; lower band (ku = 0): to lower
    // bidiagonal first.
    const int32_t ml0 = ku > 0 ? 1 : 2;
    const int32_t mu0 = ku > 0 ? 2 : 1;
    const int32_t kb = kl + ku;
    const int32_t kb1 = kb + 1;
    const int64_t inca = static_cast<int64_t>(kb1) * ldab;
    int32_t nr = 0;
    int32_t j1 = kl + 1;  // column of the first pending rotation
    int32_t j2 = -ku;     // column of the last one
    for (int32_t i = 0; i < n; ++i) {
      int32_t ml = kl + 1;
      int32_t mu = ku + 1;
      for (int32_t kk = 0; kk < kb; ++kk) {
        j1 += kb;
        j2 += kb;
        // Rotations that annihilate the fill-in below the band (held in sn).
        if (nr > 0) {
          rotations_generate_vector(nr, ab.at(kb, j1 - kl - 1), inca, &sn[j1], kb1, &cs[j1], kb1);
        }
        // ... applied from the left, one band row pair at a time.
        for (int32_t l = 1; l <= kb; ++l) {
          const int32_t nrt = j2 - kl + l > n ? nr - 1 : nr;
          if (nrt > 0) {
            rotations_apply_vector(nrt, ab.at(kb - l, j1 - kl + l - 1), inca,
                                   ab.at(kb - l + 1, j1 - kl + l - 1), inca, &cs[j1], &sn[j1], kb1);
          }
        }
        if (ml > ml0) {
          if (ml <= n - i) {
            // Annihilate A(i + ml - 1, i) within the band from the left.
            double c, s, r;
            svd_rotation_generate(ab(ku + ml - 2, i), ab(ku + ml - 1, i), &c, &s, &r);
            cs[i + ml - 1] = c;
            sn[i + ml - 1] = s;
            ab(ku + ml - 2, i) = r;
            if (i < n - 1) {
              const int32_t len = ku + ml - 2 < n - i - 1 ? ku + ml - 2 : n - i - 1;
              // rows (i + ml - 2, i + ml - 1) of columns i+1.. := rotation * rows
              blas::drot(len, ab.at(ku + ml - 3, i + 1), ldab - 1, ab.at(ku + ml - 2, i + 1),
                         ldab - 1, c, s);
            }
          }
          ++nr;
          j1 -= kb1;
        }
        if (j2 + 1 + ku > n) {
          // The last rotation would act beyond the matrix.
          --nr;
          j2 -= kb1;
        }
        // The left rotations create A(j - 1, j + ku) above the band (in sn).
        for (int32_t j = j1; j <= j2; j += kb1) {
          sn[j + ku] = sn[j] * ab(0, j + ku);
          ab(0, j + ku) = cs[j] * ab(0, j + ku);
        }
        // Rotations that annihilate the fill-in above the band ...
        if (nr > 0) {
          rotations_generate_vector(nr, ab.at(0, j1 + ku - 1), inca, &sn[j1 + ku], kb1,
                                    &cs[j1 + ku], kb1);
        }
        // ... applied from the right: one rotation down two band columns at
        // a time while they are few, by band rows once they are many.
        if (nr >= 2 * kb) {
          for (int32_t l = 1; l <= kb; ++l) {
            const int32_t nrt = j2 + l > n ? nr - 1 : nr;
            if (nrt > 0) {
              rotations_apply_vector(nrt, ab.at(l, j1 + ku - 1), inca, ab.at(l - 1, j1 + ku), inca,
                                     &cs[j1 + ku], &sn[j1 + ku], kb1);
            }
          }
        } else {
          for (int32_t j = j1; j <= j2; j += kb1) {
            const int32_t len = kb < n - j ? kb : n - j;
            // columns (j + ku - 1, j + ku) := columns * rotation
            blas::drot(len, ab.at(1, j + ku - 1), 1, ab.at(0, j + ku), 1, cs[j + ku], sn[j + ku]);
          }
        }
        if (ml == ml0 && mu > mu0) {
          if (mu <= n - i) {
            // Annihilate A(i, i + mu - 1) within the band from the right.
            double c, s, r;
            svd_rotation_generate(ab(ku - mu + 2, i + mu - 2), ab(ku - mu + 1, i + mu - 1), &c, &s,
                                  &r);
            cs[i + mu - 1] = c;
            sn[i + mu - 1] = s;
            ab(ku - mu + 2, i + mu - 2) = r;
            const int32_t len = kl + mu - 2 < n - i - 1 ? kl + mu - 2 : n - i - 1;
            // columns (i + mu - 2, i + mu - 1) below row i := columns * rotation
            blas::drot(len, ab.at(ku - mu + 3, i + mu - 2), 1, ab.at(ku - mu + 2, i + mu - 1), 1, c,
                       s);
          }
          ++nr;
          j1 -= kb1;
        }
        if (j2 + 1 + kb > n) {
          --nr;
          j2 -= kb1;
        }
        // The right rotations create A(j + kl + ku, j + ku - 1) below the
        // band (in sn).
        for (int32_t j = j1; j <= j2; j += kb1) {
          sn[j + kb] = sn[j + ku] * ab(kb, j + ku);
          ab(kb, j + ku) = cs[j + ku] * ab(kb, j + ku);
        }
        if (ml > ml0) {
          --ml;
        } else {
          --mu;
        }
      }
    }
  }

  if (ku == 0 && kl > 0) {
    // Lower bidiagonal to upper by rotations from the left.
    for (int32_t j = 0; j < n - 1; ++j) {
      double c, s, r;
      svd_rotation_generate(ab(0, j), ab(1, j), &c, &s, &r);
      d[j] = r;
      e[j] = s * ab(0, j + 1);
      ab(0, j + 1) = c * ab(0, j + 1);
    }
    d[n - 1] = ab(0, n - 1);
  } else if (ku > 0) {
    for (int32_t j = 0; j < n; ++j) d[j] = ab(ku, j);
    for (int32_t j = 0; j < n - 1; ++j) e[j] = ab(ku - 1, j + 1);
  } else {
    for (int32_t j = 0; j < n; ++j) d[j] = ab(0, j);
    for (int32_t j = 0; j < n - 1; ++j) e[j] = 0.0;
  }
}

}  // namespace rs
