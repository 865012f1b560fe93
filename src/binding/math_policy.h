// The math layer's error policy.
//
// The library's log, exp2, fmod and ldexp go through these wrappers, which
// compute the standard result, detect the error conditions of the policy and
// report them by raising a floating-point exception code into the host
// (raise_float_exception).  When the host resumes, the wrapper returns the
// policy's default result.  Nothing is reported through errno or a status.
#pragma once

#include <cstdint>

namespace rs {

// Exception codes raised into the host.
inline constexpr uint32_t kFloatDivideByZero = 0xC000008Eu;
inline constexpr uint32_t kFloatOverflow = 0xC0000091u;
inline constexpr uint32_t kFloatUnderflow = 0xC0000093u;
inline constexpr uint32_t kPowNegativeBase = 0xE0000001u;

double math_log(double x);
double math_exp2(double x);
double math_fmod(double x, double y);
double math_ldexp(double x, int32_t e);

// The library's own exponential and power, which raise the same codes.
double math_exp_raising(double x);
double math_pow_raising(double x, double y);

// Platform layer in place of continuable structured exceptions: calls the
// handler installed through set_float_exception_handler if there is one,
// otherwise raises the matching IEEE flag (feraiseexcept), so that a host
// that enabled traps gets its SIGFPE and every other host resumes.
using FloatExceptionHandler = void (*)(uint32_t code);
void raise_float_exception(uint32_t code);
// Installs handler (null removes it); returns the previous one.
FloatExceptionHandler set_float_exception_handler(FloatExceptionHandler handler);

}  // namespace rs
