// Operation frame and conversion helpers.
#include "api/op_frame.h"

#include <algorithm>
#include <utility>

#include "api/api_tuning.h"
#include "common/dense_view.h"
#include "common/status.h"
#include "runtime/host_services.h"

namespace rs {

int64_t operation_bytes(int64_t count, int64_t elem_bytes) {
  if (count < 0 || elem_bytes <= 0 || count > (kOperationByteLimit - 1) / elem_bytes) return -1;
  return count * elem_bytes;
}

bool OperationFrame::open(bool strict) {
  int32_t status = kStatusOk;
  context_ = context_create(pool_, 0, &status);
  if (context_ == nullptr) return false;
  if (strict) context_set_option(context_, kOptionStrict, 1);
  return true;
}

void* OperationFrame::allocate_bytes(int64_t bytes, bool zero_fill) {
  if (bytes < 0 || count_ == kMaxArrays) return nullptr;
  void* block = pool_allocate(pool_, bytes, zero_fill);
  if (block != nullptr) arrays_[count_++] = block;
  return block;
}

void OperationFrame::release() {
  for (int k = 0; k < count_; ++k) pool_free(pool_, arrays_[k]);
  count_ = 0;
  if (context_ != nullptr) context_release(&context_);
}

void zero_lower_rowmajor(double* a, int32_t n) {
  for (int32_t i = 1; i < n; ++i) {
    for (int32_t j = 0; j < i; ++j) a[rm_offset(i, j, n)] = 0.0;
  }
}

void copy_rowmajor_to_colmajor(const double* src, double* dst, int32_t m, int32_t n) {
  if (m < 1) return;
  for (int32_t j = 0; j < n; ++j) {
    for (int32_t i = 0; i < m; ++i) dst[cm_offset(i, j, m)] = src[rm_offset(i, j, n)];
  }
}

int32_t transpose_square_in_place(double* a, int32_t n) {
  // Tile pairs (I, J) with I at or below J: a diagonal tile is transposed
  // in itself, a tile below the diagonal swaps with its mirror image.
  for (int32_t j0 = 0; j0 < n; j0 += kConversionTile) {
    const int32_t j1 = std::min(n, j0 + kConversionTile);
    for (int32_t j = j0 + 1; j < j1; ++j) {
      for (int32_t i = j0; i < j; ++i) std::swap(a[cm_offset(i, j, n)], a[cm_offset(j, i, n)]);
    }
    for (int32_t i0 = j1; i0 < n; i0 += kConversionTile) {
      const int32_t i1 = std::min(n, i0 + kConversionTile);
      for (int32_t j = j0; j < j1; ++j) {
        for (int32_t i = i0; i < i1; ++i) std::swap(a[cm_offset(i, j, n)], a[cm_offset(j, i, n)]);
      }
    }
  }
  return kStatusOk;
}

void mirror_lower_to_upper(double* a, int32_t n) {
  // Tile by tile down each tile column of the lower triangle: the tile is
  // read down its columns and written across the rows of its mirror image.
  for (int32_t j0 = 0; j0 < n; j0 += kConversionTile) {
    const int32_t j1 = std::min(n, j0 + kConversionTile);
    for (int32_t i0 = j0; i0 < n; i0 += kConversionTile) {
      const int32_t i1 = std::min(n, i0 + kConversionTile);
      for (int32_t j = j0; j < j1; ++j) {
        for (int32_t i = std::max(i0, j + 1); i < i1; ++i) {
          a[cm_offset(j, i, n)] = a[cm_offset(i, j, n)];
        }
      }
    }
  }
}

}  // namespace rs
