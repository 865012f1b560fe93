// Status codes shared by every subsystem.  The operations hand them to the
// host unchanged (the public header lists the same values).
#pragma once

#include <cstdint>

namespace rs {

enum Status : int32_t {
  kStatusOk = 0,
  kStatusRejected = -1,         // allocation failure or rejected input at the operations
  kStatusNoResources = 1,       // records or locks of a factorisation could not be made
  kStatusWaitFailed = 2,        // waiting for worker threads failed; bisection range errors
  kStatusNotPositive = 5,       // not positive definite; zero diagonal in a least-squares solve
  kStatusPivotOverflow = 8,     // pivot magnitude at or above 1e38; log-determinant overflow
  kStatusOutOfRange = 9,        // option or value out of range
  kStatusNoConvergence = 10,    // iteration limit reached; asymmetric pair in the input check
  kStatusNonFiniteInput = 10,   // a NaN or infinite entry in an eigen operation's input
  kStatusSwapRejected = 11,     // rejected Schur swap; no independent vector
  kStatusNoIndependentVector = 11,  // no independent basis vector after its random restarts
  kStatusInterrupted = 13,      // calling thread's interrupt flag set at the end of a run
  kStatusNoAlternative = 15,    // alternative implementation requested but absent
  kStatusMissingValue = 17,     // missing value found by the input checker
  kStatusSortStack = 1000,      // eigenpair sort stack exhausted

  // Sparse toolkit meanings of the values above.
  kStatusSparseNoMemory = 1,    // a sparse result too large, or without memory
  kStatusEmptySelection = 9,    // an empty sparse selection or result refused
  kStatusPatternMismatch = 2,   // a sparse pattern whose entry count differs from the expected one
};

}  // namespace rs
