// Column types of a divide-and-conquer merge, shared by the symmetric
// tridiagonal and the bidiagonal solvers.
#pragma once

#include <cstdint>

namespace rs {

// Where a column of the merged vector matrix holds its non-zeros, given the
// two solved blocks the merge joins (rows of the first block above, or left
// of, those of the second).  The values index the per-type counts that the
// deflation hands to the secular update; each solver packs the surviving
// columns by type in an order of its own.
enum DcColumnType : int32_t {
  kDcColumnFirstBlock = 0,   // only in the first block's rows
  kDcColumnSecondBlock = 1,  // only in the second block's rows
  kDcColumnBothBlocks = 2,   // in both, mixed by a rotation deflation
  kDcColumnDeflated = 3,     // a deflated column, in either part
};

// The number of column types: the length of a count array.
inline constexpr int32_t kDcColumnTypeCount = 4;

}  // namespace rs
