// Scaling of the symmetric input matrix (lower triangle) into a driver's
// safe range before the tridiagonal reduction.
#pragma once

#include <cstdint>

#include "common/dense_view.h"

namespace rs {

// Largest magnitude over the lower triangle with the diagonal of the n by n
// matrix a.  A NaN, once seen, is the result, so that a NaN anywhere in the
// read triangle gives a NaN norm.
double symeig_lower_max_abs(int32_t n, DenseMatrix a);

// Whether the norm anrm lies outside [kUnitRoundoff, upper] so that the
// matrix is scaled; a zero or NaN norm is not.  The upper bound is the
// driver's own, as it depends on what its solvers form from the
// tridiagonal entries.
//   sigma: out, when scaled, kUnitRoundoff/anrm for 0 < anrm < kUnitRoundoff
//          and upper/anrm for anrm > upper (0 for an infinite norm);
//          otherwise left as it is.
bool symeig_scale_factor(double anrm, double upper, double* sigma);

// A(j:n-1, j) := sigma*A(j:n-1, j), column by column; the strictly upper
// triangle is not touched.
void symeig_scale_lower(int32_t n, double sigma, DenseMatrix a);

}  // namespace rs
