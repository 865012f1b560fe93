// Dense matrix helpers.  Every routine is a plain loop nest; columns of more
// than kHelperMemRows rows go through memcpy / memset where noted, and the
// grouped loops serve four columns (eight in the V*diag(d)*V' product) per
// sweep of the row index.
#include "kernels/dense_helpers.h"

#include <cstring>

#include "common/dense_view.h"
#include "common/power_of_two.h"
#include "kernels/kernels_tuning.h"

namespace rs {

namespace {

inline bool use_mem(int32_t rows) { return rows > kHelperMemRows; }

inline std::size_t bytes_of(int32_t count) {
  return static_cast<std::size_t>(count) * sizeof(double);
}

}  // namespace

// Copies the m by n block A into B.  Four columns per pass, then the last
// n mod 4 columns singly (memcpy when m > kHelperMemRows).  No flops.
void matrix_copy(int32_t m, int32_t n, const double* a, int32_t lda, double* b, int32_t ldb) {
  if (m <= 0 || n <= 0) return;
  const int32_t n4 = n - n % 4;
  for (int32_t j = 0; j < n4; j += 4) {
    const double* a0 = a + cm_offset(0, j, lda);
    const double* a1 = a0 + lda;
    const double* a2 = a1 + lda;
    const double* a3 = a2 + lda;
    double* b0 = b + cm_offset(0, j, ldb);
    double* b1 = b0 + ldb;
    double* b2 = b1 + ldb;
    double* b3 = b2 + ldb;
    for (int32_t i = 0; i < m; ++i) {
      b0[i] = a0[i];
      b1[i] = a1[i];
      b2[i] = a2[i];
      b3[i] = a3[i];
    }
  }
  for (int32_t j = n4; j < n; ++j) {
    const double* aj = a + cm_offset(0, j, lda);
    double* bj = b + cm_offset(0, j, ldb);
    if (use_mem(m)) {
      std::memcpy(bj, aj, bytes_of(m));
    } else {
      for (int32_t i = 0; i < m; ++i) bj[i] = aj[i];
    }
  }
}

// B := A' for the m by n block A (B is n by m).  Rows of A four at a time,
// then the last m mod 4 rows singly.  No flops.
void matrix_copy_transposed(int32_t m, int32_t n, const double* a, int32_t lda, double* b,
                            int32_t ldb) {
  if (m <= 0 || n <= 0) return;
  const int32_t m4 = m - m % 4;
  for (int32_t i = 0; i < m4; i += 4) {
    double* b0 = b + cm_offset(0, i, ldb);
    double* b1 = b0 + ldb;
    double* b2 = b1 + ldb;
    double* b3 = b2 + ldb;
    for (int32_t j = 0; j < n; ++j) {
      const double* aj = a + cm_offset(i, j, lda);
      b0[j] = aj[0];
      b1[j] = aj[1];
      b2[j] = aj[2];
      b3[j] = aj[3];
    }
  }
  for (int32_t i = m4; i < m; ++i) {
    double* bi = b + cm_offset(0, i, ldb);
    for (int32_t j = 0; j < n; ++j) bi[j] = a[cm_offset(i, j, lda)];
  }
}

// Copies the lower triangle (with the diagonal) of the order-n block A into
// B.  When n > kHelperMemRows every column goes through memcpy, however short.
void matrix_copy_lower(int32_t n, const double* a, int32_t lda, double* b, int32_t ldb) {
  if (n <= 0) return;
  const bool mem = use_mem(n);
  for (int32_t j = 0; j < n; ++j) {
    const double* aj = a + cm_offset(j, j, lda);
    double* bj = b + cm_offset(j, j, ldb);
    const int32_t len = n - j;
    if (mem) {
      std::memcpy(bj, aj, bytes_of(len));
    } else {
      for (int32_t i = 0; i < len; ++i) bj[i] = aj[i];
    }
  }
}

// Copies the upper triangle (with the diagonal) of the order-n block A into
// B, by element loops.
void matrix_copy_upper(int32_t n, const double* a, int32_t lda, double* b, int32_t ldb) {
  if (n <= 0) return;
  for (int32_t j = 0; j < n; ++j) {
    const double* aj = a + cm_offset(0, j, lda);
    double* bj = b + cm_offset(0, j, ldb);
    for (int32_t i = 0; i <= j; ++i) bj[i] = aj[i];
  }
}

// Sets the leading n by n block of A to the identity.  Column j: the
// diagonal, the n-1-j entries below it, then the j+1 entries above the next
// column's diagonal.
void matrix_set_identity(int32_t n, double* a, int32_t lda) {
  if (n <= 0) return;
  const bool mem_below = use_mem(n);
  for (int32_t j = 0; j < n; ++j) {
    double* d = a + cm_offset(j, j, lda);
    d[0] = 1.0;
    const int32_t below = n - 1 - j;
    if (below > 0) {
      if (mem_below) {
        std::memset(d + 1, 0, bytes_of(below));
      } else {
        for (int32_t i = 1; i <= below; ++i) d[i] = 0.0;
      }
    }
    if (j + 1 < n) {
      double* next = a + cm_offset(0, j + 1, lda);
      const int32_t above = j + 1;
      if (use_mem(above)) {
        std::memset(next, 0, bytes_of(above));
      } else {
        for (int32_t i = 0; i < above; ++i) next[i] = 0.0;
      }
    }
  }
}

// Clears the m by n block A (memset per column when m > kHelperMemRows).
void matrix_set_zero(int32_t m, int32_t n, double* a, int32_t lda) {
  if (m <= 0 || n <= 0) return;
  const bool mem = use_mem(m);
  for (int32_t j = 0; j < n; ++j) {
    double* aj = a + cm_offset(0, j, lda);
    if (mem) {
      std::memset(aj, 0, bytes_of(m));
    } else {
      for (int32_t i = 0; i < m; ++i) aj[i] = 0.0;
    }
  }
}

// B := B - A for m by n blocks, four columns per pass.  Flops: m*n.
void matrix_subtract(int32_t m, int32_t n, const double* a, int32_t lda, double* b, int32_t ldb) {
  if (m <= 0 || n <= 0) return;
  const int32_t n4 = n - n % 4;
  for (int32_t j = 0; j < n4; j += 4) {
    const double* a0 = a + cm_offset(0, j, lda);
    const double* a1 = a0 + lda;
    const double* a2 = a1 + lda;
    const double* a3 = a2 + lda;
    double* b0 = b + cm_offset(0, j, ldb);
    double* b1 = b0 + ldb;
    double* b2 = b1 + ldb;
    double* b3 = b2 + ldb;
    for (int32_t i = 0; i < m; ++i) {
      b0[i] -= a0[i];
      b1[i] -= a1[i];
      b2[i] -= a2[i];
      b3[i] -= a3[i];
    }
  }
  for (int32_t j = n4; j < n; ++j) {
    const double* aj = a + cm_offset(0, j, lda);
    double* bj = b + cm_offset(0, j, ldb);
    for (int32_t i = 0; i < m; ++i) bj[i] -= aj[i];
  }
}

// A := 2^e A column by column.  Flops: m*n.
void matrix_scale_power_of_two(int32_t m, int32_t n, double* a, int32_t lda, int32_t e) {
  if (m <= 0 || n <= 0 || e == 0) return;
  for (int32_t j = 0; j < n; ++j) {
    double* aj = a + cm_offset(0, j, lda);
    for (int32_t i = 0; i < m; ++i) aj[i] = times_power_of_two(aj[i], e);
  }
}

// Lower triangle of A := A - alpha*v*v', then v := alpha*v.  Four columns per
// pass; the scaled values go back into v only after the pass, so every
// product uses the unscaled v(i).  Flops: about n*n.
void matrix_rank1_update_lower(int32_t n, double alpha, double* v, double* a, int32_t lda) {
  if (n <= 0) return;
  const int32_t n4 = n - n % 4;
  for (int32_t j = 0; j < n4; j += 4) {
    double f[4];
    for (int32_t c = 0; c < 4; ++c) {
      const int32_t col = j + c;
      f[c] = alpha * v[col];
      double* ac = a + cm_offset(0, col, lda);
      for (int32_t i = col; i < n; ++i) ac[i] = ac[i] - f[c] * v[i];
    }
    for (int32_t c = 0; c < 4; ++c) v[j + c] = f[c];
  }
  for (int32_t j = n4; j < n; ++j) {
    const double f = alpha * v[j];
    double* aj = a + cm_offset(0, j, lda);
    for (int32_t i = j; i < n; ++i) aj[i] = aj[i] - f * v[i];
    v[j] = f;
  }
}

// C := x*y' (m by n, leading dimension m), overwritten.  Flops: m*n.
void matrix_outer_product(int32_t m, int32_t n, const double* x, const double* y, double* c) {
  if (m <= 0 || n <= 0) return;
  const int32_t n4 = n - n % 4;
  for (int32_t j = 0; j < n4; j += 4) {
    double* c0 = c + cm_offset(0, j, m);
    double* c1 = c0 + m;
    double* c2 = c1 + m;
    double* c3 = c2 + m;
    const double y0 = y[j], y1 = y[j + 1], y2 = y[j + 2], y3 = y[j + 3];
    for (int32_t i = 0; i < m; ++i) {
      c0[i] = y0 * x[i];
      c1[i] = y1 * x[i];
      c2[i] = y2 * x[i];
      c3[i] = y3 * x[i];
    }
  }
  for (int32_t j = n4; j < n; ++j) {
    double* cj = c + cm_offset(0, j, m);
    const double yj = y[j];
    for (int32_t i = 0; i < m; ++i) cj[i] = yj * x[i];
  }
}

// y := V*diag(d)*V'*x.  Columns of V eight at a time, then singly; the
// first group (or single column) assigns y, later ones add to it.
// Flops: 4*m*n.
void matrix_vdvt_multiply(int32_t m, int32_t n, const double* v, int32_t ldv, const double* d,
                          const double* x, double* y) {
  if (m <= 0 || n <= 0) return;
  bool assign = true;
  const int32_t n8 = n - n % 8;
  for (int32_t j = 0; j < n8; j += 8) {
    const double* vc[8];
    double t[8];
    for (int32_t c = 0; c < 8; ++c) {
      vc[c] = v + cm_offset(0, j + c, ldv);
      t[c] = 0.0;
    }
    for (int32_t i = 0; i < m; ++i) {
      const double xi = x[i];
      for (int32_t c = 0; c < 8; ++c) t[c] += xi * vc[c][i];
    }
    for (int32_t c = 0; c < 8; ++c) t[c] *= d[j + c];
    for (int32_t i = 0; i < m; ++i) {
      double s = t[0] * vc[0][i];
      for (int32_t c = 1; c < 8; ++c) s += t[c] * vc[c][i];
      y[i] = assign ? s : y[i] + s;
    }
    assign = false;
  }
  for (int32_t j = n8; j < n; ++j) {
    const double* vj = v + cm_offset(0, j, ldv);
    double t = 0.0;
    for (int32_t i = 0; i < m; ++i) t += x[i] * vj[i];
    t *= d[j];
    for (int32_t i = 0; i < m; ++i) y[i] = assign ? t * vj[i] : y[i] + t * vj[i];
    assign = false;
  }
}

// Columns from the last one backwards; the first non-zero entry ends the
// scan.  No flops.
int32_t matrix_last_nonzero_column(int32_t rows, int32_t cols, const double* a, int32_t lda) {
  for (int32_t j = cols - 1; j >= 0; --j) {
    const double* col = a + cm_offset(0, j, lda);
    for (int32_t i = 0; i < rows; ++i)
      if (col[i] != 0.0) return j + 1;
  }
  return 0;
}

// Each column from the bottom up to the last row found so far.  No flops.
int32_t matrix_last_nonzero_row(int32_t rows, int32_t cols, const double* a, int32_t lda) {
  int32_t last = 0;
  for (int32_t j = 0; j < cols && last < rows; ++j) {
    const double* col = a + cm_offset(0, j, lda);
    for (int32_t i = rows - 1; i >= last; --i) {
      if (col[i] != 0.0) {
        last = i + 1;
        break;
      }
    }
  }
  return last;
}

}  // namespace rs
