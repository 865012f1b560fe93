// Powers of two built from their bit patterns, and exact scaling by them.
#pragma once

#include <cstdint>

#include "common/constants.h"

namespace rs {

// 2^k for -1074 <= k <= 1023 (a subnormal number below -1022).
constexpr double power_of_two(int32_t k) {
  if (k >= -1022) return from_bits(static_cast<uint64_t>(k + 1023) << 52);
  return from_bits(uint64_t{1} << (k + 1074));
}

// x * 2^e for |e| <= 2044: by the one factor 2^e while it is a normal
// double, otherwise by the two normal factors 2^(e/2) and 2^(e - e/2).
// The product rounds at most once, and only when it falls into the
// subnormal range: the first of two factors never takes a product there
// that the second one could bring back.
constexpr double times_power_of_two(double x, int32_t e) {
  if (e >= -1022 && e <= 1023) return x * power_of_two(e);
  const int32_t e1 = e / 2;
  return (x * power_of_two(e1)) * power_of_two(e - e1);
}

}  // namespace rs
