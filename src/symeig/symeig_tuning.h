// Tuning constants of the symmetric eigen solvers, in one place.
#pragma once

#include <cstdint>

namespace rs {

// Largest order solved by implicit QL/QR in divide and conquer: unreduced
// blocks and the leaves of the merge tree have at most this many rows.
inline constexpr int32_t kTridiagLeafSize = 25;

// Sweep budget of the tridiagonal QL/QR iterations: this many sweeps per
// row, counted together over all blocks (30*n in total).
inline constexpr int32_t kTridiagSweepsPerRow = 30;

// Passes of the secular-equation root finder per root.
inline constexpr int32_t kSecularPassLimit = 30;
// The root finder switches between its two two-pole step forms when |f|
// has not dropped below 1/kSecularSwitchRatio of its previous value.
inline constexpr double kSecularSwitchRatio = 10.0;

// Iterations of the three-pole secular root.
inline constexpr int32_t kThreePolePassLimit = 40;

// Final sort of the root-free QL/QR eigenvalues (three-way quicksort with
// budgeted insertion passes).
inline constexpr int32_t kValueSortStackDepth = 64;    // ranges on the explicit stack
inline constexpr int32_t kValueSortSmallRange = 8;     // fewer elements: insertion only
inline constexpr int32_t kValueSortSmallBudget = 64;   // moves allowed for a small range
inline constexpr int32_t kValueSortNintherAbove = 40;  // larger ranges: median of medians

}  // namespace rs
