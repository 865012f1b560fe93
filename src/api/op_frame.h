// The frame every operation runs in: a SolverContext from the solver's pool,
// working arrays from the same pool, release of everything on every path.
//
// Byte counts are formed in 64 bits; an array of kOperationByteLimit bytes
// or more is outside the operations' range and fails the call with
// kStatusRejected before the host's arrays are touched.
#pragma once

#include <cstdint>

#include "runtime/context.h"
#include "rynsolve.h"

namespace rs {

// Largest working array or copy an operation accepts, in bytes (exclusive).
inline constexpr int64_t kOperationByteLimit = int64_t{1} << 31;

// Byte count of count elements of elem_bytes each, or -1 when count is
// negative or the result reaches kOperationByteLimit.
int64_t operation_bytes(int64_t count, int64_t elem_bytes);

class OperationFrame {
 public:
  explicit OperationFrame(SolverObject* solver) : pool_(solver->pool) {}
  OperationFrame(const OperationFrame&) = delete;
  OperationFrame& operator=(const OperationFrame&) = delete;
  ~OperationFrame() { release(); }

  // Makes the context; with strict, sets kOptionStrict to 1.  False when
  // the context cannot be made (the operation returns
  // kStatusAllocationFailed).
  bool open(bool strict);

  // An array of count elements from the solver's pool, tracked for release;
  // null when the count is out of range or the host refuses.
  template <typename T>
  T* allocate(int64_t count, bool zero_fill) {
    return static_cast<T*>(allocate_bytes(operation_bytes(count, sizeof(T)), zero_fill));
  }

  SolverContext* context() const { return context_; }
  HostPool* pool() const { return pool_; }

  // Frees every array (in allocation order), releases the context and
  // returns status.
  int32_t finish(int32_t status) {
    release();
    return status;
  }

 private:
  static constexpr int kMaxArrays = 8;
  void* allocate_bytes(int64_t bytes, bool zero_fill);
  void release();

  HostPool* pool_;
  SolverContext* context_ = nullptr;
  void* arrays_[kMaxArrays] = {};
  int count_ = 0;
};

// Row-major / column-major conversions of the host's arrays.
// A[i*n + j] := 0 for 0 <= j < i < n.
void zero_lower_rowmajor(double* a, int32_t n);
// dst[i + j*m] := src[i*n + j] for i < m, j < n.
void copy_rowmajor_to_colmajor(const double* src, double* dst, int32_t m, int32_t n);
// Swaps A[i + j*n] and A[j + i*n] for i < j < n; returns kStatusOk.  Works in
// square tiles of kConversionTile (api/api_tuning.h) so that both the read
// and the strided write stay in cache.
int32_t transpose_square_in_place(double* a, int32_t n);
// A[j + i*n] := A[i + j*n] for j < i < n (column-major lower into upper),
// in tiles of kConversionTile as above.
void mirror_lower_to_upper(double* a, int32_t n);

}  // namespace rs
