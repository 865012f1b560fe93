// The sparse toolkit: compressed-column matrices and the routines on them.
//
// A compressed-column matrix of m rows and n columns consists of
//   colptr  n+1 absolute offsets, non-decreasing; the entries of column j
//           are those at positions colptr[j] up to colptr[j+1]-1.
//           colptr[0] need not be 0 (a window of columns of a larger
//           matrix), except where a routine says it reads from position 0;
//   rowind  a 0-based row in [0, m) per entry, in any order within a
//           column; a row may repeat where a routine allows it;
//   values  a double per entry (a stored 0.0 is an entry like any other).
// The routines take these parts as separate arguments, in the order m, n,
// colptr, rowind, values, leaving out what they do not read.  CscMatrix
// bundles them for callers that keep a matrix as one value.
//
// Builders that allocate take a HostPool, count first and allocate once;
// a byte count above kSparseByteLimit (computed in double precision) or a
// null block gives kStatusSparseNoMemory with nothing left allocated.  A
// result block starts with the values, then the row indices, then (where
// stated) the column pointers, and is freed through the values address.
// Work arrays (int32 markers, double accumulators) are the caller's.
#pragma once

#include <cstdint>

#include "common/status.h"
#include "sparse/csc_add.h"
#include "sparse/csc_block.h"
#include "sparse/csc_convert.h"
#include "sparse/csc_matvec.h"
#include "sparse/csc_permute.h"
#include "sparse/csc_products.h"
#include "sparse/csc_symmetric.h"
#include "sparse/csc_transpose.h"
#include "sparse/sparse_tuning.h"

namespace rs {

// The parts of one compressed-column matrix with 32-bit column pointers.
struct CscMatrix {
  int32_t m = 0;                    // rows
  int32_t n = 0;                    // columns
  const int32_t* colptr = nullptr;  // n+1 offsets
  const int32_t* rowind = nullptr;  // one row per entry
  const double* values = nullptr;   // one value per entry (null for a pattern)

  // Entries of columns 0..n-1 (the window's count when colptr[0] != 0).
  int64_t nnz() const { return n > 0 ? static_cast<int64_t>(colptr[n]) - colptr[0] : 0; }
};

}  // namespace rs

#include "sparse/dense_layouts.h"
#include "sparse/dense_sparse_products.h"
#include "sparse/orthonormalise.h"
#include "sparse/sparse_accuracy.h"
#include "sparse/sparse_cross_products.h"
