// Products of a compressed-column matrix with dense matrices.
#include "sparse/dense_sparse_products.h"

#include "common/blas.h"
#include "kernels/dense_helpers.h"
#include "sparse/sparse_fill.h"
#include "sparse/sparse_tuning.h"

namespace rs {
namespace {

// Address of column j of a column-major array with leading dimension ld.
inline double* column(double* a, int64_t j, int32_t ld) { return a + j * static_cast<int64_t>(ld); }
inline const double* column(const double* a, int64_t j, int32_t ld) {
  return a + j * static_cast<int64_t>(ld);
}

// beta is a switch: +-0.0 overwrites, anything else (NaN included) adds.
inline bool adds(double beta) { return !(beta == 0.0); }

// The empty-A rule: C := 0 for beta == 0, else C untouched.
void clear_for_empty(int32_t m, int32_t n, double beta, double* c, int32_t ldc) {
  if (adds(beta)) return;
  for (int32_t j = 0; j < n; ++j) sparse_zero_doubles(column(c, j, ldc), m);
}

}  // namespace

void dense_times_csc(const char* job, int32_t m, int32_t n, const double* b, int32_t ldb,
                     const int32_t* colptr, const int32_t* rowind, const double* values,
                     double beta, double* c, int32_t ldc) {
  if (colptr[n] == 0) {
    clear_for_empty(m, n, beta, c, ldc);
    return;
  }
  const bool add = adds(beta);
  if (job[0] == 'N') {
    // C(:, j) gains a1*B(:, r1) + ... + a4*B(:, r4), four entries of column
    // j of A per sweep over C(:, j).
    for (int32_t j = 0; j < n; ++j) {
      double* cj = column(c, j, ldc);
      if (!add) sparse_zero_doubles(cj, m);
      int32_t k = colptr[j];
      const int32_t end = colptr[j + 1];
      for (; k + 4 <= end; k += 4) {
        const double a1 = values[k], a2 = values[k + 1], a3 = values[k + 2], a4 = values[k + 3];
        const double* b1 = column(b, rowind[k], ldb);
        const double* b2 = column(b, rowind[k + 1], ldb);
        const double* b3 = column(b, rowind[k + 2], ldb);
        const double* b4 = column(b, rowind[k + 3], ldb);
        for (int32_t i = 0; i < m; ++i) {
          cj[i] = cj[i] + (a1 * b1[i] + a2 * b2[i] + a3 * b3[i] + a4 * b4[i]);
        }
      }
      for (; k < end; ++k) {
        const double a1 = values[k];
        const double* b1 = column(b, rowind[k], ldb);
        for (int32_t i = 0; i < m; ++i) cj[i] = cj[i] + a1 * b1[i];
      }
    }
    return;
  }
  // C(i, j) = sum of v*B(r, i) over the entries (r, v) of column j of A;
  // four rows of C per sweep over the column, then the rest singly.
  for (int32_t j = 0; j < n; ++j) {
    double* cj = column(c, j, ldc);
    const int32_t lo = colptr[j], hi = colptr[j + 1];
    int32_t i = 0;
    for (; i + 4 <= m; i += 4) {
      const double* b0 = column(b, i, ldb);
      const double* b1 = column(b, i + 1, ldb);
      const double* b2 = column(b, i + 2, ldb);
      const double* b3 = column(b, i + 3, ldb);
      double s0 = add ? cj[i] : 0.0, s1 = add ? cj[i + 1] : 0.0;
      double s2 = add ? cj[i + 2] : 0.0, s3 = add ? cj[i + 3] : 0.0;
      for (int32_t k = lo; k < hi; ++k) {
        const double v = values[k];
        const int32_t r = rowind[k];
        s0 = s0 + v * b0[r];
        s1 = s1 + v * b1[r];
        s2 = s2 + v * b2[r];
        s3 = s3 + v * b3[r];
      }
      cj[i] = s0;
      cj[i + 1] = s1;
      cj[i + 2] = s2;
      cj[i + 3] = s3;
    }
    for (; i < m; ++i) {
      const double* bi = column(b, i, ldb);
      double s = add ? cj[i] : 0.0;
      for (int32_t k = lo; k < hi; ++k) s = s + values[k] * bi[rowind[k]];
      cj[i] = s;
    }
  }
}

void csc_times_dense(const char* job, int32_t m, int32_t n, int32_t k, const int32_t* colptr,
                     const int32_t* rowind, const double* values, const double* b, int32_t ldb,
                     double beta, double* c, int32_t ldc) {
  if (colptr[k] == 0) {
    clear_for_empty(m, n, beta, c, ldc);
    return;
  }
  const bool add = adds(beta);
  const bool plain = job[0] == 'N';
  // B(l, j) for job 'N', B(j, l) otherwise.
  auto coef = [b, ldb, plain](int32_t l, int32_t j) {
    return plain ? column(b, j, ldb)[l] : column(b, l, ldb)[j];
  };
  int32_t j = 0;
  // Four columns of C per sweep over A.
  for (; j + 4 <= n; j += 4) {
    double* c0 = column(c, j, ldc);
    double* c1 = column(c, j + 1, ldc);
    double* c2 = column(c, j + 2, ldc);
    double* c3 = column(c, j + 3, ldc);
    if (!add) {
      sparse_zero_doubles(c0, m);
      sparse_zero_doubles(c1, m);
      sparse_zero_doubles(c2, m);
      sparse_zero_doubles(c3, m);
    }
    for (int32_t l = 0; l < k; ++l) {
      const double b0 = coef(l, j), b1 = coef(l, j + 1), b2 = coef(l, j + 2), b3 = coef(l, j + 3);
      for (int32_t p = colptr[l]; p < colptr[l + 1]; ++p) {
        const double v = values[p];
        const int32_t r = rowind[p];
        c0[r] = c0[r] + v * b0;
        c1[r] = c1[r] + v * b1;
        c2[r] = c2[r] + v * b2;
        c3[r] = c3[r] + v * b3;
      }
    }
  }
  // The remaining columns singly, four entries of A per step.
  for (; j < n; ++j) {
    double* cj = column(c, j, ldc);
    if (!add) sparse_zero_doubles(cj, m);
    for (int32_t l = 0; l < k; ++l) {
      const double bl = coef(l, j);
      int32_t p = colptr[l];
      const int32_t end = colptr[l + 1];
      for (; p + 4 <= end; p += 4) {
        cj[rowind[p]] = cj[rowind[p]] + values[p] * bl;
        cj[rowind[p + 1]] = cj[rowind[p + 1]] + values[p + 1] * bl;
        cj[rowind[p + 2]] = cj[rowind[p + 2]] + values[p + 2] * bl;
        cj[rowind[p + 3]] = cj[rowind[p + 3]] + values[p + 3] * bl;
      }
      for (; p < end; ++p) cj[rowind[p]] = cj[rowind[p]] + values[p] * bl;
    }
  }
}

namespace {

// C(i, j0+t) := [C(i, j0+t) +] sum of v*X(rho, t) over the entries (rho, v)
// of column i of A, for t < width and every i < m, where X(rho, t) sits at
// x[rho*rs + t*cs].  Groups of G columns per sweep over A, then singly.
template <int G>
void transposed_sums(int32_t m, int32_t width, const int32_t* colptr, const int32_t* rowind,
                     const double* values, const double* x, int64_t rs, int64_t cs, bool add,
                     double* c, int32_t ldc) {
  int32_t t = 0;
  for (; t + G <= width; t += G) {
    for (int32_t i = 0; i < m; ++i) {
      double s[G];
      for (int g = 0; g < G; ++g) s[g] = 0.0;
      for (int32_t p = colptr[i]; p < colptr[i + 1]; ++p) {
        const double v = values[p];
        const double* xr = x + rowind[p] * rs + t * cs;
        for (int g = 0; g < G; ++g) s[g] = s[g] + v * xr[g * cs];
      }
      for (int g = 0; g < G; ++g) {
        double& cij = column(c, t + g, ldc)[i];
        cij = add ? cij + s[g] : s[g];
      }
    }
  }
  for (; t < width; ++t) {
    double* ct = column(c, t, ldc);
    for (int32_t i = 0; i < m; ++i) {
      double s = 0.0;
      for (int32_t p = colptr[i]; p < colptr[i + 1]; ++p) {
        s = s + values[p] * x[rowind[p] * rs + t * cs];
      }
      ct[i] = add ? ct[i] + s : s;
    }
  }
}

}  // namespace

int64_t csc_times_dense_blocked_work(int32_t n, int32_t r) {
  const int64_t width = n < kBlockedChunkWidthDense ? n : kBlockedChunkWidthDense;
  return static_cast<int64_t>(r) * width;
}

void csc_times_dense_blocked(const char* job, int32_t m, int32_t n, int32_t r,
                             const int32_t* colptr, const int32_t* rowind, const double* values,
                             const double* b, int32_t ldb, double beta, double* c, int32_t ldc,
                             double* work) {
  if (colptr[m] == 0) {
    clear_for_empty(m, n, beta, c, ldc);
    return;
  }
  const bool add = adds(beta);
  if (job[0] == 'N') {
    // B(rho, j) at b[rho + j*ldb].
    transposed_sums<4>(m, n, colptr, rowind, values, b, 1, ldb, add, c, ldc);
    return;
  }
  const double density = static_cast<double>(colptr[m]) / static_cast<double>(m);
  if (density < kBlockedChunkDensity || m < kBlockedChunkMinColumns) {
    // Direct form: B(j, rho) at b[j + rho*ldb], eight columns of C per sweep.
    transposed_sums<8>(m, n, colptr, rowind, values, b, ldb, 1, add, c, ldc);
    return;
  }
  // Chunked form: rows s..s+w-1 of B, transposed into work (r by w, leading
  // dimension r), so that each sum reads contiguous doubles.
  const int32_t chunk =
      density < kBlockedChunkDenseDensity ? kBlockedChunkWidth : kBlockedChunkWidthDense;
  for (int32_t s = 0; s < n; s += chunk) {
    const int32_t w = n - s < chunk ? n - s : chunk;
    // work(rho, t) := B(s+t, rho) for rho < r, t < w
    matrix_copy_transposed(w, r, b + s, ldb, work, r);
    double* cs = column(c, s, ldc);
    if (!add) {
      for (int32_t t = 0; t < w; ++t) sparse_zero_doubles(column(cs, t, ldc), m);
    }
    transposed_sums<4>(m, w, colptr, rowind, values, work, 1, r, true, cs, ldc);
  }
}

void dense_combine_columns(int32_t m, const double* b, int32_t ldb, int32_t k, const int32_t* list,
                           const double* coef, double* y) {
  if (k < 1) {
    sparse_zero_doubles(y, m);
    return;
  }
  const int32_t c0 = list[0];
  const double* b0 = column(b, c0, ldb);
  const double a0 = coef[c0];
  for (int32_t i = 0; i < m; ++i) y[i] = a0 * b0[i];
  for (int32_t l = 1; l < k; ++l) {
    const int32_t cl = list[l];
    // y := y + coef[cl] * B(:, cl)
    blas::daxpy(m, coef[cl], column(b, cl, ldb), 1, y, 1);
  }
}

}  // namespace rs
