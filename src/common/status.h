// Status codes shared by every subsystem.  The operations hand them to the
// host unchanged; the values are those of the public header, checked below.
//
// One value can carry several meanings; each meaning has its own name here
// (an alias of the same value), and code returns the name of the meaning it
// reports.
#pragma once

#include <cstdint>

#include "rynsolve.h"

namespace rs {

enum Status : int32_t {
  kStatusOk = 0,

  // -1, at the operations only.
  kStatusRejected = -1,          // input rejected (size, range, request record)
  kStatusAllocationFailed = -1,  // a working array or the context could not be made
  kStatusNotBuilt = -1,          // the operation is not built yet; nothing is touched

  // 1.
  kStatusNoResources = 1,     // records, locks or per-thread objects of a run could not be made
  kStatusSparseNoMemory = 1,  // a sparse result too large, or without memory

  // 2.
  kStatusWaitFailed = 2,           // waiting for worker threads failed
  kStatusBisectRange = 2,          // bisection: an index range's counts or eigenvalues do not fit
  kStatusBisectNoConvergence = 2,  // bisection: an interval did not converge
  kStatusPatternMismatch = 2,  // a sparse pattern whose entry count differs from the expected one

  // 5.
  kStatusNotPositive = 5,   // not positive definite
  kStatusZeroDiagonal = 5,  // exact zero on the diagonal of a least-squares triangle

  // 8.
  kStatusPivotOverflow = 8,   // a pivot magnitude reached the overflow limit
  kStatusLogDetOverflow = 8,  // the log-determinant reached the overflow limit

  // 9.
  kStatusOutOfRange = 9,      // an option, an index or a count is out of its range
  kStatusEmptySelection = 9,  // an empty sparse selection or result refused
  kStatusCountMismatch = 9,   // a supernodal layout's dependency counts differ from its structure's

  // 10.
  kStatusNoConvergence = 10,   // an iteration reached its limit
  kStatusAsymmetric = 10,      // the input check found an asymmetric pair
  kStatusNonFiniteInput = 10,  // a NaN or infinite entry in an eigen operation's input

  // 11.
  kStatusSwapRejected = 11,         // a swap of Schur blocks was rejected
  kStatusNoIndependentVector = 11,  // no independent basis vector after its random restarts

  // 13: the calling thread's interrupt flag was set at the end of a run.
  kStatusInterrupted = 13,

  // 15: an alternative implementation was requested but is absent.
  kStatusNoAlternative = 15,

  // 17: the input checker found a missing value.
  kStatusMissingValue = 17,

  // 1000: the eigenpair sort's stack was exhausted.
  kStatusSortStack = 1000,
};

// A status and a public code compare as plain integers.
constexpr bool same_code(Status status, int public_code) {
  return static_cast<int>(status) == public_code;
}

static_assert(same_code(kStatusOk, RYNSOLVE_OK));
static_assert(same_code(kStatusRejected, RYNSOLVE_REJECTED));
static_assert(same_code(kStatusAllocationFailed, RYNSOLVE_REJECTED));
static_assert(same_code(kStatusNotBuilt, RYNSOLVE_REJECTED));
static_assert(same_code(kStatusNoResources, RYNSOLVE_NO_RESOURCES));
static_assert(same_code(kStatusWaitFailed, RYNSOLVE_WAIT_FAILED));
static_assert(same_code(kStatusNotPositive, RYNSOLVE_NOT_POSITIVE));
static_assert(same_code(kStatusPivotOverflow, RYNSOLVE_PIVOT_OVERFLOW));
static_assert(same_code(kStatusOutOfRange, RYNSOLVE_OUT_OF_RANGE));
static_assert(same_code(kStatusNoConvergence, RYNSOLVE_NO_CONVERGENCE));
static_assert(same_code(kStatusSwapRejected, RYNSOLVE_SWAP_REJECTED));
static_assert(same_code(kStatusInterrupted, RYNSOLVE_INTERRUPTED));
static_assert(same_code(kStatusNoAlternative, RYNSOLVE_NO_ALTERNATIVE));
static_assert(same_code(kStatusSortStack, RYNSOLVE_SORT_STACK));
// The further meanings share the value of a public code.
static_assert(same_code(kStatusBisectRange, RYNSOLVE_WAIT_FAILED));
static_assert(same_code(kStatusBisectNoConvergence, RYNSOLVE_WAIT_FAILED));
static_assert(same_code(kStatusPatternMismatch, RYNSOLVE_WAIT_FAILED));
static_assert(same_code(kStatusZeroDiagonal, RYNSOLVE_NOT_POSITIVE));
static_assert(same_code(kStatusLogDetOverflow, RYNSOLVE_PIVOT_OVERFLOW));
static_assert(same_code(kStatusAsymmetric, RYNSOLVE_NO_CONVERGENCE));
static_assert(same_code(kStatusNonFiniteInput, RYNSOLVE_NO_CONVERGENCE));
static_assert(same_code(kStatusNoIndependentVector, RYNSOLVE_SWAP_REJECTED));
static_assert(same_code(kStatusSparseNoMemory, RYNSOLVE_NO_RESOURCES));
static_assert(same_code(kStatusEmptySelection, RYNSOLVE_OUT_OF_RANGE));

}  // namespace rs
