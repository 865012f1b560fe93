// The math layer's error policy.
//
// The library's log, exp2, fmod and ldexp go through these wrappers, which
// compute the standard result, detect the error conditions of the policy and
// report them by raising a floating-point exception code into the host
// (float_exception_raise).  When the host resumes, the wrapper returns the
// policy's default result.  Nothing is reported through errno or a status.
#pragma once

#include <cstdint>

namespace rs {

// Exception codes raised into the host.
inline constexpr uint32_t kFloatDivideByZero = 0xC000008Eu;
inline constexpr uint32_t kFloatOverflow = 0xC0000091u;
inline constexpr uint32_t kFloatUnderflow = 0xC0000093u;
inline constexpr uint32_t kPowNegativeBase = 0xE0000001u;

// math_log: a zero argument raises divide-by-zero (-inf), a negative one the
// underflow code (NaN).
double math_log(double x);
// math_exp2: overflow (+inf) for finite x >= 1024, underflow (+0) where the
// rounded result is 0 (finite x <= -1075); subnormal results stand.
double math_exp2(double x);
// math_fmod: a zero divisor raises the underflow code (NaN); a NaN dividend
// passes through quietly.
double math_fmod(double x, double y);
// math_ldexp: overflow raises the overflow code (infinity with x's sign); a
// finite non-zero x whose result would be subnormal or 0 gives +0 quietly.
double math_ldexp(double x, int32_t e);

// The library's own exponential and power, which raise the same codes.
// math_exp_raising(+inf), and any argument too large for the scaling
// exponent, raises overflow twice and gives +inf; a NaN gives NaN.
// math_pow_raising never converts a NaN or out-of-range exponent.
double math_exp_raising(double x);
double math_pow_raising(double x, double y);

// Platform layer in place of continuable structured exceptions: calls the
// handler installed through float_exception_set_handler if there is one,
// otherwise raises the matching IEEE flag (feraiseexcept), so that a host
// that enabled traps gets its SIGFPE and every other host resumes.
using FloatExceptionHandler = void (*)(uint32_t code);
void float_exception_raise(uint32_t code);
// Installs handler (null removes it); returns the previous one.
FloatExceptionHandler float_exception_set_handler(FloatExceptionHandler handler);

}  // namespace rs
