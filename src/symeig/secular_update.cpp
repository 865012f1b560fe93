// Roots of the rank-one secular equation of a divide-and-conquer merge, the
// Gu-Eisenstat recomputation of the weights and the eigenvector update.
#include "symeig/secular_update.h"

#include <cmath>

#include "common/blas.h"
#include "common/dense_view.h"
#include "common/status.h"
#include "kernels/dc_column_type.h"
#include "kernels/dense_helpers.h"
#include "kernels/secular_root.h"
#include "kernels/vector_norm.h"
#include "symeig/symeig_tuning.h"
#include "symeig/tridiag_dc_deflate.h"

namespace rs {

namespace {

// Sums of the secular function f(x) = 1/rho + sum z(i)^2/(dl(i) - x) at the
// current iterate, from delta(i) = dl(i) - x: psi over the poles below the
// origin pole ii, phi over those above it, their derivatives, and the
// running error bound.
struct SecularSums {
  double psi, dpsi, phi, dphi, erretm;
};

SecularSums sums_around(int32_t k, int32_t ii, const double* z, const double* delta) {
  SecularSums r{0.0, 0.0, 0.0, 0.0, 0.0};
  for (int32_t i = 0; i < ii; ++i) {
    const double t = z[i] / delta[i];
    r.psi += z[i] * t;
    r.dpsi += t * t;
    r.erretm += r.psi;
  }
  r.erretm = std::fabs(r.erretm);
  for (int32_t i = k - 1; i > ii; --i) {
    const double t = z[i] / delta[i];
    r.phi += z[i] * t;
    r.dphi += t * t;
    r.erretm += r.phi;
  }
  return r;
}

// Two-pole step for the largest root, the root of c*eta^2 - a*eta + b = 0
// chosen without cancellation.
inline double last_root_step(double a, double b, double c, double dltub, double tau) {
  if (c == 0.0) return dltub - tau;
  const double disc = std::sqrt(std::fabs(a * a - 4.0 * b * c));
  if (a >= 0.0) return (a + disc) / (2.0 * c);
  return 2.0 * b / (a - disc);
}

// The largest root, in (dl(k-1), dl(k-1) + rho], with the origin at
// dl(k-1).  delta receives dl(i) - lambda, *lam the root.
int32_t largest_root(int32_t k, const double* dl, const double* z, double rho, double* delta,
                     double* lam) {
  const int32_t n1 = k - 1;  // the last pole
  const int32_t n2 = k - 2;  // the one below it
  const double rhoinv = 1.0 / rho;

  // Initial guess: evaluate at dl(k-1) + rho/2 and solve the two-pole
  // model of the two largest poles.
  const double midpt = rho / 2.0;
  for (int32_t i = 0; i < k; ++i) delta[i] = (dl[i] - dl[n1]) - midpt;
  double psi = 0.0;
  for (int32_t i = 0; i < n2; ++i) psi += z[i] * z[i] / delta[i];
  double c = rhoinv + psi;
  double w = c + z[n2] * z[n2] / delta[n2] + z[n1] * z[n1] / delta[n1];
  const double del = dl[n1] - dl[n2];
  double tau, dltlb, dltub;
  auto model = [&]() {
    const double a = -c * del + z[n2] * z[n2] + z[n1] * z[n1];
    const double b = z[n1] * z[n1] * del;
    return a < 0.0 ? 2.0 * b / (std::sqrt(a * a + 4.0 * b * c) - a)
                   : (a + std::sqrt(a * a + 4.0 * b * c)) / (2.0 * c);
  };
  if (w <= 0.0) {
    // The root lies in [dl + rho/2, dl + rho].
    const double temp = z[n2] * z[n2] / (dl[n1] - dl[n2] + rho) + z[n1] * z[n1] / rho;
    tau = c <= temp ? rho : model();
    dltlb = midpt;
    dltub = rho;
  } else {
    // The root lies in (dl, dl + rho/2).
    tau = model();
    dltlb = 0.0;
    dltub = midpt;
  }
  for (int32_t i = 0; i < k; ++i) delta[i] = (dl[i] - dl[n1]) - tau;

  auto evaluate = [&]() {
    const SecularSums r = sums_around(k, n1, z, delta);
    const double t = z[n1] / delta[n1];
    const double phi = z[n1] * t;
    const double dphi = t * t;
    struct {
      double w, dpsi, dphi, erretm;
    } v{rhoinv + phi + r.psi, r.dpsi, dphi,
        8.0 * (-phi - r.psi) + r.erretm - phi + rhoinv + std::fabs(tau) * (r.dpsi + dphi)};
    return v;
  };
  auto v = evaluate();
  w = v.w;

  for (int32_t pass = 1;; ++pass) {
    if (std::fabs(w) <= kHalfUnitRoundoff * v.erretm) {
      *lam = dl[n1] + tau;
      return kStatusOk;
    }
    if (w <= 0.0) {
      dltlb = std::fmax(dltlb, tau);
    } else {
      dltub = std::fmin(dltub, tau);
    }
    // Two-pole rational step on the two largest poles.
    c = w - delta[n2] * v.dpsi - delta[n1] * v.dphi;
    const double a = (delta[n2] + delta[n1]) * w - delta[n2] * delta[n1] * (v.dpsi + v.dphi);
    const double b = delta[n2] * delta[n1] * w;
    if (pass == 1 && c < 0.0) c = std::fabs(c);
    double eta = last_root_step(a, b, c, dltub, tau);
    // eta must have the sign opposite to w; otherwise take a Newton step.
    if (w * eta > 0.0) eta = -w / (v.dpsi + v.dphi);
    const double next = tau + eta;
    if (next > dltub || next < dltlb) eta = w < 0.0 ? (dltub - tau) / 2.0 : (dltlb - tau) / 2.0;
    for (int32_t i = 0; i < k; ++i) delta[i] -= eta;
    tau += eta;
    v = evaluate();
    w = v.w;
    if (pass == kSecularPassLimit) {
      *lam = dl[n1] + tau;
      return kStatusNoConvergence;
    }
  }
}

// Root j < k-1, in (dl(j), dl(j+1)), with the origin at the nearer pole.
int32_t inner_root(int32_t k, int32_t j, const double* dl, const double* z, double rho,
                   double* delta, double* lam) {
  const int32_t ip1 = j + 1;
  const double rhoinv = 1.0 / rho;

  // Initial guess from the value at the midpoint of the interval and the
  // two-pole model of its ends.
  const double del = dl[ip1] - dl[j];
  const double midpt = del / 2.0;
  for (int32_t i = 0; i < k; ++i) delta[i] = (dl[i] - dl[j]) - midpt;
  double psi = 0.0;
  for (int32_t i = 0; i < j; ++i) psi += z[i] * z[i] / delta[i];
  double phi = 0.0;
  for (int32_t i = k - 1; i > ip1; --i) phi += z[i] * z[i] / delta[i];
  double c = rhoinv + psi + phi;
  double w = c + z[j] * z[j] / delta[j] + z[ip1] * z[ip1] / delta[ip1];

  bool orgati;
  double tau, dltlb, dltub;
  if (w > 0.0) {
    // The root lies in the lower half: origin at dl(j).
    orgati = true;
    const double a = c * del + z[j] * z[j] + z[ip1] * z[ip1];
    const double b = z[j] * z[j] * del;
    tau = a > 0.0 ? 2.0 * b / (a + std::sqrt(std::fabs(a * a - 4.0 * b * c)))
                  : (a - std::sqrt(std::fabs(a * a - 4.0 * b * c))) / (2.0 * c);
    dltlb = 0.0;
    dltub = midpt;
  } else {
    // Upper half: origin at dl(j+1).
    orgati = false;
    const double a = c * del - z[j] * z[j] - z[ip1] * z[ip1];
    const double b = z[ip1] * z[ip1] * del;
    tau = a < 0.0 ? 2.0 * b / (a - std::sqrt(std::fabs(a * a + 4.0 * b * c)))
                  : -(a + std::sqrt(std::fabs(a * a + 4.0 * b * c))) / (2.0 * c);
    dltlb = -midpt;
    dltub = 0.0;
  }
  const int32_t ii = orgati ? j : ip1;  // the origin pole
  for (int32_t i = 0; i < k; ++i) delta[i] = (dl[i] - dl[ii]) - tau;

  double dpsi, dphi, dw, erretm;
  // Evaluates f without (rest) and with its origin term, f' and the error
  // bound at the current delta; returns f without the origin term.
  auto evaluate = [&](double tau_now) {
    const SecularSums r = sums_around(k, ii, z, delta);
    psi = r.psi;
    dpsi = r.dpsi;
    phi = r.phi;
    dphi = r.dphi;
    const double rest = rhoinv + phi + psi;
    double t = z[ii] / delta[ii];
    dw = dpsi + dphi + t * t;
    t = z[ii] * t;
    w = rest + t;
    erretm =
        8.0 * (phi - psi) + r.erretm + 2.0 * rhoinv + 3.0 * std::fabs(t) + std::fabs(tau_now) * dw;
    return rest;
  };
  const double rest = evaluate(tau);
  // Three-pole steps when the origin has poles on both sides and f without
  // its origin term has the sign that makes the two-pole model poor.
  const bool swtch3 = (orgati ? rest < 0.0 : rest > 0.0) && ii != 0 && ii != k - 1;
  bool swtch = false;

  for (int32_t pass = 1;; ++pass) {
    if (std::fabs(w) <= kHalfUnitRoundoff * erretm) {
      *lam = dl[ii] + tau;
      return kStatusOk;
    }
    if (w <= 0.0) {
      dltlb = std::fmax(dltlb, tau);
    } else {
      dltub = std::fmin(dltub, tau);
    }

    double eta;
    if (!swtch3) {
      // Two-pole rational step on the ends of the interval, in one of two
      // forms (swtch chooses the one that lumps the origin term in).
      if (!swtch) {
        if (orgati) {
          const double t = z[j] / delta[j];
          c = w - delta[ip1] * dw - (dl[j] - dl[ip1]) * (t * t);
        } else {
          const double t = z[ip1] / delta[ip1];
          c = w - delta[j] * dw - (dl[ip1] - dl[j]) * (t * t);
        }
      } else {
        const double t = z[ii] / delta[ii];
        if (orgati) {
          dpsi += t * t;
        } else {
          dphi += t * t;
        }
        c = w - delta[j] * dpsi - delta[ip1] * dphi;
      }
      double a = (delta[j] + delta[ip1]) * w - delta[j] * delta[ip1] * dw;
      const double b = delta[j] * delta[ip1] * w;
      if (c == 0.0) {
        if (a == 0.0) {
          if (!swtch) {
            a = orgati ? z[j] * z[j] + delta[ip1] * delta[ip1] * (dpsi + dphi)
                       : z[ip1] * z[ip1] + delta[j] * delta[j] * (dpsi + dphi);
          } else {
            a = delta[j] * delta[j] * dpsi + delta[ip1] * delta[ip1] * dphi;
          }
        }
        eta = b / a;
      } else if (a <= 0.0) {
        eta = (a - std::sqrt(std::fabs(a * a - 4.0 * b * c))) / (2.0 * c);
      } else {
        eta = 2.0 * b / (a + std::sqrt(std::fabs(a * a - 4.0 * b * c)));
      }
    } else {
      // Three-pole step on the poles around the origin.
      const double temp = rhoinv + psi + phi;
      double zz[3];
      const int32_t im1 = ii - 1, ipp = ii + 1;
      if (swtch) {
        c = temp - delta[im1] * dpsi - delta[ipp] * dphi;
        zz[0] = delta[im1] * delta[im1] * dpsi;
        zz[2] = delta[ipp] * delta[ipp] * dphi;
      } else if (orgati) {
        double t1 = z[im1] / delta[im1];
        t1 *= t1;
        c = temp - delta[ipp] * (dpsi + dphi) - (dl[im1] - dl[ipp]) * t1;
        zz[0] = z[im1] * z[im1];
        zz[2] = delta[ipp] * delta[ipp] * ((dpsi - t1) + dphi);
      } else {
        double t1 = z[ipp] / delta[ipp];
        t1 *= t1;
        c = temp - delta[im1] * (dpsi + dphi) - (dl[ipp] - dl[im1]) * t1;
        zz[0] = delta[im1] * delta[im1] * (dpsi + (dphi - t1));
        zz[2] = z[ipp] * z[ipp];
      }
      zz[1] = z[ii] * z[ii];
      // The quadratic start only on the first pass.
      if (secular_root_three_pole(pass == 1 ? 0 : 1, orgati ? 1 : 0, c, delta + im1, zz, w, &eta) !=
          kStatusOk) {
        *lam = dl[ii] + tau;
        return kStatusNoConvergence;
      }
    }

    // eta must have the sign opposite to w; otherwise take a Newton step.
    if (w * eta >= 0.0) eta = -w / dw;
    const double next = tau + eta;
    if (next > dltub || next < dltlb) eta = w < 0.0 ? (dltub - tau) / 2.0 : (dltlb - tau) / 2.0;
    const double prew = w;
    for (int32_t i = 0; i < k; ++i) delta[i] -= eta;
    tau += eta;
    evaluate(tau);
    if (pass == 1) {
      swtch = orgati ? -w > std::fabs(prew) / kSecularSwitchRatio
                     : w > std::fabs(prew) / kSecularSwitchRatio;
    } else if (w * prew > 0.0 && std::fabs(w) > std::fabs(prew) / kSecularSwitchRatio) {
      swtch = !swtch;
    }
    if (pass == kSecularPassLimit) {
      *lam = dl[ii] + tau;
      return kStatusNoConvergence;
    }
  }
}

// Both roots of the order-2 problem in closed form; column j of q (two
// entries) receives the unit eigenvector of root j.
void order_two(const double* dl, const double* z, double rho, double* d, double* q, int32_t ldq) {
  const double del = dl[1] - dl[0];
  const double zsq = z[0] * z[0] + z[1] * z[1];
  double* v0 = q;
  double* v1 = q + ldq;
  // First root: the sign of f at the midpoint chooses the nearer pole as
  // origin.
  const double wmid = 1.0 + 2.0 * rho * (z[1] * z[1] - z[0] * z[0]) / del;
  if (wmid > 0.0) {
    const double b = del + rho * zsq;
    const double c = rho * z[0] * z[0] * del;
    const double tau = 2.0 * c / (b + std::sqrt(std::fabs(b * b - 4.0 * c)));
    d[0] = dl[0] + tau;
    v0[0] = -z[0] / tau;
    v0[1] = z[1] / (del - tau);
  } else {
    const double b = -del + rho * zsq;
    const double c = rho * z[1] * z[1] * del;
    const double tau = b > 0.0 ? -2.0 * c / (b + std::sqrt(b * b + 4.0 * c))
                               : (b - std::sqrt(b * b + 4.0 * c)) / 2.0;
    d[0] = dl[1] + tau;
    v0[0] = -z[0] / (del + tau);
    v0[1] = -z[1] / tau;
  }
  double t = std::sqrt(v0[0] * v0[0] + v0[1] * v0[1]);
  v0[0] /= t;
  v0[1] /= t;
  // Second root, above dl(1).
  {
    const double b = -del + rho * zsq;
    const double c = rho * z[1] * z[1] * del;
    const double tau = b > 0.0 ? (b + std::sqrt(b * b + 4.0 * c)) / 2.0
                               : 2.0 * c / (-b + std::sqrt(b * b + 4.0 * c));
    d[1] = dl[1] + tau;
    v1[0] = -z[0] / (del + tau);
    v1[1] = -z[1] / tau;
  }
  t = std::sqrt(v1[0] * v1[0] + v1[1] * v1[1]);
  v1[0] /= t;
  v1[1] /= t;
}

}  // namespace

int32_t symeig_dc_secular_update(int32_t k, int32_t m, int32_t m1, double* d, double* q,
                                 int32_t ldq, double rho, const double* dlamda, const double* q2,
                                 const int32_t* indx, const int32_t* ctot, double* w, double* s) {
  if (k == 1) {
    d[0] = (rho * w[0]) * w[0] + dlamda[0];
    q[0] = 1.0;
  } else if (k == 2) {
    order_two(dlamda, w, rho, d, q, ldq);
    // Rows into the grouped column order.
    for (int32_t j = 0; j < 2; ++j) {
      double* col = q + cm_offset(0, j, ldq);
      const double v0 = col[0], v1 = col[1];
      col[0] = indx[0] == 0 ? v0 : v1;
      col[1] = indx[1] == 0 ? v0 : v1;
    }
  } else {
    // Roots: column j of q receives dlamda(i) - lambda(j).
    for (int32_t j = 0; j < k; ++j) {
      double* delta = q + cm_offset(0, j, ldq);
      const int32_t st = j == k - 1 ? largest_root(k, dlamda, w, rho, delta, d + j)
                                    : inner_root(k, j, dlamda, w, rho, delta, d + j);
      if (st != kStatusOk) return kStatusNoConvergence;
    }

    // Gu-Eisenstat: the weights for which the computed roots are exact,
    // w(i)^2 = -prod_j (dlamda(i) - lambda(j)) / prod_{j != i} (dlamda(i) - dlamda(j)),
    // with the signs of the given weights.
    // s := w, the weights given on entry (k entries).
    blas::dcopy(k, w, 1, s, 1);
    // w(i) := q(i, i) = dlamda(i) - lambda(i); k entries, stride ldq + 1.
    blas::dcopy(k, q, ldq + 1, w, 1);
    for (int32_t j = 0; j < k; ++j) {
      const double* col = q + cm_offset(0, j, ldq);
      for (int32_t i = 0; i < j; ++i) w[i] *= col[i] / (dlamda[i] - dlamda[j]);
      for (int32_t i = j + 1; i < k; ++i) w[i] *= col[i] / (dlamda[i] - dlamda[j]);
    }
    for (int32_t i = 0; i < k; ++i) {
      const double r = std::sqrt(-w[i]);
      w[i] = s[i] < 0.0 ? -r : r;
    }

    // Eigenvector j of the rank-one problem: w(i)/(dlamda(i) - lambda(j)),
    // normalised, with its rows in the grouped column order.
    for (int32_t j = 0; j < k; ++j) {
      double* col = q + cm_offset(0, j, ldq);
      for (int32_t i = 0; i < k; ++i) s[i] = w[i] / col[i];
      // t = ||s||_2 over k entries.
      const double t = norm2(k, s, 1);
      for (int32_t i = 0; i < k; ++i) col[i] = s[indx[i]] / t;
    }
  }

  // Multiply into the compressed blocks.  Rows c1 .. c1+c23-1 of the small
  // vectors belong to the columns with entries in the lower part, rows
  // 0 .. c12-1 to those with entries in the upper part.
  const int32_t m2 = m - m1;
  const int32_t c1 = ctot[kDcColumnFirstBlock];
  const int32_t c12 = c1 + ctot[kDcColumnBothBlocks];
  const int32_t c23 = ctot[kDcColumnBothBlocks] + ctot[kDcColumnSecondBlock];
  matrix_copy(c23, k, q + c1, ldq, s, c23);
  if (c23 > 0) {
    // Q(m1:m-1, 0:k-1) = Q2_lower (m2 x c23) * S (c23 x k); 2*m2*k*c23 flops.
    blas::dgemm('N', 'N', m2, k, c23, 1.0, q2 + symeig_dc_packed_offsets(ctot, m1, m2).lower, m2, s,
                c23, 0.0, q + m1, ldq);
  } else {
    matrix_set_zero(m2, k, q + m1, ldq);
  }
  matrix_copy(c12, k, q, ldq, s, c12);
  if (c12 > 0) {
    // Q(0:m1-1, 0:k-1) = Q2_upper (m1 x c12) * S (c12 x k); 2*m1*k*c12 flops.
    blas::dgemm('N', 'N', m1, k, c12, 1.0, q2, m1, s, c12, 0.0, q, ldq);
  } else {
    matrix_set_zero(m1, k, q, ldq);
  }
  return kStatusOk;
}

}  // namespace rs
