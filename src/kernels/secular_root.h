// Root of a secular equation with three poles.
#pragma once

#include <cstdint>

namespace rs {

// Finds the root nearest the origin of
//   f(x) = rho + z[0]/(d[0] - x) + z[1]/(d[1] - x) + z[2]/(d[2] - x)
// by the cubically convergent scheme of Gragg, Thornton and Warner.  The
// caller has scaled the data to order one and guarantees that the root lies
// between d[1] and d[2] when orgati != 0, between d[0] and d[1] otherwise,
// with the origin as the other bound.
//   g:     0 starts from the two-pole quadratic guess (the outer pole folded
//          into rho); any other value starts from 0.
//   finit: f(0); its sign closes the bracket at 0.  f is evaluated as
//          finit + x*sum z[i]/(d[i]*(d[i] - x)); rho serves the guess only.
//   tau:   out, the root (not written on failure).
// d and z are only read (scaled copies are used when a pole lies within
// kHalfUnitRoundoffSquared of the start value).  Workspace: none.
// Returns kStatusOk, or kStatusNoConvergence when kThreePolePassLimit
// iterations did not converge.
// Flops: about 40 per iteration.
int32_t secular_root_three_pole(int32_t g, int32_t orgati, double rho, const double* d,
                                const double* z, double finit, double* tau);

}  // namespace rs
