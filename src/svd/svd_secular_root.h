// One root of the secular equation of a rank-one modified diagonal matrix,
// in the singular-value form.
#pragma once

#include <cstdint>

namespace rs {

// Finds the i-th root sigma (0-based) of
//   f(sigma) = 1/rho + sum_j z[j]^2 / ((d[j] - sigma) (d[j] + sigma)),
// which lies in (d[i], d[i+1]), or above d[n-1] for i = n-1.
//   n:      order, >= 2 (order 1 is the caller's closed form).
//   d:      the poles, 0 <= d[0] < d[1] < ... < d[n-1].
//   z:      the updating vector, of unit Euclidean norm.
//   delta:  out, delta[j] = d[j] - sigma, formed relative to the nearer
//           pole d[o] as (d[j] - d[o]) - tau with tau = sigma - d[o].
//   rho:    the scale of the modification, > 0.
//   sigma:  out, the root.
//   work:   out, work[j] = d[j] + sigma, formed as (d[j] + d[o]) + tau.
// n = 2 has a closed form.  Otherwise the iteration interpolates f by two
// poles (and, where the root's neighbourhood calls for it, three poles by
// secular_root_three_pole) with a bracket of the correction, and for a
// tiny pole with a tiny weight steps out of the bracket by geometric
// means.  No other workspace.
// Returns kStatusOk, or kStatusNoConvergence after kSecularRootMaxSteps
// steps (sigma, delta and work then hold the last iterate).
// Flops: about 10n per step, a few steps per root.
int32_t svd_secular_root(int32_t n, int32_t i, const double* d, const double* z, double* delta,
                         double rho, double* sigma, double* work);

}  // namespace rs
