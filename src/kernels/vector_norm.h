// Euclidean norm of a strided vector, safe from overflow and underflow.
//
// norm2(n, x, incx) = sqrt(sum of x(i)^2) over the n entries x[0],
// x[incx], ..., x[(n-1)*incx]; 0 when n <= 0 or incx <= 0 (as the BLAS
// dnrm2).  The squares are summed in the x86-64 extended format, whose
// exponent range holds the square of every double, so nothing overflows or
// underflows and no scaling pass is needed; its 64-bit significand makes
// the result the correctly rounded norm in all but rare ties of the final
// rounding.  A NaN entry gives NaN, an infinite one (without NaN) +Inf.
// Agrees with the BLAS dnrm2 to rounding, at a fraction of its cost on
// short vectors.
// No workspace, no status.  Flops: 2n.
#pragma once

#include <cstdint>

namespace rs {

double norm2(int32_t n, const double* x, int32_t incx);

}  // namespace rs
