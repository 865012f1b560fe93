// Singular-value secular root: closed form for two poles, otherwise a
// bracketed rational interpolation iteration from a quadratic start.
#include "svd/svd_secular_root.h"

#include <cmath>

#include "common/constants.h"
#include "common/status.h"
#include "kernels/secular_root.h"
#include "svd/svd_tuning.h"

namespace rs {

namespace {

// The sums of f split at the origin pole o: psi and its derivative over the
// poles below o, phi and its derivative over the poles above, and the error
// bound accumulated from their partial sums.
struct SecularSums {
  double psi = 0.0, dpsi = 0.0, phi = 0.0, dphi = 0.0, erretm = 0.0;
};

// The pole o itself is left out, because its term is added by the callers. Both loops run from the
// outermost pole towards o. Since work[j] * delta[j] equals d[j]^2 - sigma^2, the sums of t * t
// are derivatives with respect to sigma^2, not sigma.
SecularSums evaluate_split(int32_t n, int32_t o, const double* z, const double* delta,
                           const double* work) {
  SecularSums s;
  for (int32_t j = 0; j < o; ++j) {
    const double t = z[j] / (work[j] * delta[j]);
    s.psi += z[j] * t;
    s.dpsi += t * t;
    // Adding the running sum after each term weights early terms by the number of additions that
    // carry their rounding error. Terms -1 and -2 give psi = -1, then -3, so erretm = -4.
    s.erretm += s.psi;
  }
  // Poles below o also lie below sigma, so these partial sums are negative. Their sign is dropped
  // before the positive partial sums of phi are added.
  s.erretm = std::fabs(s.erretm);
  for (int32_t j = n - 1; j > o; --j) {
    const double t = z[j] / (work[j] * delta[j]);
    s.phi += z[j] * t;
    s.dphi += t * t;
    s.erretm += s.phi;
  }
  return s;
}

// Takes a step in sigma, not sigma^2. The three outputs must move together, since evaluate_split
// reads delta and work but not sigma. Recomputing delta as d[j] - sigma would cancel near the
// origin pole.
void shift_all(int32_t n, double eta, double* sigma, double* delta, double* work) {
  *sigma += eta;
  for (int32_t j = 0; j < n; ++j) {
    delta[j] -= eta;
    work[j] += eta;
  }
}

// Order 2 in closed form.
void two_poles(int32_t i, const double* d, const double* z, double* delta, double rho,
               double* sigma, double* work) {
  const double del = d[1] - d[0];
  const double delsq = del * (d[1] + d[0]);
  const double z0 = z[0] * z[0];
  const double z1 = z[1] * z[1];
  if (i == 0) {
    // w is rho times f at sigma = (d[0] + d[1]) / 2. As f increases between the poles, w > 0 puts
    // the root in the lower half. For d = {0, 1}, z = {0.6, 0.8} and rho = 1, w is about 0.413.
    // The division by del needs distinct poles.
    const double w = 1.0 + 4.0 * rho * (z1 / (d[0] + 3.0 * d[1]) - z0 / (3.0 * d[0] + d[1])) / del;
    if (w > 0.0) {
      const double b = delsq + rho * (z0 + z1);
      const double c = rho * z0 * delsq;
      // The smaller root of x^2 - b x + c = 0 with x = sigma^2 - d[0]^2, in the form free of
      // cancellation. The example has b = 2 and c = 0.36, so x = 0.72 / 3.6 = 0.2. The fabs covers
      // a discriminant rounded below zero.
      double tau = 2.0 * c / (b + std::sqrt(std::fabs(b * b - 4.0 * c)));
      // Converts x to sigma - d[0] without subtracting close numbers. In the example this gives
      // sigma^2 = 0.2, where f = 1 - 1.8 + 0.8 = 0.
      tau = tau / (d[0] + std::sqrt(d[0] * d[0] + tau));
      *sigma = d[0] + tau;
      delta[0] = -tau;
      delta[1] = del - tau;
      work[0] = 2.0 * d[0] + tau;
      work[1] = (d[0] + tau) + d[1];
      return;
    }
    // Here x = sigma^2 - d[1]^2 solves x^2 - b x - c = 0 and the negative root is wanted. The sign
    // of b selects the form that adds terms of like sign.
    const double b = -delsq + rho * (z0 + z1);
    const double c = rho * z1 * delsq;
    double tau;
    if (b > 0.0) {
      tau = -2.0 * c / (b + std::sqrt(b * b + 4.0 * c));
    } else {
      tau = (b - std::sqrt(b * b + 4.0 * c)) / 2.0;
    }
    tau = tau / (d[1] + std::sqrt(std::fabs(d[1] * d[1] + tau)));
    *sigma = d[1] + tau;
    delta[0] = -(del + tau);
    delta[1] = -tau;
    work[0] = (d[0] + tau) + d[1];
    work[1] = 2.0 * d[1] + tau;
    return;
  }
  // Same quadratic as in the upper-half case, but with its positive root. The example has b = 0
  // and c = 0.64, so x = 1.28 / 1.6 = 0.8 and sigma^2 = 1.8.
  const double b = -delsq + rho * (z0 + z1);
  const double c = rho * z1 * delsq;
  double tau;
  if (b > 0.0) {
    tau = (b + std::sqrt(b * b + 4.0 * c)) / 2.0;
  } else {
    tau = 2.0 * c / (std::sqrt(b * b + 4.0 * c) - b);
  }
  tau = tau / (d[1] + std::sqrt(d[1] * d[1] + tau));
  *sigma = d[1] + tau;
  delta[0] = -(del + tau);
  delta[1] = -tau;
  work[0] = (d[0] + tau) + d[1];
  work[1] = 2.0 * d[1] + tau;
}

// The largest root, i = n - 1: origin d[n-1], two-pole model on the last
// two poles.
int32_t last_root(int32_t n, const double* d, const double* z, double* delta, double rho,
                  double* sigma, double* work) {
  const double rhoinv = 1.0 / rho;
  const int32_t o = n - 1;
  const int32_t ii = n - 2;
  const double dn = d[o];

  // Start from the midpoint-like guess to pick the quadratic's branch.
  const double half = rho / 2.0;
  // As z has unit norm, sigma^2 lies above dn^2 and at most rho beyond it. t1 is the shift in
  // sigma to the middle of that range.
  const double t1 = half / (dn + std::sqrt(dn * dn + half));
  for (int32_t j = 0; j < n; ++j) {
    work[j] = d[j] + dn + t1;
    delta[j] = (d[j] - dn) - t1;
  }
  double psi0 = 0.0;
  for (int32_t j = 0; j < n - 2; ++j) psi0 += z[j] * z[j] / (delta[j] * work[j]);
  const double c0 = rhoinv + psi0;
  const double w0 =
      c0 + z[ii] * z[ii] / (delta[ii] * work[ii]) + z[o] * z[o] / (delta[o] * work[o]);

  const double delsq = (dn - d[ii]) * (dn + d[ii]);
  // With the farther poles frozen in c0, x = sigma^2 - dn^2 solves c0 x^2 - a0 x - b0 = 0. tau2 is
  // its positive root, computed by the form that avoids cancellation.
  const double a0 = -c0 * delsq + z[ii] * z[ii] + z[o] * z[o];
  const double b0 = z[o] * z[o] * delsq;
  const double tau2 = a0 < 0.0 ? 2.0 * b0 / (std::sqrt(a0 * a0 + 4.0 * b0 * c0) - a0)
                               : (a0 + std::sqrt(a0 * a0 + 4.0 * b0 * c0)) / (2.0 * c0);
  double tau;
  if (w0 <= 0.0) {
    const double t = std::sqrt(dn * dn + rho);
    const double q =
        z[ii] * z[ii] / ((d[ii] + t) * (dn - d[ii] + rho / (dn + t))) + z[o] * z[o] / rho;
    if (c0 <= q) {
      tau = rho;
    } else {
      tau = tau2 / (dn + std::sqrt(dn * dn + tau2));
    }
  } else {
    tau = tau2 / (dn + std::sqrt(dn * dn + tau2));
  }

  *sigma = dn + tau;
  for (int32_t j = 0; j < n; ++j) {
    // The pole difference comes first so that a tiny tau survives. With dn = 1 and tau = 1e-20,
    // sigma rounds to 1, yet delta[o] is still -1e-20.
    delta[j] = (d[j] - dn) - tau;
    work[j] = d[j] + dn + tau;
  }

  // psi over the poles below the origin, phi from the origin pole alone.
  auto evaluate = [&](SecularSums* s, double* w) {
    *s = evaluate_split(n, o, z, delta, work);
    // No pole lies above o here, so evaluate_split returned phi = 0 and the origin term takes its
    // place. Both phi and psi are negative, hence the minus signs in the error bound.
    const double t = z[o] / (work[o] * delta[o]);
    s->phi = z[o] * t;
    s->dphi = t * t;
    s->erretm = 8.0 * (-s->phi - s->psi) + s->erretm - s->phi + rhoinv;
    *w = rhoinv + s->phi + s->psi;
  };
  SecularSums s;
  double w;
  evaluate(&s, &w);

  for (int32_t k = 0; k < kSecularRootMaxSteps; ++k) {
    if (std::fabs(w) <= kHalfUnitRoundoff * s.erretm) return kStatusOk;
    const double dtnsq1 = work[ii] * delta[ii];
    const double dtnsq = work[o] * delta[o];
    // Models f as c plus one term per pole, matching w, dpsi and dphi at the iterate. The step eta
    // in sigma^2 then solves c eta^2 - a eta + b = 0.
    double c = w - dtnsq1 * s.dpsi - dtnsq * s.dphi;
    const double a = (dtnsq + dtnsq1) * w - dtnsq * dtnsq1 * (s.dpsi + s.dphi);
    const double b = dtnsq * dtnsq1 * w;
    double eta;
    if (k == 0 && c < 0.0) c = std::fabs(c);
    if (k == 0 && c == 0.0) {
      eta = rho - (*sigma) * (*sigma);
    } else if (a >= 0.0) {
      eta = (a + std::sqrt(std::fabs(a * a - 4.0 * b * c))) / (2.0 * c);
    } else {
      eta = 2.0 * b / (a - std::sqrt(std::fabs(a * a - 4.0 * b * c)));
    }
    // A step against the sign of f becomes a Newton step.
    if (w * eta > 0.0) eta = -w / (s.dpsi + s.dphi);
    // dtnsq is dn^2 - sigma^2, so q is the proposed sigma^2 measured from dn^2. The first step is
    // capped at rho; later ones are halved if they would reach or cross the pole.
    const double q = eta - dtnsq;
    if (k == 0) {
      if (q > rho) eta = rho + dtnsq;
    } else if (q <= 0.0) {
      eta = eta / 2.0;
    }
    // From the step in sigma^2 to the step in sigma.
    eta = eta / (*sigma + std::sqrt((*sigma) * (*sigma) + eta));
    tau += eta;
    shift_all(n, eta, sigma, delta, work);
    evaluate(&s, &w);
  }
  return kStatusNoConvergence;
}

// A root i < n - 1, between d[i] and d[i+1].
int32_t inner_root(int32_t n, int32_t i, const double* d, const double* z, double* delta,
                   double rho, double* sigma, double* work) {
  const double rhoinv = 1.0 / rho;
  const int32_t ip1 = i + 1;

  // Values of f at the midpoint (in sigma^2) decide the origin.
  const double delsq = (d[ip1] - d[i]) * (d[ip1] + d[i]);
  const double delsq2 = delsq / 2.0;
  const double sq2 = std::sqrt((d[i] * d[i] + d[ip1] * d[ip1]) / 2.0);
  // Equals sq2 - d[i], written as a quotient to avoid cancellation.
  const double t0 = delsq2 / (d[i] + sq2);
  for (int32_t j = 0; j < n; ++j) {
    work[j] = d[j] + d[i] + t0;
    delta[j] = (d[j] - d[i]) - t0;
  }
  double psi0 = 0.0;
  for (int32_t j = 0; j < i; ++j) psi0 += z[j] * z[j] / (work[j] * delta[j]);
  double phi0 = 0.0;
  for (int32_t j = n - 1; j >= i + 2; --j) phi0 += z[j] * z[j] / (work[j] * delta[j]);
  // Only the two poles around the root keep their exact terms; the others are frozen at their
  // midpoint values for the starting quadratic.
  const double c0 = rhoinv + psi0 + phi0;
  const double w0 =
      c0 + z[i] * z[i] / (work[i] * delta[i]) + z[ip1] * z[ip1] / (work[ip1] * delta[ip1]);

  bool orgati;
  bool geomavg = false;
  int32_t o;
  double sglb, sgub, tau;
  if (w0 > 0.0) {
    // The root lies in the lower half: origin at d[i].
    orgati = true;
    o = i;
    sglb = 0.0;
    // The bracket bounds tau, the offset from the origin pole, not sigma.
    sgub = delsq2 / (d[i] + sq2);
    const double a = c0 * delsq + z[i] * z[i] + z[ip1] * z[ip1];
    const double b = z[i] * z[i] * delsq;
    const double tau2 = a > 0.0 ? 2.0 * b / (a + std::sqrt(std::fabs(a * a - 4.0 * b * c0)))
                                : (a - std::sqrt(std::fabs(a * a - 4.0 * b * c0))) / (2.0 * c0);
    tau = tau2 / (d[i] + std::sqrt(d[i] * d[i] + tau2));
    if (d[i] <= kSecularRootSqrtEps * d[ip1] && std::fabs(z[i]) <= kSecularRootSqrtEps &&
        d[i] > 0.0) {
      // A tiny pole with a tiny weight starts close to the pole. With d[i] = 1e-12 and d[i+1] = 1,
      // tau is 1e-11 while sgub is about 0.7.
      tau = std::fmin(10.0 * d[i], sgub);
      geomavg = true;
    }
  } else {
    // Upper half: origin at d[i+1].
    orgati = false;
    o = ip1;
    // With the origin above the root, tau is negative and the bracket runs from the midpoint up to
    // 0.
    sglb = -delsq2 / (d[ip1] + sq2);
    sgub = 0.0;
    const double a = c0 * delsq - z[i] * z[i] - z[ip1] * z[ip1];
    const double b = z[ip1] * z[ip1] * delsq;
    const double tau2 = a < 0.0 ? 2.0 * b / (a - std::sqrt(std::fabs(a * a + 4.0 * b * c0)))
                                : -(a + std::sqrt(std::fabs(a * a + 4.0 * b * c0))) / (2.0 * c0);
    tau = tau2 / (d[ip1] + std::sqrt(std::fabs(d[ip1] * d[ip1] + tau2)));
  }

  const double dorg = d[o];
  *sigma = dorg + tau;
  for (int32_t j = 0; j < n; ++j) {
    work[j] = d[j] + dorg + tau;
    delta[j] = (d[j] - dorg) - tau;
  }

  SecularSums s;
  double w, dw;
  // f, f' and the error bound at the current iterate, origin term included.
  auto evaluate = [&]() {
    s = evaluate_split(n, o, z, delta, work);
    w = rhoinv + s.phi + s.psi;
  };
  auto add_origin = [&]() {
    double t = z[o] / (work[o] * delta[o]);
    dw = s.dpsi + s.dphi + t * t;
    t = z[o] * t;
    w += t;
    s.erretm = 8.0 * (s.phi - s.psi) + s.erretm + 2.0 * rhoinv + 3.0 * std::fabs(t);
  };
  // The choice of swtch3 needs w without the origin term, so it must stand between evaluate and
  // add_origin. From there on, w, dw and erretm include that term.
  evaluate();
  // Three poles when f at the start lies on the far side of the root, and
  // only with a pole on each side of the origin.
  bool swtch3 = orgati ? (w < 0.0) : (w > 0.0);
  // The three-pole step reads entries o - 1 and o + 1, which would fall outside the arrays at
  // either end.
  if (o == 0 || o == n - 1) swtch3 = false;
  add_origin();
  bool swtch = false;

  for (int32_t k = 0; k < kSecularRootMaxSteps; ++k) {
    if (std::fabs(w) <= kHalfUnitRoundoff * s.erretm) return kStatusOk;
    // f increases between the two poles, so w <= 0 means the root is at or above tau.
    if (w <= 0.0) {
      sglb = std::fmax(sglb, tau);
    } else {
      sgub = std::fmin(sgub, tau);
    }
    if (sgub - sglb <= kSecularRootBracketWidth * std::fmax(std::fabs(sglb), std::fabs(sgub))) {
      return kStatusOk;
    }

    double eta = 0.0;
    bool two_pole = !swtch3;
    if (swtch3) {
      const double dtiim = work[o - 1] * delta[o - 1];
      const double dtiip = work[o + 1] * delta[o + 1];
      const double sum = rhoinv + s.psi + s.phi;
      double c;
      double zz[3];
      if (swtch) {
        // Alternative weighting: psi is fitted by pole o - 1 alone and phi by pole o + 1 alone,
        // each matching its own derivative.
        c = sum - dtiim * s.dpsi - dtiip * s.dphi;
        zz[0] = dtiim * dtiim * s.dpsi;
        zz[2] = dtiip * dtiip * s.dphi;
      } else if (orgati) {
        // The neighbour below keeps its true weight z[o-1]^2, and the rest of the derivative goes
        // to pole o + 1. t1 is one of the terms in dpsi, so dpsi < t1 can only be rounding and the
        // remainder then counts as zero.
        double t1 = z[o - 1] / dtiim;
        t1 = t1 * t1;
        c = sum - dtiip * (s.dpsi + s.dphi) - (d[o - 1] - d[o + 1]) * (d[o - 1] + d[o + 1]) * t1;
        zz[0] = z[o - 1] * z[o - 1];
        zz[2] = s.dpsi < t1 ? dtiip * dtiip * s.dphi : dtiip * dtiip * ((s.dpsi - t1) + s.dphi);
      } else {
        double t1 = z[o + 1] / dtiip;
        t1 = t1 * t1;
        c = sum - dtiim * (s.dpsi + s.dphi) - (d[o + 1] - d[o - 1]) * (d[o - 1] + d[o + 1]) * t1;
        zz[0] = s.dphi < t1 ? dtiim * dtiim * s.dpsi : dtiim * dtiim * (s.dpsi + (s.dphi - t1));
        zz[2] = z[o + 1] * z[o + 1];
      }
      zz[1] = z[o] * z[o];
      const double dd[3] = {dtiim, delta[o] * work[o], dtiip};
      if (secular_root_three_pole(k, orgati ? 1 : 0, c, dd, zz, w, &eta) != kStatusOk) {
        // Go on with two-pole steps for the rest of this root.
        swtch3 = false;
        two_pole = true;
      }
    }
    if (two_pole) {
      const double dtipsq = work[ip1] * delta[ip1];
      const double dtisq = work[i] * delta[i];
      double c;
      // The default model gives the origin pole its exact weight and assigns the remaining
      // derivative to the other pole.
      if (!swtch) {
        if (orgati) {
          const double r = z[i] / dtisq;
          c = w - dtipsq * dw + delsq * (r * r);
        } else {
          const double r = z[ip1] / dtipsq;
          c = w - dtisq * dw - delsq * (r * r);
        }
      } else {
        // The origin term joins the sum on its own side. This changes s in place, but evaluate
        // rebuilds s after the step, so nothing accumulates.
        const double t = z[o] / (work[o] * delta[o]);
        if (orgati) {
          s.dpsi += t * t;
        } else {
          s.dphi += t * t;
        }
        c = w - dtisq * s.dpsi - dtipsq * s.dphi;
      }
      double a = (dtipsq + dtisq) * w - dtipsq * dtisq * dw;
      const double b = dtipsq * dtisq * w;
      // The quadratic c eta^2 - a eta + b = 0 becomes linear. If a has also vanished, it is
      // rebuilt from the model's positive weights so the division is possible.
      if (c == 0.0) {
        if (a == 0.0) {
          if (swtch) {
            a = dtisq * dtisq * s.dpsi + dtipsq * dtipsq * s.dphi;
          } else if (orgati) {
            a = z[i] * z[i] + dtipsq * dtipsq * (s.dpsi + s.dphi);
          } else {
            a = z[ip1] * z[ip1] + dtisq * dtisq * (s.dpsi + s.dphi);
          }
        }
        eta = b / a;
      } else if (a <= 0.0) {
        eta = (a - std::sqrt(std::fabs(a * a - 4.0 * b * c))) / (2.0 * c);
      } else {
        eta = 2.0 * b / (a + std::sqrt(std::fabs(a * a - 4.0 * b * c)));
      }
    }

    // A step against the sign of f becomes a Newton step.
    if (w * eta >= 0.0) eta = -w / dw;
    // Converts the step from sigma^2 to sigma, the scale of tau and the bracket.
    eta = eta / (*sigma + std::sqrt((*sigma) * (*sigma) + eta));
    const double next = tau + eta;
    if (next > sgub || next < sglb) {
      // Out of the bracket: bisect towards its far end, or for a tiny pole
      // take the geometric mean.
      eta = w < 0.0 ? (sgub - tau) / 2.0 : (sglb - tau) / 2.0;
      if (geomavg) {
        if (w < 0.0) {
          // With tau = 1e-8 and sgub = 1e-2, the next tau is 1e-5, where bisection would jump to
          // about 5e-3. The geometric mean needs positive ends, hence the tests.
          if (tau > 0.0) eta = std::sqrt(sgub * tau) - tau;
        } else if (sglb > 0.0) {
          eta = std::sqrt(sglb * tau) - tau;
        }
      }
    }

    const double prew = w;
    tau += eta;
    shift_all(n, eta, sigma, delta, work);
    evaluate();
    add_origin();

    if (k == 0) {
      // Changes the weighting if f kept its sign and shrank less than tenfold: with the origin at
      // d[i], going from -1 to -0.2 does so, going to -0.05 does not. Later steps toggle it by the
      // same test.
      swtch = orgati ? (-w > std::fabs(prew) / 10.0) : (w > std::fabs(prew) / 10.0);
    } else if (w * prew > 0.0 && std::fabs(w) > std::fabs(prew) / 10.0) {
      swtch = !swtch;
    }
  }
  return kStatusNoConvergence;
}

}  // namespace

int32_t svd_secular_root(int32_t n, int32_t i, const double* d, const double* z, double* delta,
                         double rho, double* sigma, double* work) {
  if (n == 2) {
    two_poles(i, d, z, delta, rho, sigma, work);
    return kStatusOk;
  }
  // The last root has no pole above it, so it needs its own bounds; the other roots are bracketed
  // by neighbouring poles.
  if (i == n - 1) return last_root(n, d, z, delta, rho, sigma, work);
  return inner_root(n, i, d, z, delta, rho, sigma, work);
}

}  // namespace rs
