// Presets and the byte-limit test shared by the sparse routines.
#pragma once

#include <cstdint>
#include <cstring>

#include "sparse/sparse_tuning.h"

namespace rs {

// x[0..count-1] := 0.0; short vectors in a loop, longer ones with memset.
inline void sparse_zero_doubles(double* x, int64_t count) {
  if (count <= 0) return;
  if (count <= kSparseZeroLoopMax) {
    for (int64_t i = 0; i < count; ++i) x[i] = 0.0;
  } else {
    std::memset(x, 0, static_cast<size_t>(count) * sizeof(double));
  }
}

// p[0..count-1] := 0; short arrays in a loop, longer ones with memset.
inline void sparse_zero_indices(int32_t* p, int64_t count) {
  if (count <= 0) return;
  if (count <= kSparseIndexLoopMax) {
    for (int64_t i = 0; i < count; ++i) p[i] = 0;
  } else {
    std::memset(p, 0, static_cast<size_t>(count) * sizeof(int32_t));
  }
}

// marker[0..count-1] := -1; short arrays in a loop, longer ones with a byte
// fill of 0xFF.
inline void sparse_preset_markers(int32_t* marker, int64_t count) {
  if (count <= 0) return;
  if (count <= kSparseIndexLoopMax) {
    for (int64_t i = 0; i < count; ++i) marker[i] = -1;
  } else {
    std::memset(marker, 0xFF, static_cast<size_t>(count) * sizeof(int32_t));
  }
}

// True when a result block of fixed_bytes + bytes_per_entry*entries bytes,
// formed in double precision, exceeds kSparseByteLimit.
inline bool sparse_bytes_exceed(double fixed_bytes, double bytes_per_entry, int64_t entries) {
  return fixed_bytes + bytes_per_entry * static_cast<double>(entries) > kSparseByteLimit;
}

}  // namespace rs
