// Tuning constants of the symmetric reductions and of the symmetric eigen
// driver, kept in one place: block sizes, crossovers and the scaling range,
// all fixed by the problem's size (never taken from the environment).
#pragma once

#include <cstdint>

#include "common/constants.h"

namespace rs {

// ---- one-stage Householder tridiagonal reduction ---------------------------
// Panel width nb by the order n: 32 below 3600, 48 up to 5000, 64 up to
// 13999, 80 up to 19999, 96 from 20000 on.  The panel's rank-2nb update is
// the level-3 half of the reduction, so nb grows with n.
constexpr int32_t tridiag_reduce_block_size(int32_t n) {
  if (n < 3600) return 32;
  if (n <= 5000) return 48;
  if (n < 14000) return 64;
  if (n < 20000) return 80;
  return 96;
}

// ---- symmetric eigen driver -------------------------------------------------
// Values only above this order go through the two-stage reduction.
inline constexpr int32_t kSymeigTwoStageCrossover = 2000;

// Band half-width of the two-stage reduction by the order (values only,
// n above the crossover): 32 below 2400, 48 up to 4480, 64 above.
constexpr int32_t symeig_two_stage_band(int32_t n) {
  if (n < 2400) return 32;
  if (n <= 4480) return 48;
  return 64;
}

// Safe range of the driver: a matrix whose largest lower-triangle magnitude
// lies strictly outside [rmin, rmax] is scaled into it first.
// rmin = 2^-53 plus two units in the last place (1.110223024625157e-16).
inline constexpr double kSymeigScaleMin = from_bits(0x3CA0000000000002ull);
// rmax = the largest double below 2^512 (1.3407807929942596e154).
inline constexpr double kSymeigScaleMax = from_bits(0x5FEFFFFFFFFFFFFFull);

}  // namespace rs
