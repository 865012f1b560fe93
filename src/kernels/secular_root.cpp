// Three-pole secular root (Gragg-Thornton-Warner iteration with bracketing
// and a two-pole quadratic start).
#include "kernels/secular_root.h"

#include <cmath>

#include "common/constants.h"
#include "common/status.h"
#include "kernels/kernels_tuning.h"

namespace rs {

namespace {

inline double max3(double a, double b, double c) {
  double m = a > b ? a : b;
  return m > c ? m : c;
}

// The root of c*x^2 - a*x + b = 0 that the guess and the step use, after
// dividing a, b, c by the largest of them: b/a when c = 0, otherwise
// (a - sqrt|a^2 - 4bc|)/(2c) for a <= 0 and 2b/(a + sqrt|a^2 - 4bc|) for
// a > 0, so that the square root is never cancelled.
inline double quadratic_root(double a, double b, double c) {
  const double scale = max3(std::fabs(a), std::fabs(b), std::fabs(c));
  a /= scale;
  b /= scale;
  c /= scale;
  if (c == 0.0) return b / a;
  const double disc = std::sqrt(std::fabs(a * a - 4.0 * b * c));
  if (a <= 0.0) return (a - disc) / (2.0 * c);
  return 2.0 * b / (a + disc);
}

}  // namespace

int32_t secular_root_three_pole(int32_t g, int32_t orgati, double rho, const double* d,
                                const double* z, double finit, double* tau_out) {
  double lbd = orgati != 0 ? d[1] : d[0];
  double ubd = orgati != 0 ? d[2] : d[1];
  if (finit < 0.0) {
    lbd = 0.0;
  } else {
    ubd = 0.0;
  }

  double tau = 0.0;
  if (g == 0) {
    // Two-pole quadratic with the outer pole folded into rho.
    double a, b, c;
    if (orgati != 0) {
      const double h = (d[2] - d[1]) * 0.5;
      c = rho + z[0] / ((d[0] - d[1]) - h);
      a = c * (d[1] + d[2]) + z[1] + z[2];
      b = c * d[1] * d[2] + z[1] * d[2] + z[2] * d[1];
    } else {
      const double h = (d[0] - d[1]) * 0.5;
      c = rho + z[2] / ((d[2] - d[1]) - h);
      a = c * (d[0] + d[1]) + z[0] + z[1];
      b = c * d[0] * d[1] + z[0] * d[1] + z[1] * d[0];
    }
    tau = quadratic_root(a, b, c);
    if (tau < lbd || tau > ubd) tau = 0.5 * (lbd + ubd);
    if (tau == d[0] || tau == d[1] || tau == d[2]) {
      tau = 0.0;
    } else {
      const double t = finit + tau * z[0] / (d[0] * (d[0] - tau)) +
                       tau * z[1] / (d[1] * (d[1] - tau)) + tau * z[2] / (d[2] * (d[2] - tau));
      if (t <= 0.0) {
        lbd = tau;
      } else {
        ubd = tau;
      }
      if (std::fabs(finit) <= std::fabs(t)) tau = 0.0;
    }
  }

  // A pole very close to the start: scale the working copies down by a
  // common factor (f is invariant under it) so that the differences and
  // their reciprocals stay representable.
  double dd[3] = {d[0], d[1], d[2]};
  double zz[3] = {z[0], z[1], z[2]};
  const double near = orgati != 0 ? std::fmin(std::fabs(d[1] - tau), std::fabs(d[2] - tau))
                                  : std::fmin(std::fabs(d[0] - tau), std::fabs(d[1] - tau));
  const bool scaled = near <= kHalfUnitRoundoffSquared;
  if (scaled) {
    for (int i = 0; i < 3; ++i) {
      dd[i] *= kThreePoleScale;
      zz[i] *= kThreePoleScale;
    }
    tau *= kThreePoleScale;
    lbd *= kThreePoleScale;
    ubd *= kThreePoleScale;
  }

  // f, f' and f''/2 at tau.
  double fc = 0.0, df = 0.0, ddf = 0.0;
  for (int i = 0; i < 3; ++i) {
    const double r = 1.0 / (dd[i] - tau);
    const double p = zz[i] * r;
    fc += p / dd[i];
    df += p * r;
    ddf += p * r * r;
  }
  double f = finit + tau * fc;
  if (f <= 0.0) {
    lbd = tau;
  } else {
    ubd = tau;
  }

  for (int32_t iter = 0; iter < kThreePolePassLimit; ++iter) {
    const double t1 = orgati != 0 ? dd[1] - tau : dd[0] - tau;
    const double t2 = orgati != 0 ? dd[2] - tau : dd[1] - tau;
    const double a = (t1 + t2) * f - t1 * t2 * df;
    const double b = t1 * t2 * f;
    const double c = f - (t1 + t2) * df + t1 * t2 * ddf;
    double eta = quadratic_root(a, b, c);
    // A step of the wrong sign is replaced by a Newton step.
    if (f * eta >= 0.0) eta = -f / df;
    tau += eta;
    if (tau < lbd || tau > ubd) tau = 0.5 * (lbd + ubd);

    fc = 0.0;
    double erretm = 0.0;
    df = 0.0;
    ddf = 0.0;
    bool on_pole = false;
    for (int i = 0; i < 3; ++i) {
      if (dd[i] == tau) {
        on_pole = true;  // the iterate hit a pole: take it as the root
        break;
      }
      const double r = 1.0 / (dd[i] - tau);
      const double p = zz[i] * r;
      const double q = p / dd[i];
      fc += q;
      erretm += std::fabs(q);
      df += p * r;
      ddf += p * r * r;
    }
    bool converged = on_pole;
    if (!on_pole) {
      f = finit + tau * fc;
      erretm = 8.0 * (std::fabs(finit) + std::fabs(tau) * erretm) + std::fabs(tau) * df;
      converged =
          std::fabs(f) <= kMachineEpsilon * erretm || ubd - lbd <= kMachineEpsilon * std::fabs(tau);
    }
    if (converged) {
      *tau_out = scaled ? tau / kThreePoleScale : tau;
      return kStatusOk;
    }
    if (f <= 0.0) {
      lbd = tau;
    } else {
      ubd = tau;
    }
  }
  return kStatusNoConvergence;
}

}  // namespace rs
