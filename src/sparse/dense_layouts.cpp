// In-place conversions between dense storage layouts.
#include "sparse/dense_layouts.h"

#include <cstring>

#include "common/dense_view.h"
#include "sparse/sparse_tuning.h"

namespace rs {
namespace {

// dst[0..count-1] := src[0..count-1] for arrays that do not overlap.
inline void copy_apart(double* dst, const double* src, int64_t count) {
  if (count <= 0) return;
  if (count > kDenseCopyLoopMax) {
    std::memcpy(dst, src, static_cast<size_t>(count) * sizeof(double));
  } else {
    for (int64_t i = 0; i < count; ++i) dst[i] = src[i];
  }
}

// The same for a destination at or before its source within one array:
// copied forwards, so an element is read before it can be overwritten.
inline void copy_towards_start(double* dst, const double* src, int64_t count) {
  if (count <= 0 || dst == src) return;
  if (count > kDenseCopyLoopMax) {
    std::memmove(dst, src, static_cast<size_t>(count) * sizeof(double));
  } else {
    for (int64_t i = 0; i < count; ++i) dst[i] = src[i];
  }
}

// The same for a destination at or after its source: copied backwards.
inline void copy_towards_end(double* dst, const double* src, int64_t count) {
  if (count <= 0 || dst == src) return;
  if (count > kDenseCopyLoopMax) {
    std::memmove(dst, src, static_cast<size_t>(count) * sizeof(double));
  } else {
    for (int64_t i = count - 1; i >= 0; --i) dst[i] = src[i];
  }
}

inline int64_t min64(int64_t a, int64_t b) { return a < b ? a : b; }

// Start of panel p of width b in a layout of order n.
inline int64_t panel_start(int64_t n, int64_t b, int64_t p) {
  return p * n * b - b * b * p * (p - 1) / 2;
}

}  // namespace

void dense_lower_to_panels(int32_t n, int32_t b, double* a, int32_t* total, double* scratch) {
  if (n < 1) {
    *total = 0;
    return;
  }
  const int64_t nn = n;
  int64_t pos = 0;
  for (int64_t c = 0; c < nn; c += b) {
    const int64_t w = min64(b, nn - c);
    const int64_t h = nn - c;
    // Row-major (n-c) by w block of rows c..n-1 of columns c..c+w-1; zeros
    // above the diagonal of the diagonal block.
    for (int64_t k = 0; k < w; ++k) {
      const double* col = a + (c + k) * nn + c;
      for (int64_t i = 0; i < k; ++i) scratch[i * w + k] = 0.0;
      for (int64_t i = k; i < h; ++i) scratch[i * w + k] = col[i];
    }
    // The panel ends at P_p + (n-c)*w <= (c+w)*n: only columns already read
    // are overwritten.
    copy_apart(a + pos, scratch, h * w);
    pos += h * w;
  }
  *total = static_cast<int32_t>(pos);
}

void dense_panels_to_full(int32_t n, int32_t b, double* a, double* scratch) {
  if (n < 1) return;
  const int64_t nn = n;
  const int64_t panels = (nn + b - 1) / b;
  // Last panel first: panel p lands in columns c..c+w-1 at or after c*n,
  // which is past the end P_p <= c*n of every panel not yet moved.
  for (int64_t p = panels - 1; p >= 0; --p) {
    const int64_t c = p * b;
    const int64_t w = min64(b, nn - c);
    const int64_t h = nn - c;
    copy_apart(scratch, a + panel_start(nn, b, p), h * w);
    for (int64_t k = 0; k < w; ++k) {
      double* col = a + (c + k) * nn + c;
      for (int64_t i = 0; i < h; ++i) col[i] = scratch[i * w + k];
    }
  }
}

void dense_full_to_packed(int32_t n, int32_t flag, double* a) {
  if (n < 2) return;
  const int64_t nn = n;
  if (flag != 0) {
    // Column 0 stays; column j's rows j..n-1 go to j*n - j*(j-1)/2.
    int64_t pos = nn;
    for (int64_t j = 1; j < nn; ++j) {
      copy_towards_start(a + pos, a + j * nn + j, nn - j);
      pos += nn - j;
    }
  } else {
    // Entry (0, 0) stays; column c's rows 0..c go to c*(c+1)/2.
    int64_t pos = 1;
    for (int64_t c = 1; c < nn; ++c) {
      copy_towards_start(a + pos, a + c * nn, c + 1);
      pos += c + 1;
    }
  }
}

void dense_packed_to_full(int32_t n, int32_t flag, double* a) {
  if (n < 2) return;
  const int64_t nn = n;
  if (flag != 0) {
    for (int64_t j = nn - 1; j >= 1; --j) {
      copy_towards_end(a + j * nn + j, a + (j * nn - j * (j - 1) / 2), nn - j);
    }
  } else {
    for (int64_t c = nn - 1; c >= 1; --c) {
      copy_towards_end(a + c * nn, a + c * (c + 1) / 2, c + 1);
    }
  }
}

void dense_lower_to_tiles(int32_t n, int32_t b, double* a, int32_t* total, double* scratch) {
  if (n < 1) {
    *total = 0;
    return;
  }
  const int64_t nn = n;
  int64_t pos = 0;
  for (int64_t c = 0; c < nn; c += b) {
    const int64_t w = min64(b, nn - c);
    // The diagonal tile, all w by w of it.
    for (int64_t k = 0; k < w; ++k) copy_apart(scratch + k * w, a + (c + k) * nn + c, w);
    // The tiles below it, top to bottom, each with its own height.
    int64_t out = w * w;
    for (int64_t u = c + w; u < nn; u += b) {
      const int64_t h = min64(b, nn - u);
      for (int64_t k = 0; k < w; ++k) copy_apart(scratch + out + k * h, a + (c + k) * nn + u, h);
      out += h * w;
    }
    copy_apart(a + pos, scratch, out);
    pos += out;
  }
  *total = static_cast<int32_t>(pos);
}

void dense_to_tiles(int32_t m, int32_t n, int32_t t, double* a, double* scratch) {
  if (n == 0) return;
  const int64_t mm = m, nn = n;
  for (int64_t c = 0; c < nn; c += t) {
    const int64_t w = min64(t, nn - c);
    double* panel = a + c * mm;
    for (int64_t r = 0; r < mm; r += t) {
      const int64_t h = min64(t, mm - r);
      double* tile = scratch + r * w;
      for (int64_t k = 0; k < w; ++k) copy_apart(tile + k * h, panel + k * mm + r, h);
    }
    copy_apart(panel, scratch, w * mm);
  }
}

void dense_mirror_upper_to_lower(int32_t n, double* a, int32_t lda) {
  const DenseMatrix A{a, lda};
  int32_t c = 0;
  for (; c <= n - 4; c += 4) {
    // The strictly lower part of the 4 by 4 diagonal block ...
    for (int32_t k = 0; k < 4; ++k) {
      for (int32_t i = k + 1; i < 4; ++i) A(c + i, c + k) = A(c + k, c + i);
    }
    // ... then the rows below it, four columns per row.
    for (int32_t j = c + 4; j < n; ++j) {
      A(j, c) = A(c, j);
      A(j, c + 1) = A(c + 1, j);
      A(j, c + 2) = A(c + 2, j);
      A(j, c + 3) = A(c + 3, j);
    }
  }
  for (; c < n; ++c) {
    for (int32_t j = c + 1; j < n; ++j) A(j, c) = A(c, j);
  }
}

void dense_mirror_lower_to_upper(int32_t n, double* a, int32_t lda) {
  const DenseMatrix A{a, lda};
  int32_t c = 0;
  for (; c <= n - 4; c += 4) {
    // The strictly upper part of the 4 by 4 diagonal block ...
    for (int32_t k = 0; k < 4; ++k) {
      for (int32_t i = 0; i < k; ++i) A(c + i, c + k) = A(c + k, c + i);
    }
    // ... then the columns to its right, four rows per column.
    for (int32_t j = c + 4; j < n; ++j) {
      A(c, j) = A(j, c);
      A(c + 1, j) = A(j, c + 1);
      A(c + 2, j) = A(j, c + 2);
      A(c + 3, j) = A(j, c + 3);
    }
  }
  for (; c < n; ++c) {
    for (int32_t j = c + 1; j < n; ++j) A(c, j) = A(j, c);
  }
}

}  // namespace rs
