// The math error policy: codes raised and results after resuming, the
// default platform behaviour without a handler, and the library's own
// exponential and power.
#include "runtime/math_policy.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cfenv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <random>
#include <vector>

#include "common/constants.h"

namespace {

using rs::from_bits;
using rs::to_bits;

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNan = std::numeric_limits<double>::quiet_NaN();
constexpr double kLargest = from_bits(0x7FEFFFFFFFFFFFFFull);
constexpr double kSmallestSubnormal = from_bits(0x0000000000000001ull);
// As an IEEE double this pattern is a NaN, so an ordinary comparison can't tell it from other
// NaNs; a test that cares about the marker itself has to compare bits.
constexpr uint64_t kMarkerBits = 0xFFFFD10000000000ull;

constexpr uint32_t kDz = rs::kFloatDivideByZero;
constexpr uint32_t kOf = rs::kFloatOverflow;
constexpr uint32_t kUf = rs::kFloatUnderflow;
constexpr uint32_t kNeg = rs::kPowNegativeBase;

// Records the codes raised while it is installed; returning resumes.
std::vector<uint32_t> g_raised;
// A plain function because the handler is installed as a bare function pointer and can carry no
// state, which is why the codes land in the global g_raised.
void record_code(uint32_t code) { g_raised.push_back(code); }

// Scoped installation: the constructor empties g_raised and swaps the handler in, and the
// destructor puts the earlier one back. g_raised therefore covers the time since the newest
// instance was built, and a test reads it while that instance is alive. Copies are deleted because
// a second destructor would restore the handler twice.
class RecordingHandler {
 public:
  RecordingHandler() {
    g_raised.clear();
    previous_ = rs::float_exception_set_handler(&record_code);
  }
  ~RecordingHandler() { rs::float_exception_set_handler(previous_); }
  RecordingHandler(const RecordingHandler&) = delete;
  RecordingHandler& operator=(const RecordingHandler&) = delete;

 private:
  rs::FloatExceptionHandler previous_ = nullptr;
};

// Runs without any handler installed and puts the previous one back after.
class NoHandler {
 public:
  NoHandler() : previous_(rs::float_exception_set_handler(nullptr)) {}
  ~NoHandler() { rs::float_exception_set_handler(previous_); }
  NoHandler(const NoHandler&) = delete;
  NoHandler& operator=(const NoHandler&) = delete;

 private:
  rs::FloatExceptionHandler previous_;
};

// Distance in units in the last place between two finite doubles.
int64_t ulp_distance(double a, double b) {
  // Maps the sign-magnitude bits of a double onto one increasing integer line. A set sign bit
  // makes i negative, and INT64_MIN - i turns it into minus the magnitude: -0.0 is INT64_MIN and
  // maps to 0, like +0.0, and the negative subnormal nearest zero maps to -1. Adjacent doubles
  // then differ by 1, also across zero.
  auto ordered = [](double x) {
    const int64_t i = static_cast<int64_t>(to_bits(x));
    return i < 0 ? std::numeric_limits<int64_t>::min() - i : i;
  };
  // Two values of the same sign keep this difference within int64_t.
  const int64_t d = ordered(a) - ordered(b);
  return d < 0 ? -d : d;
}

// Gives the floating-point environment flag expected for a code when no handler is installed. kNeg
// has no case of its own and takes the default, FE_INVALID.
int ieee_flag(uint32_t code) {
  switch (code) {
    case kDz:
      return FE_DIVBYZERO;
    case kOf:
      return FE_OVERFLOW;
    case kUf:
      return FE_UNDERFLOW;
    default:
      return FE_INVALID;
  }
}

// These adapters give every function the same two-argument signature so that one table can hold
// them; the one-argument functions ignore the second value.
double call_log(double x, double) { return rs::math_log(x); }
double call_exp2(double x, double) { return rs::math_exp2(x); }
double call_fmod(double x, double y) { return rs::math_fmod(x, y); }
// The exponent travels as a double. The cast needs a value inside the int32_t range, and both
// limits of that range used in the table are exact as doubles.
double call_ldexp(double x, double e) { return rs::math_ldexp(x, static_cast<int32_t>(e)); }
double call_exp(double x, double) { return rs::math_exp_raising(x); }
double call_pow(double x, double y) { return rs::math_pow_raising(x, y); }

// One call with everything it should do. Leaving max_ulps at 0 asks for a bit-exact result; a
// positive value is for results that may differ from the listed one by rounding.
struct PolicyCase {
  const char* what;
  double (*call)(double, double);
  double x, y;
  std::vector<uint32_t> codes;  // raised, in order
  double result;                // compared by bits; any NaN matches a NaN
  int64_t max_ulps = 0;
};

// The NaN test comes first because a NaN's payload is not part of the expectation; rows that
// expect the marker thus accept any NaN here. The bit comparison tells -0.0 from +0.0, which
// matters for ldexp(-0, 5), expected to keep its sign, and ldexp(-1, -1100), expected to give +0.
void expect_result(const PolicyCase& c, double got) {
  if (std::isnan(c.result)) {
    EXPECT_TRUE(std::isnan(got)) << got;
  } else if (c.max_ulps == 0) {
    EXPECT_EQ(to_bits(got), to_bits(c.result)) << got << " vs " << c.result;
  } else {
    EXPECT_LE(ulp_distance(got, c.result), c.max_ulps) << got << " vs " << c.result;
  }
}

const double kMinNormal = from_bits(0x0010000000000000ull);
const double kTwoPow1023 = from_bits(0x7FE0000000000000ull);

// Shared by three tests and built on the first call. For exp2 the edge is rounding: 2^-1074.5 is
// about 0.71 of the smallest subnormal and rounds up to it, while 2^-1075 is exactly half and
// gives 0 with a code. For ldexp the final magnitude decides, not the exponent argument: the
// smallest subnormal, 2^-1074, scaled by 2098 reaches 2^1024 and overflows, but scaled by 1074 it
// is 1. Results below the smallest normal become +0 without a code, even for ldexp(subnormal, 0).
const std::vector<PolicyCase>& policy_cases() {
  // The power rows show different endings for overflow. An integral exponent within int32_t gives
  // infinity silently, as in pow(3, 2147483647); an exponent beyond that range raises kOf and
  // gives kLargest, as in pow(2, 1e10); a smaller non-integral exponent gives the marker silently,
  // as in pow(10, 400.5). A negative base with an exponent that is not an int32_t integer raises
  // kNeg and gives kLargest. The exponential raises kOf twice on overflow, so its rows list the
  // code two times.
  static const std::vector<PolicyCase> cases = {
      // log
      {"log(+0)", call_log, 0.0, 0, {kDz}, -kInf},
      {"log(-0)", call_log, -0.0, 0, {kDz}, -kInf},
      {"log(-1)", call_log, -1.0, 0, {kUf}, kNan},
      {"log(-inf)", call_log, -kInf, 0, {kUf}, kNan},
      {"log(smallest subnormal)", call_log, kSmallestSubnormal, 0, {}, -744.4400719213812, 1},
      {"log(1)", call_log, 1.0, 0, {}, 0.0},
      {"log(+inf)", call_log, kInf, 0, {}, kInf},
      {"log(NaN)", call_log, kNan, 0, {}, kNan},
      // exp2
      {"exp2(1024)", call_exp2, 1024.0, 0, {kOf}, kInf},
      {"exp2(1e6)", call_exp2, 1e6, 0, {kOf}, kInf},
      {"exp2(1023)", call_exp2, 1023.0, 0, {}, kTwoPow1023},
      {"exp2(-1074)", call_exp2, -1074.0, 0, {}, kSmallestSubnormal},
      {"exp2(-1074.5)", call_exp2, -1074.5, 0, {}, kSmallestSubnormal},
      {"exp2(-1075)", call_exp2, -1075.0, 0, {kUf}, 0.0},
      {"exp2(-1e6)", call_exp2, -1e6, 0, {kUf}, 0.0},
      {"exp2(-inf)", call_exp2, -kInf, 0, {}, 0.0},
      {"exp2(+inf)", call_exp2, kInf, 0, {}, kInf},
      {"exp2(NaN)", call_exp2, kNan, 0, {}, kNan},
      // fmod
      {"fmod(5, +0)", call_fmod, 5.0, 0.0, {kUf}, kNan},
      {"fmod(5, -0)", call_fmod, 5.0, -0.0, {kUf}, kNan},
      {"fmod(0, 0)", call_fmod, 0.0, 0.0, {kUf}, kNan},
      {"fmod(inf, 0)", call_fmod, kInf, 0.0, {kUf}, kNan},
      {"fmod(NaN, 0)", call_fmod, kNan, 0.0, {}, kNan},
      {"fmod(inf, 2)", call_fmod, kInf, 2.0, {}, kNan},
      {"fmod(-7.5, 2)", call_fmod, -7.5, 2.0, {}, -1.5},
      // ldexp
      {"ldexp(1, 1024)", call_ldexp, 1.0, 1024, {kOf}, kInf},
      {"ldexp(-1, 1024)", call_ldexp, -1.0, 1024, {kOf}, -kInf},
      {"ldexp(0.75, 1025)", call_ldexp, 0.75, 1025, {kOf}, kInf},
      {"ldexp(largest, 1)", call_ldexp, kLargest, 1, {kOf}, kInf},
      {"ldexp(-1, INT32_MAX)", call_ldexp, -1.0, 2147483647.0, {kOf}, -kInf},
      {"ldexp(subnormal, 2098)", call_ldexp, kSmallestSubnormal, 2098, {kOf}, kInf},
      {"ldexp(0.5, 1024)", call_ldexp, 0.5, 1024, {}, kTwoPow1023},
      {"ldexp(1, -1022)", call_ldexp, 1.0, -1022, {}, kMinNormal},
      {"ldexp(subnormal, 1074)", call_ldexp, kSmallestSubnormal, 1074, {}, 1.0},
      {"ldexp(1, -1023) is subnormal", call_ldexp, 1.0, -1023, {}, 0.0},
      {"ldexp(-1, -1100) underflows to +0", call_ldexp, -1.0, -1100, {}, 0.0},
      {"ldexp(1, INT32_MIN)", call_ldexp, 1.0, -2147483648.0, {}, 0.0},
      {"ldexp(subnormal, 0)", call_ldexp, kSmallestSubnormal, 0, {}, 0.0},
      {"ldexp(-0, 5)", call_ldexp, -0.0, 5, {}, -0.0},
      {"ldexp(inf, -5000)", call_ldexp, kInf, -5000, {}, kInf},
      {"ldexp(-inf, 5000)", call_ldexp, -kInf, 5000, {}, -kInf},
      // the library's exponential
      {"exp(0)", call_exp, 0.0, 0, {}, 1.0},
      {"exp(1e-21)", call_exp, 1e-21, 0, {}, 1.0},
      {"exp(-709)", call_exp, -709.0, 0, {}, 0.0},
      {"exp(1)", call_exp, 1.0, 0, {}, 2.718281828459045, 1},
      {"exp(710)", call_exp, 710.0, 0, {kOf, kOf}, kInf},
      {"exp(1488522236)", call_exp, 1488522236.0, 0, {kOf, kOf}, kInf},
      {"exp(1488522237)", call_exp, 1488522237.0, 0, {kOf, kOf}, kInf},
      {"exp(1e10)", call_exp, 1e10, 0, {kOf, kOf}, kInf},
      {"exp(+inf)", call_exp, kInf, 0, {kOf, kOf}, kInf},
      {"exp(-inf)", call_exp, -kInf, 0, {}, 0.0},
      {"exp(NaN)", call_exp, kNan, 0, {}, kNan},
      // the library's power
      {"pow(0, 0)", call_pow, 0.0, 0.0, {}, 1.0},
      {"pow(-0, 0)", call_pow, -0.0, 0.0, {}, 1.0},
      {"pow(0, -2)", call_pow, 0.0, -2.0, {}, 0.0},
      {"pow(-0, 3)", call_pow, -0.0, 3.0, {}, 0.0},
      {"pow(0, NaN)", call_pow, 0.0, kNan, {}, 0.0},
      {"pow(2, 10)", call_pow, 2.0, 10.0, {}, 1024.0},
      {"pow(2, -2)", call_pow, 2.0, -2.0, {}, 0.25},
      {"pow(-2, 3)", call_pow, -2.0, 3.0, {}, -8.0},
      {"pow(-2, 0)", call_pow, -2.0, 0.0, {}, 1.0},
      {"pow(3, 2147483647)", call_pow, 3.0, 2147483647.0, {}, kInf},
      {"pow(-2, 0.5)", call_pow, -2.0, 0.5, {kNeg}, kLargest},
      {"pow(4, 0.5)", call_pow, 4.0, 0.5, {}, 2.0, 1},
      {"pow(-2, NaN)", call_pow, -2.0, kNan, {kNeg}, kLargest},
      {"pow(2, NaN)", call_pow, 2.0, kNan, {}, kNan},
      {"pow(NaN, 0.5)", call_pow, kNan, 0.5, {}, kNan},
      {"pow(NaN, 0)", call_pow, kNan, 0.0, {}, 1.0},
      {"pow(-2, 1e10)", call_pow, -2.0, 1e10, {kNeg}, kLargest},
      {"pow(-2, -inf)", call_pow, -2.0, -kInf, {kNeg}, kLargest},
      {"pow(2, 1e10)", call_pow, 2.0, 1e10, {kOf}, kLargest},
      {"pow(2, +inf)", call_pow, 2.0, kInf, {kOf}, kLargest},
      {"pow(0.5, -3e9)", call_pow, 0.5, -3e9, {kOf}, kLargest},
      {"pow(0.5, 1e10)", call_pow, 0.5, 1e10, {}, 0.0},
      {"pow(2, -inf)", call_pow, 2.0, -kInf, {}, 0.0},
      {"pow(1, 1e300)", call_pow, 1.0, 1e300, {}, 1.0},
      {"pow(NaN, 1e300)", call_pow, kNan, 1e300, {}, kNan},
      {"pow(+inf, 0.5)", call_pow, kInf, 0.5, {}, kInf},
      {"pow(+inf, -1.5)", call_pow, kInf, -1.5, {}, 0.0},
      {"pow(10, 400.5) overflows", call_pow, 10.0, 400.5, {}, from_bits(kMarkerBits)},
      {"pow(2, 1024.5) overflows", call_pow, 2.0, 1024.5, {}, from_bits(kMarkerBits)},
      {"pow(1e300, 1.5) overflows", call_pow, 1e300, 1.5, {}, from_bits(kMarkerBits)},
      {"pow(0.5, -1100.25) overflows", call_pow, 0.5, -1100.25, {}, from_bits(kMarkerBits)},
      {"pow(10, -400.5) underflows", call_pow, 10.0, -400.5, {}, 0.0},
      {"pow(2, -1075.5) underflows", call_pow, 2.0, -1075.5, {}, 0.0},
      {"pow(1e-300, 3.5) underflows", call_pow, 1e-300, 3.5, {}, 0.0},
      {"pow(subnormal, 1.5) underflows", call_pow, kSmallestSubnormal, 1.5, {}, 0.0},
  };
  return cases;
}

TEST(MathPolicy, CodesAndResultsWhenResumed) {
  for (const PolicyCase& c : policy_cases()) {
    SCOPED_TRACE(c.what);
    // Built anew for each case so that g_raised starts empty; the comparison below then checks the
    // number and order of this case's codes alone.
    RecordingHandler recording;
    const double got = c.call(c.x, c.y);
    EXPECT_EQ(g_raised, c.codes);
    expect_result(c, got);
  }
}

TEST(MathPolicy, WithoutHandlerRaisesTheIeeeFlagAndResumes) {
  NoHandler none;
  for (const PolicyCase& c : policy_cases()) {
    SCOPED_TRACE(c.what);
    // Flags are sticky, so without this a flag from an earlier case would satisfy a later one.
    std::feclearexcept(FE_ALL_EXCEPT);
    const double got = c.call(c.x, c.y);
    // Read before expect_result, whose own arithmetic and printing could set flags.
    const int raised = std::fetestexcept(FE_ALL_EXCEPT);
    expect_result(c, got);
    // Checks only that the expected flags are present. Others, such as FE_INEXACT, may be set too,
    // and a case without codes is judged by its result alone.
    for (uint32_t code : c.codes) EXPECT_NE(raised & ieee_flag(code), 0) << std::hex << code;
  }
  std::feclearexcept(FE_ALL_EXCEPT);
}

TEST(MathPolicy, HandlerInstallReturnsThePreviousOne) {
  // Guarantees that the first install below finds no handler, and restores the outer one at the
  // end.
  NoHandler none;
  EXPECT_EQ(rs::float_exception_set_handler(&record_code), nullptr);
  EXPECT_EQ(rs::float_exception_set_handler(nullptr), &record_code);
}

TEST(MathPolicy, ErrnoIsLeftAsFound) {
  RecordingHandler recording;
  for (const PolicyCase& c : policy_cases()) {
    SCOPED_TRACE(c.what);
    // Set again for each case, so a change made by one call is reported for that case and doesn't
    // carry over.
    errno = 4321;
    (void)c.call(c.x, c.y);
    EXPECT_EQ(errno, 4321);
  }
}

TEST(MathExpRaising, WithinTwoUlpOnMinusOneToOne) {
  RecordingHandler recording;
  constexpr int kSteps = 20000;
  int64_t worst = 0;
  // The inclusive bound covers both ends: i = 0 gives -1, i = 10000 gives 0 and i = 20000 gives 1.
  for (int i = 0; i <= kSteps; ++i) {
    const double x = -1.0 + 2.0 * i / kSteps;
    worst = std::max(worst, ulp_distance(rs::math_exp_raising(x), std::exp(x)));
  }
  std::mt19937_64 gen(20240611);
  std::uniform_real_distribution<double> dist(-1.0, 1.0);
  for (int i = 0; i < 20000; ++i) {
    const double x = dist(gen);
    worst = std::max(worst, ulp_distance(rs::math_exp_raising(x), std::exp(x)));
  }
  EXPECT_LE(worst, 2);
  EXPECT_TRUE(g_raised.empty());
}

// The reduction subtracts k·ln 2 with ln 2 in one double, whose error grows
// with k = x/ln 2: the bound allows that error on top of the two units of the
// core approximation.
TEST(MathExpRaising, AccuracyDegradesWithTheReduction) {
  RecordingHandler recording;
  struct Band {
    double lo, hi;
    int64_t max_ulps;
  };
  // With k = x/ln 2, x = 10 gives k near 14 and x = 709 gives k near 1023, hence the widening
  // bounds. The last band stops short of the range limits: the policy table expects exp(-709) to
  // be 0 and exp(710) to overflow.
  const Band bands[] = {{-10, 10, 16}, {-100, 100, 120}, {-708, 709, 900}};
  std::mt19937_64 gen(7);
  for (const Band& b : bands) {
    std::uniform_real_distribution<double> dist(b.lo, b.hi);
    int64_t worst = 0;
    for (int i = 0; i < 20000; ++i) {
      const double x = dist(gen);
      worst = std::max(worst, ulp_distance(rs::math_exp_raising(x), std::exp(x)));
    }
    SCOPED_TRACE(b.hi);
    EXPECT_LE(worst, b.max_ulps);
  }
  EXPECT_TRUE(g_raised.empty());
}

TEST(MathPowRaising, MatchesStdPowForPositiveBaseAndNonIntegralExponent) {
  RecordingHandler recording;
  struct Pair {
    double x, y;
  };
  // Includes bases on either side of sqrt(1.5) and sqrt(3), subnormal bases, and results close to
  // the range limits: 7^364.7 is about 2^1023.8, just below overflow, and 2^-1074.75 still rounds
  // to the smallest subnormal instead of 0.
  const Pair pairs[] = {
      {2.0, 0.5},
      {2.0, 1.5},
      {2.0, -0.5},
      {10.0, 0.3},
      {10.0, -2.7},
      {0.1, 3.3},
      {3.0, 1.0 / 3.0},
      {1.5, 2.25},
      {1.0000001, 1e5 + 0.5},
      {0.9999999, -1e6 - 0.25},
      {1.2247, 7.5},
      {1.7320, 7.5},
      {1.7321, -7.5},
      {1.2248, 0.1},
      {123456.789, 0.125},
      {1e-10, 0.75},
      {1e300, 1.01},
      {1e-300, 1.01},
      {1e-310, 0.5},
      {1e-310, 0.25},
      {4.9e-324, 0.001},
      {2.0, 1023.5},
      {2.0, 1023.99},
      {2.0, -1022.5},
      {2.0, -1074.25},
      {2.0, -1074.75},
      {0.5, 1070.5},
      {7.0, 364.7},
      {7.0, -380.1},
      {1.0, 0.5},
      {1.0, -12345.5},
      {kLargest, 0.999},
      {kLargest, -0.999},
      {0.75, 2147483646.5},
      {1.0 + 1e-15, -2147483646.5},
      {5.0, 1e-300},
      {5.0, -1e-300},
      {3.0, 17.123456789},
  };
  for (const Pair& p : pairs) {
    SCOPED_TRACE(testing::Message() << "pow(" << p.x << ", " << p.y << ")");
    // Keeps the table honest: an exponent whose fraction was lost to rounding would be integral
    // and no longer test this path.
    ASSERT_NE(p.y, std::trunc(p.y));
    const double got = rs::math_pow_raising(p.x, p.y);
    const double want = std::pow(p.x, p.y);
    EXPECT_LE(ulp_distance(got, want), 2) << got << " vs " << want;
  }
  std::mt19937_64 gen(99);
  // Drawing the logarithm spreads the bases evenly over magnitudes. With |log x| up to 30 and |y|
  // up to 20 the result stays between e^-600 and e^600, so neither overflow nor underflow can
  // occur.
  std::uniform_real_distribution<double> log_x(-30.0, 30.0);
  std::uniform_real_distribution<double> y_dist(-20.0, 20.0);
  int64_t worst = 0;
  for (int i = 0; i < 20000; ++i) {
    const double x = std::exp(log_x(gen));
    const double y = y_dist(gen);
    if (y == std::trunc(y)) continue;
    worst = std::max(worst, ulp_distance(rs::math_pow_raising(x, y), std::pow(x, y)));
  }
  EXPECT_LE(worst, 2);
  EXPECT_TRUE(g_raised.empty());
}

// Over the whole range the general power agrees with std::pow, except that
// where std::pow overflows to infinity the result is the missing-value
// marker, and where std::pow underflows to 0 it is +0; neither raises.
TEST(MathPowRaising, OverflowGivesTheMarkerAndUnderflowGivesZero) {
  RecordingHandler recording;
  std::mt19937_64 gen(31);
  // Here |y log x| can reach 35000, far past the roughly 709 at which a double overflows, so all
  // three outcomes below occur often.
  std::uniform_real_distribution<double> log_x(-700.0, 700.0);
  std::uniform_real_distribution<double> y_dist(-50.0, 50.0);
  int overflows = 0, underflows = 0;
  int64_t worst = 0;
  for (int i = 0; i < 20000; ++i) {
    const double x = std::exp(log_x(gen));
    const double y = y_dist(gen);
    if (y == std::trunc(y)) continue;
    const double got = rs::math_pow_raising(x, y);
    const double want = std::pow(x, y);
    if (std::isinf(want)) {
      ++overflows;
      // Compared by bits because isnan would accept any NaN; the zero check below likewise rules
      // out -0.
      EXPECT_EQ(to_bits(got), kMarkerBits) << x << " " << y;
    } else if (want == 0.0) {
      ++underflows;
      EXPECT_EQ(to_bits(got), 0u) << x << " " << y;
    } else {
      worst = std::max(worst, ulp_distance(got, want));
    }
  }
  // Without these counts the test could pass without having reached either branch.
  EXPECT_GT(overflows, 1000);
  EXPECT_GT(underflows, 1000);
  EXPECT_LE(worst, 2);
  EXPECT_TRUE(g_raised.empty());
}

// Exponents beyond the int32 range go through log and the exponential.
TEST(MathPowRaising, HugeExponentsThroughTheExponential) {
  RecordingHandler recording;
  const double xs[] = {1.0000001, 0.9999999, 1.00000000001};
  // All three lie outside the int32_t range, whose upper limit is about 2.147e9.
  const double ys[] = {3e9, -3e9, 5e12};
  for (double x : xs) {
    for (double y : ys) {
      const double want = std::pow(x, y);
      // Drops pairs whose true result is out of range: 1.0000001^5e12 is about e^500000 and is
      // skipped, while 1.0000001^3e9, about e^300, is kept. The negated form would skip a NaN as
      // well.
      if (!(want > 1e-300 && want < 1e300)) continue;
      SCOPED_TRACE(testing::Message() << "pow(" << x << ", " << y << ")");
      // A relative tolerance instead of units in the last place, since an absolute error in y log
      // x, which reaches about 300 here, becomes a relative error of the result.
      EXPECT_NEAR(rs::math_pow_raising(x, y) / want, 1.0, 1e-9);
    }
  }
  EXPECT_TRUE(g_raised.empty());
}

}  // namespace
