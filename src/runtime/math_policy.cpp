// The math layer's error policy, its platform layer, and the library's own
// exponential and power.
//
// The wrappers decide every error condition from the arguments (or from the
// computed result where only the result can tell), report it through
// float_exception_raise and, once that returns, give the policy's default
// result.  The C library is called only on arguments that are not errors of
// the policy, and errno is saved and restored around each call, so the
// library neither reports through errno nor leaves it changed.
//
// The C library's own computations may still set the IEEE flags they always
// set (for instance inexact, or underflow for a subnormal result); the
// library never reads or clears them and never enables traps.
#include "runtime/math_policy.h"

#include <atomic>
#include <cerrno>
#include <cfenv>
#include <cmath>
#include <limits>

#include "common/constants.h"

namespace rs {
namespace {

std::atomic<FloatExceptionHandler> g_handler{nullptr};

constexpr double kInfinity = std::numeric_limits<double>::infinity();
constexpr double kQuietNan = std::numeric_limits<double>::quiet_NaN();

// Restores errno on leaving a scope that calls the C library.
class ErrnoGuard {
 public:
  ErrnoGuard() : saved_(errno) {}
  ~ErrnoGuard() { errno = saved_; }
  ErrnoGuard(const ErrnoGuard&) = delete;
  ErrnoGuard& operator=(const ErrnoGuard&) = delete;

 private:
  int saved_;
};

int ieee_flag_for(uint32_t code) {
  switch (code) {
    case kFloatDivideByZero:
      return FE_DIVBYZERO;
    case kFloatOverflow:
      return FE_OVERFLOW;
    case kFloatUnderflow:
      return FE_UNDERFLOW;
    default:
      // The negative-base code of the power function (and any other code)
      // is an invalid operation.
      return FE_INVALID;
  }
}

// ---- bit helpers -----------------------------------------------------------

// x with the low 32 bits of its representation cleared: at most 21
// significant bits, so that products of two such values are exact.
inline double high_part(double x) { return from_bits(to_bits(x) & 0xFFFFFFFF00000000ull); }

// ---- exponential constants -------------------------------------------------

constexpr double kExpOverflowArg = from_bits(0x40862E42FEFA3A24ull);   // 709.78271289339
constexpr double kExpUnderflowArg = from_bits(0xC086232BDD76683Cull);  // -708.3964185
constexpr double kExpTinyArg = from_bits(0x3BDFFFFFAA96DD5Bull);       // 2.710505e-20
constexpr double kExpLog2E = from_bits(0x3FF71547652B82FEull);         // 1.4426950408889634
constexpr double kExpMinusLn2 = from_bits(0xBFE62E42FEFA39EFull);      // -0.6931471805599453
constexpr double kExpP2 = from_bits(0x3EF152A46F58DC1Cull);            // 1.6520330026827912e-05
constexpr double kExpP1 = from_bits(0x3F7C70E46FB3F6E0ull);            // 0.006943600015117929
constexpr double kExpP0 = from_bits(0x3FD0000000000000ull);            // 0.25
constexpr double kExpQ2 = from_bits(0x3F403F996FDE3809ull);            // 0.0004958628849054413
constexpr double kExpQ1 = from_bits(0x3FAC718E714251B3ull);            // 0.05555386669690012
constexpr double kExpQ0 = from_bits(0x3FE0000000000000ull);            // 0.5

// ---- power constants -------------------------------------------------------

// Bounds of the range handled by binary powering, and the thresholds of the
// exponential path for exponents beyond it.
constexpr double kInt32Max = 2147483647.0;
constexpr double kPowOverflowLog = from_bits(0x40862E42FEFA39EFull);  // 709.782712893384

// Result of the general power where it would overflow: a NaN whose top 16
// bits are all ones, the host's missing-value marker.
constexpr double kPowOverflowMarker = from_bits(0xFFFFD10000000000ull);

// log2 of the two reduction bases 1 and 1.5, as high and low parts.
constexpr double kLog2BaseHigh[2] = {0.0, from_bits(0x3FE2B80340000000ull)};  // 5.8496248722e-01
constexpr double kLog2BaseLow[2] = {0.0, from_bits(0x3E4CFDEB43CFD006ull)};   // 1.3500392021e-08
constexpr double kReductionBase[2] = {1.0, 1.5};

// (3/2)·log((1+s)/(1-s)) = 3s + s^3 + s^5·(L1 + L2·s^2 + ... + L6·s^10).
constexpr double kL1 = from_bits(0x3FE3333333333303ull);  // 5.99999999999994648725e-01
constexpr double kL2 = from_bits(0x3FDB6DB6DB6FABFFull);  // 4.28571428578550184252e-01
constexpr double kL3 = from_bits(0x3FD55555518F264Dull);  // 3.33333329818377432918e-01
constexpr double kL4 = from_bits(0x3FD17460A91D4101ull);  // 2.72728123808534006489e-01
constexpr double kL5 = from_bits(0x3FCD864A93C9DB65ull);  // 2.30660745775561754067e-01
constexpr double kL6 = from_bits(0x3FCA7E284A454EEFull);  // 2.06975017800338417784e-01

// 2/(3·ln 2) in one double and as high (24 bits) and low parts.
constexpr double kCp = from_bits(0x3FEEC709DC3A03FDull);      // 9.61796693925975554329e-01
constexpr double kCpHigh = from_bits(0x3FEEC709E0000000ull);  // 9.61796700954437255859e-01
constexpr double kCpLow = from_bits(0xBE3E2FE0145B01F5ull);   // -7.02846165095275826516e-09

// ln 2 as high and low parts (in one double: kLn2).
constexpr double kLn2High = from_bits(0x3FE62E4300000000ull);  // 6.93147182464599609375e-01
constexpr double kLn2Low = from_bits(0xBE205C610CA86C39ull);   // -1.90465429995776804525e-09

// 1024 - log2(largest double + half an ulp).
constexpr double kOverflowMargin = from_bits(0x3C971547652B82FEull);  // 8.0085662595372944372e-17

// e^r = 1 + 2r/(2 - R(r)), R(r) = r - r^2·(P1 + P2·r^2 + ... + P5·r^8).
constexpr double kP1 = from_bits(0x3FC555555555553Eull);  // 1.66666666666666019037e-01
constexpr double kP2 = from_bits(0xBF66C16C16BEBD93ull);  // -2.77777777770155933842e-03
constexpr double kP3 = from_bits(0x3F11566AAF25DE2Cull);  // 6.61375632143793436117e-05
constexpr double kP4 = from_bits(0xBEBBBD41C5D26BF1ull);  // -1.65339022054652515390e-06
constexpr double kP5 = from_bits(0x3E66376972BEA4D0ull);  // 4.13813679705723846039e-08

constexpr double kTwo53 = from_bits(0x4340000000000000ull);  // 2^53

// log2(x) for a finite x > 0 as hi + lo, hi with at most 21 significant bits.
//
// x = 2^n · m with m reduced into [sqrt(3)/2, sqrt(3)) and taken relative to
// a base b (1 or 1.5) near it; with s = (m - b)/(m + b),
// log2(m) = log2(b) + (2/(3 ln 2)) · (3s + s^3 + s^5·poly(s^2)).
// Every product of high parts below is exact, and each rounding error of
// the leading terms is carried in a low part.
void log2_split(double x, double* hi, double* lo) {
  int32_t n = 0;
  uint64_t bits = to_bits(x);
  if (bits < to_bits(kSmallestNormal)) {  // subnormal: scale into the normal range
    bits = to_bits(x * kTwo53);
    n -= 53;
  }
  n += static_cast<int32_t>(bits >> 52) - 1023;
  const uint64_t fraction = bits & 0x000FFFFFFFFFFFFFull;
  const uint32_t fraction_high = static_cast<uint32_t>(fraction >> 32);
  uint64_t m_bits = fraction | to_bits(1.0);  // m in [1, 2)
  int base = 0;
  if (fraction_high <= 0x3988Eu) {  // m < sqrt(3/2)
    base = 0;
  } else if (fraction_high < 0xBB67Au) {  // m < sqrt(3)
    base = 1;
  } else {  // m/2 in [sqrt(3)/2, 1)
    base = 0;
    n += 1;
    m_bits -= uint64_t{1} << 52;  // one less in the exponent field
  }
  const double m = from_bits(m_bits);
  const double b = kReductionBase[base];

  // s = (m - b)/(m + b) = s_hi + s_lo.
  const double num = m - b;
  const double inv_den = 1.0 / (m + b);
  const double s = num * inv_den;
  const double s_hi = high_part(s);
  const double den_hi = high_part(m + b);
  const double den_lo = m - (den_hi - b);  // exact: m + b = den_hi + den_lo
  const double s_lo = inv_den * ((num - s_hi * den_hi) - s_hi * den_lo);

  // 3 + s^2 + s^4·poly(s^2) = sum_hi + sum_lo.
  const double s2 = s * s;
  double tail = s2 * s2 * (kL1 + s2 * (kL2 + s2 * (kL3 + s2 * (kL4 + s2 * (kL5 + s2 * kL6)))));
  tail += s_lo * (s_hi + s);  // s^2 - s_hi^2
  const double s_hi2 = s_hi * s_hi;
  const double sum_hi = high_part(3.0 + s_hi2 + tail);
  const double sum_lo = tail - ((sum_hi - 3.0) - s_hi2);

  // (3/2)·log(m/b) = s·sum = prod_hi + prod_lo.
  const double u = s_hi * sum_hi;
  const double v = s_lo * sum_hi + sum_lo * s;
  const double prod_hi = high_part(u + v);
  const double prod_lo = v - (prod_hi - u);

  // log2(m/b) = z_hi + z_lo; then add log2(b) and n.
  const double z_hi = kCpHigh * prod_hi;
  const double z_lo = kCpLow * prod_hi + prod_lo * kCp + kLog2BaseLow[base];
  const double nd = static_cast<double>(n);
  const double t_hi = high_part(((z_hi + z_lo) + kLog2BaseHigh[base]) + nd);
  *hi = t_hi;
  *lo = z_lo - (((t_hi - nd) - kLog2BaseHigh[base]) - z_hi);
}

// 2^(hi + lo) for an argument hi + lo within [-1075, 1024]: 2^n times e^r,
// with n the nearest integer and r the remaining fraction times ln 2.
double exp2_split(double hi, double lo) {
  const double sum = hi + lo;
  int32_t n = 0;
  if (std::fabs(sum) > 0.5) {
    // n = nearest integer; hi - n is exact since n is a multiple of hi's ulp
    // and |hi - n| <= |hi|.
    n = static_cast<int32_t>(sum < 0.0 ? sum - 0.5 : sum + 0.5);
    hi -= static_cast<double>(n);
  }
  // (hi + lo)·ln 2 = z + w with |z| about ln 2 / 2 at most.
  const double t = high_part(lo + hi);
  const double u = t * kLn2High;
  const double v = (lo - (t - hi)) * kLn2 + t * kLn2Low;
  const double z = u + v;
  const double w = v - (z - u);
  const double z2 = z * z;
  const double c = z - z2 * (kP1 + z2 * (kP2 + z2 * (kP3 + z2 * (kP4 + z2 * kP5))));
  const double r = (z * c) / (c - 2.0) - (w + z * w);
  const double e = 1.0 - (r - z);  // e^(z + w), in [1/sqrt(2), sqrt(2)] roughly
  ErrnoGuard guard;
  return std::scalbn(e, n);  // exact unless the result is subnormal
}

// The general power for x > 0 (or NaN) and a finite non-integral y with
// |y| < 2^31 (or NaN): 2^(y·log2 x) with log2 x and the product carried in
// high and low parts.  Where the result would overflow it is the
// missing-value marker, where it would underflow to 0 it is +0.
double pow_general(double x, double y) {
  if (std::isnan(x) || std::isnan(y)) return x + y;
  if (x == kInfinity) return y > 0.0 ? kInfinity : 0.0;
  if (y == 0.5) return std::sqrt(x);

  double log_hi = 0.0, log_lo = 0.0;
  log2_split(x, &log_hi, &log_lo);

  // y·log2 x = p_hi + p_lo, with y = y_hi + (y - y_hi) and y_hi·log_hi exact.
  const double y_hi = high_part(y);
  const double p_lo = (y - y_hi) * log_hi + y * log_lo;
  const double p_hi = y_hi * log_hi;
  const double z = p_hi + p_lo;
  if (z > 1024.0 || (z == 1024.0 && p_lo + kOverflowMargin > z - p_hi)) {
    return kPowOverflowMarker;
  }
  // 2^-1075 lies halfway between 0 and the smallest subnormal and rounds to 0.
  if (z < -1075.0 || (z == -1075.0 && p_lo <= z - p_hi)) return 0.0;
  const double r = exp2_split(p_hi, p_lo);
  // Rounding at the very top of the range can still reach infinity.
  return r == kInfinity ? kPowOverflowMarker : r;
}

}  // namespace

// ---- platform layer ----------------------------------------------------------

FloatExceptionHandler float_exception_set_handler(FloatExceptionHandler handler) {
  return g_handler.exchange(handler, std::memory_order_acq_rel);
}

void float_exception_raise(uint32_t code) {
  FloatExceptionHandler handler = g_handler.load(std::memory_order_acquire);
  if (handler != nullptr) {
    handler(code);
    return;
  }
  // A host that enabled the trap for this flag receives SIGFPE here; with
  // the flag masked, as by default, only the sticky flag is set and the
  // caller resumes with its default result.
  std::feraiseexcept(ieee_flag_for(code));
}

// ---- wrappers of the standard functions --------------------------------------

double math_log(double x) {
  if (x == 0.0) {  // either zero: the pole
    float_exception_raise(kFloatDivideByZero);
    return -kInfinity;
  }
  if (x < 0.0) {  // -inf included; a NaN of either sign is no error
    float_exception_raise(kFloatUnderflow);
    return kQuietNan;
  }
  ErrnoGuard guard;
  return std::log(x);
}

// Overflow: x finite and 2^x beyond the largest double (x >= 1024).
// Underflow: x finite and 2^x rounding to 0 (x <= -1075, where 2^x is at most
// half the smallest subnormal); subnormal results are returned as they are.
// 2^(+-inf) and NaN are exact and raise nothing.
double math_exp2(double x) {
  if (!std::isfinite(x)) {
    ErrnoGuard guard;
    return std::exp2(x);
  }
  if (x >= 1024.0) {
    float_exception_raise(kFloatOverflow);
    return kInfinity;
  }
  if (x <= -1075.0) {
    float_exception_raise(kFloatUnderflow);
    return 0.0;
  }
  double r;
  {
    ErrnoGuard guard;
    r = std::exp2(x);
  }
  // Inside the thresholds the correctly rounded result is finite and
  // non-zero; these catch a C library that rounds across them.
  if (r == kInfinity) {
    float_exception_raise(kFloatOverflow);
    return kInfinity;
  }
  if (r == 0.0) {
    float_exception_raise(kFloatUnderflow);
    return 0.0;
  }
  return r;
}

// A zero divisor is the error, unless the dividend is a NaN, which passes
// through quietly.  An infinite dividend gives NaN without a report.
double math_fmod(double x, double y) {
  if (y == 0.0 && !std::isnan(x)) {
    float_exception_raise(kFloatUnderflow);
    return kQuietNan;
  }
  ErrnoGuard guard;
  return std::fmod(x, y);
}

// Scaling by a power of two is exact unless the result leaves the normal
// range.  Overflow: a finite x whose scaled magnitude reaches 2^1024; the
// result is infinity with x's sign.  Underflow: a finite non-zero x whose
// scaled magnitude is below the smallest normal double, that is a result
// that would be subnormal or 0 though the exact result is not 0; it is
// replaced by +0 without a report.  Zeros, infinities and NaN pass through.
double math_ldexp(double x, int32_t e) {
  if (x == 0.0 || !std::isfinite(x)) return x;
  int x_exp = 0;
  {
    ErrnoGuard guard;
    (void)std::frexp(x, &x_exp);  // x = m·2^x_exp, 0.5 <= |m| < 1
  }
  // The result's magnitude lies in [2^(r_exp-1), 2^r_exp).
  const int64_t r_exp = static_cast<int64_t>(x_exp) + e;
  if (r_exp > 1024) {
    float_exception_raise(kFloatOverflow);
    return std::signbit(x) ? -kInfinity : kInfinity;
  }
  if (r_exp < -1021) return 0.0;
  ErrnoGuard guard;
  return std::ldexp(x, e);
}

// ---- the library's exponential and power ---------------------------------------

double math_exp_raising(double x) {
  if (std::isnan(x)) return x;
  if (x > kExpOverflowArg) {
    float_exception_raise(kFloatOverflow);
    // Resumed: the scaling below overflows and reports again.  Where the
    // scaled argument no longer fits an int32 (x from about 1.49e9, or +inf)
    // the scaling is done with the largest exponent, which overflows alike.
    if (!(x * kExpLog2E + 0.5 < kInt32Max)) {
      return math_ldexp(1.0, std::numeric_limits<int32_t>::max());
    }
  }
  if (x < kExpUnderflowArg) return 0.0;
  if (std::fabs(x) < kExpTinyArg) return 1.0;

  // k = x/ln 2 rounded half away from zero; r = x - k·ln 2.
  int32_t k = static_cast<int32_t>(std::fabs(x) * kExpLog2E + 0.5);
  if (x < 0.0) k = -k;
  const double r = x + static_cast<double>(k) * kExpMinusLn2;
  const double z = r * r;
  // e^r = (Q + P)/(Q - P), so 0.5 + P/(Q - P) = e^r / 2.
  const double p = ((kExpP2 * z + kExpP1) * z + kExpP0) * r;
  const double q = (kExpQ2 * z + kExpQ1) * z + kExpQ0;
  return math_ldexp(0.5 + p / (q - p), k + 1);
}

double math_pow_raising(double x, double y) {
  if (x == 0.0) return y == 0.0 ? 1.0 : 0.0;

  // Exponents beyond the int32 range (NaN compares false and goes on).
  if (y < -kInt32Max || y > kInt32Max) {
    if (x < 0.0) {
      float_exception_raise(kPowNegativeBase);
      return kLargestDouble;
    }
    const double t = math_log(x) * y;
    if (t > kPowOverflowLog) {
      float_exception_raise(kFloatOverflow);
      return kLargestDouble;
    }
    if (t < kExpUnderflowArg) return 0.0;
    return math_exp_raising(t);
  }

  // Integral exponent: binary powering.  y is here within the int32 range
  // or NaN, and only a non-NaN integral y is converted.
  if (y == std::trunc(y)) {
    int32_t k = static_cast<int32_t>(y);
    double r = 1.0;
    if (k < 0) {
      x = 1.0 / x;
      k = -k;
    }
    for (;;) {
      if ((k & 1) != 0) r *= x;
      k >>= 1;
      if (k == 0) return r;
      x *= x;
    }
  }

  if (x < 0.0) {  // negative base, exponent not integral (or NaN)
    float_exception_raise(kPowNegativeBase);
    return kLargestDouble;
  }
  return pow_general(x, y);
}

}  // namespace rs
