// Column-wise block reflectors: T factors and the block application.
#include "kernels/block_reflector.h"

#include "common/blas.h"
#include "common/dense_view.h"
#include "common/letters.h"
#include "kernels/dense_helpers.h"
#include "kernels/kernels_tuning.h"
#include "kernels/packed_gemm.h"
#include "kernels/small_trmm.h"

namespace rs {

void block_reflector_tfactor_join(int32_t m, int32_t k, int32_t k1, const double* v, int32_t ldv,
                                  double* t, int32_t ldt) {
  const int32_t k2 = k - k1;
  double* t12 = t + cm_offset(0, k1, ldt);
  // T12 := V(k1:k-1, 0:k1-1)'
  matrix_copy_transposed(k2, k1, v + cm_offset(k1, 0, ldv), ldv, t12, ldt);
  // T12 := T12 * V22, V22 = V(k1:k-1, k1:k-1) unit lower triangular
  trmm('R', 'L', 'N', 'U', k1, k2, 1.0, v + cm_offset(k1, k1, ldv), ldv, t12, ldt);
  if (m > k) {
    // T12 := T12 + V(k:m-1, 0:k1-1)' * V(k:m-1, k1:k-1)
    blas::dgemm('T', 'N', k1, k2, m - k, 1.0, v + cm_offset(k, 0, ldv), ldv,
                v + cm_offset(k, k1, ldv), ldv, 1.0, t12, ldt);
  }
  // T12 := -T11 * T12
  trmm('L', 'U', 'N', 'N', k1, k2, -1.0, t, ldt, t12, ldt);
  // T12 := T12 * T22
  trmm('R', 'U', 'N', 'N', k1, k2, 1.0, t + cm_offset(k1, k1, ldt), ldt, t12, ldt);
}

double block_reflector_tfactor_neighbours(int32_t len, const double* va, const double* vb,
                                          int32_t inc, double tau_a, double tau_b) {
  const int64_t step = inc;
  double c = va[step];
  // c += v_i(i+2:) . v_{i+1}(i+2:)
  if (len >= 3) c += blas::ddot(len - 2, va + 2 * step, inc, vb + 2 * step, inc);
  return -tau_a * tau_b * c;
}

void block_reflector_tfactor_small_close3(int32_t m, const double* v, int32_t ldv, double* t,
                                          int32_t ldt) {
  const DenseMatrix T{t, ldt};
  const double* v0 = v;
  const double* v1 = v + ldv;
  const double* v2 = v1 + ldv;
  // c(a, 2) = V(2, a) + sum over j > 2 of V(j, a)*V(j, 2), the tails over
  // rows 3..m-1 in one loop.
  double s02 = 0.0, s12 = 0.0;
  for (int32_t j = 3; j < m; ++j) {
    s02 += v0[j] * v2[j];
    s12 += v1[j] * v2[j];
  }
  const double c02 = v0[2] + s02;
  const double c12 = v1[2] + s12;
  const double tau2 = T(2, 2);
  T(0, 2) = -tau2 * (c02 * T(0, 0) + c12 * T(0, 1));
  T(1, 2) = -tau2 * c12 * T(1, 1);
}

void block_reflector_tfactor_small_close4(int32_t m, const double* v, int32_t ldv, double* t,
                                          int32_t ldt) {
  const DenseMatrix T{t, ldt};
  const double* v0 = v;
  const double* v1 = v + ldv;
  const double* v2 = v1 + ldv;
  const double* v3 = v2 + ldv;
  // c(a, b) = V(b, a) + sum over j > b of V(j, a)*V(j, b); the tails over
  // rows 4..m-1 in one loop.
  double s02 = 0.0, s12 = 0.0, s03 = 0.0, s13 = 0.0;
  for (int32_t j = 4; j < m; ++j) {
    s02 += v0[j] * v2[j];
    s12 += v1[j] * v2[j];
    s03 += v0[j] * v3[j];
    s13 += v1[j] * v3[j];
  }
  const double c02 = v0[2] + v0[3] * v2[3] + s02;
  const double c12 = v1[2] + v1[3] * v2[3] + s12;
  const double c03 = v0[3] + s03;
  const double c13 = v1[3] + s13;
  const double t00 = T(0, 0), t01 = T(0, 1), t11 = T(1, 1);
  const double tau2 = T(2, 2), tau3 = T(3, 3), t23 = T(2, 3);
  const double k0 = -(c02 * t00 + c12 * t01);
  const double k1 = -c12 * t11;
  T(0, 2) = k0 * tau2;
  T(1, 2) = k1 * tau2;
  T(0, 3) = k0 * t23 - (t00 * c03 + t01 * c13) * tau3;
  T(1, 3) = k1 * t23 - c13 * t11 * tau3;
}

// Unrolled T factor of at most four reflectors.  Flops: about 2*m*k*k.
void block_reflector_tfactor_colwise_small(int32_t m, int32_t k, const double* v, int32_t ldv,
                                           const double* tau, double* t, int32_t ldt) {
  const DenseMatrix T{t, ldt};
  const double* v0 = v;
  const double* v1 = v + ldv;
  const double* v2 = v1 + ldv;
  T(0, 0) = tau[0];
  if (k == 1) return;

  T(1, 1) = tau[1];
  if (tau[1] != 0.0) {
    T(0, 1) = block_reflector_tfactor_neighbours(m, v0, v1, 1, T(0, 0), tau[1]);
  } else {
    T(0, 1) = 0.0;
  }
  if (k == 2) return;

  T(2, 2) = tau[2];
  if (k == 3) {
    if (tau[2] != 0.0) {
      block_reflector_tfactor_small_close3(m, v, ldv, t, ldt);
    } else {
      T(0, 2) = 0.0;
      T(1, 2) = 0.0;
    }
    return;
  }

  // k = 4
  const double* v3 = v2 + ldv;
  T(3, 3) = tau[3];
  if (tau[3] != 0.0) {
    T(2, 3) = block_reflector_tfactor_neighbours(m - 2, v2 + 2, v3 + 2, 1, tau[2], tau[3]);
  } else {
    T(2, 3) = 0.0;
  }
  block_reflector_tfactor_small_close4(m, v, ldv, t, ldt);
}

// Recursive T factor.  Flops: about m*k*k.
void block_reflector_tfactor_colwise(int32_t m, int32_t k, const double* v, int32_t ldv,
                                     const double* tau, double* t, int32_t ldt) {
  if (k <= kHouseholderSmallBlock) {
    block_reflector_tfactor_colwise_small(m, k, v, ldv, tau, t, ldt);
    return;
  }
  const int32_t k1 = householder_split(k);
  const int32_t k2 = k - k1;
  block_reflector_tfactor_colwise(m, k1, v, ldv, tau, t, ldt);
  block_reflector_tfactor_colwise(m - k1, k2, v + cm_offset(k1, k1, ldv), ldv, tau + k1,
                                  t + cm_offset(k1, k1, ldt), ldt);
  block_reflector_tfactor_join(m, k, k1, v, ldv, t, ldt);
}

void block_reflector_tfactor(char direct, char storev, int32_t n, int32_t k, const double* v,
                             int32_t ldv, const double* tau, double* t, int32_t ldt) {
  const ConstDenseMatrix V{v, ldv};
  if (n <= 0 || k <= 0) return;
  const bool columns = storev == kColumnwise;
  if (direct == kForward) {
    int32_t prevlastv = n - 1;
    for (int32_t i = 0; i < k; ++i) {
      if (i > prevlastv) prevlastv = i;
      double* ti = t + cm_offset(0, i, ldt);
      if (tau[i] == 0.0) {
        for (int32_t j = 0; j <= i; ++j) ti[j] = 0.0;
        continue;
      }
      const double mt = -tau[i];
      int32_t lastv = i;
      if (columns) {
        for (int32_t j = n - 1; j > i; --j) {
          if (V(j, i) != 0.0) {
            lastv = j;
            break;
          }
        }
        for (int32_t j = 0; j < i; ++j) ti[j] = mt * V(i, j);
        const int32_t p = lastv < prevlastv ? lastv : prevlastv;
        if (p > i && i > 0) {
          // T(0:i-1, i) += -tau(i) * V(i+1:p, 0:i-1)' * V(i+1:p, i)
          blas::dgemv('T', p - i, i, mt, v + cm_offset(i + 1, 0, ldv), ldv,
                      v + cm_offset(i + 1, i, ldv), 1, 1.0, ti, 1);
        }
      } else {
        for (int32_t j = n - 1; j > i; --j) {
          if (V(i, j) != 0.0) {
            lastv = j;
            break;
          }
        }
        for (int32_t j = 0; j < i; ++j) ti[j] = mt * V(j, i);
        const int32_t p = lastv < prevlastv ? lastv : prevlastv;
        if (p > i && i > 0) {
          // T(0:i-1, i) += -tau(i) * V(0:i-1, i+1:p) * V(i, i+1:p)'
          blas::dgemv('N', i, p - i, mt, v + cm_offset(0, i + 1, ldv), ldv,
                      v + cm_offset(i, i + 1, ldv), ldv, 1.0, ti, 1);
        }
      }
      if (i > 0) {
        // T(0:i-1, i) := T(0:i-1, 0:i-1) * T(0:i-1, i)
        blas::dtrmv('U', 'N', 'N', i, t, ldt, ti, 1);
      }
      ti[i] = tau[i];
      prevlastv = (i > 0 && prevlastv > lastv) ? prevlastv : lastv;
    }
    return;
  }

  // Backward: T lower triangular.
  int32_t prevlastv = 0;
  for (int32_t i = k - 1; i >= 0; --i) {
    double* ti = t + cm_offset(0, i, ldt);
    if (tau[i] == 0.0) {
      for (int32_t j = i; j < k; ++j) ti[j] = 0.0;
      continue;
    }
    if (i < k - 1) {
      const double mt = -tau[i];
      const int32_t nk = n - k;
      int32_t lastv = i;
      if (columns) {
        for (int32_t j = 0; j < i; ++j) {
          if (V(j, i) != 0.0) {
            lastv = j;
            break;
          }
        }
        for (int32_t j = i + 1; j < k; ++j) ti[j] = mt * V(nk + i, j);
        const int32_t p = lastv > prevlastv ? lastv : prevlastv;
        if (nk + i - p > 0) {
          // T(i+1:k-1, i) += -tau(i) * V(p:n-k+i-1, i+1:k-1)' * V(p:n-k+i-1, i)
          blas::dgemv('T', nk + i - p, k - i - 1, mt, v + cm_offset(p, i + 1, ldv), ldv,
                      v + cm_offset(p, i, ldv), 1, 1.0, ti + i + 1, 1);
        }
      } else {
        for (int32_t j = 0; j < i; ++j) {
          if (V(i, j) != 0.0) {
            lastv = j;
            break;
          }
        }
        for (int32_t j = i + 1; j < k; ++j) ti[j] = mt * V(j, nk + i);
        const int32_t p = lastv > prevlastv ? lastv : prevlastv;
        if (nk + i - p > 0) {
          // T(i+1:k-1, i) += -tau(i) * V(i+1:k-1, p:n-k+i-1) * V(i, p:n-k+i-1)'
          blas::dgemv('N', k - i - 1, nk + i - p, mt, v + cm_offset(i + 1, p, ldv), ldv,
                      v + cm_offset(i, p, ldv), ldv, 1.0, ti + i + 1, 1);
        }
      }
      // T(i+1:k-1, i) := T(i+1:k-1, i+1:k-1) * T(i+1:k-1, i)
      blas::dtrmv('L', 'N', 'N', k - i - 1, t + cm_offset(i + 1, i + 1, ldt), ldt, ti + i + 1, 1);
      prevlastv = (i > 0 && prevlastv < lastv) ? prevlastv : lastv;
    }
    ti[i] = tau[i];
  }
}

void block_reflector_apply_colwise(char side, char trans, int32_t m, int32_t n, int32_t k,
                                   const double* v, int32_t ldv, const double* t, int32_t ldt,
                                   double* c, int32_t ldc, double* work) {
  const ConstDenseMatrix V{v, ldv};
  const bool left = side == kLeft;
  const bool transposed = trans == kTrans;
  // The BLAS letter of T's own transposition: 'N' for H, 'T' for H'.
  const char tr = transposed ? 'T' : 'N';
  if (k <= 0) return;
  if (left ? (n <= 0 || m <= 0) : (m <= 0 || n <= 0)) return;
  const int32_t nv = left ? m : n;

  // Trim V to its last non-zero row below the diagonal block.
  int32_t lastv = nv;
  if (V(nv - 1, 0) == 0.0 && V(nv - 1, k - 1) == 0.0) {
    int32_t last = k - 1;
    for (int32_t j = 0; j < k && last < nv - 1; ++j) {
      const double* vj = v + cm_offset(0, j, ldv);
      for (int32_t i = nv - 1; i > last; --i) {
        if (vj[i] != 0.0) {
          last = i;
          break;
        }
      }
    }
    lastv = last + 1;
  }

  // Trim C: its last non-zero column of rows 0..lastv-1 (left) or its last
  // non-zero row of columns 0..lastv-1 (right).
  const int32_t lastc = left ? matrix_last_nonzero_column(lastv, n, c, ldc)
                             : matrix_last_nonzero_row(m, lastv, c, ldc);
  if (lastc == 0) return;

  const double* v2 = v + cm_offset(k, 0, ldv);  // V(k:lastv-1, 0:k-1)
  const int32_t nv2 = lastv - k;
  double* w = work;

  if (left && lastc >= kBlockApplyTransposedW) {
    // W (lastc by k) := C(0:k-1, 0:lastc-1)'
    matrix_copy_transposed(k, lastc, c, ldc, w, lastc);
    // W := W * V1
    trmm('R', 'L', 'N', 'U', lastc, k, 1.0, v, ldv, w, lastc);
    if (nv2 > 0) {
      // W := W + C(k:lastv-1, 0:lastc-1)' * V2
      blas::dgemm('T', 'N', lastc, k, nv2, 1.0, c + cm_offset(k, 0, ldc), ldc, v2, ldv, 1.0, w,
                  lastc);
    }
    // W := W * T' (H) or W * T (H')
    trmm('R', 'U', transposed ? 'N' : 'T', 'N', lastc, k, 1.0, t, ldt, w, lastc);
    if (nv2 > 0) {
      // C(k:lastv-1, :) := C(k:lastv-1, :) - V2 * W'
      gemm('N', 'T', nv2, lastc, k, -1.0, v2, ldv, w, lastc, 1.0, c + cm_offset(k, 0, ldc), ldc);
    }
    // W := W * V1'
    trmm('R', 'L', 'T', 'U', lastc, k, 1.0, v, ldv, w, lastc);
    // C(0:k-1, 0:lastc-1) := C(0:k-1, 0:lastc-1) - W'
    for (int32_t j = 0; j < lastc; ++j) {
      double* cj = c + cm_offset(0, j, ldc);
      for (int32_t i = 0; i < k; ++i) cj[i] -= w[cm_offset(j, i, lastc)];
    }
  } else if (left) {
    // W (k by lastc) := C(0:k-1, 0:lastc-1)
    matrix_copy(k, lastc, c, ldc, w, k);
    // W := V1' * W
    trmm('L', 'L', 'T', 'U', k, lastc, 1.0, v, ldv, w, k);
    if (nv2 > 0) {
      // W := W + V2' * C(k:lastv-1, 0:lastc-1)
      blas::dgemm('T', 'N', k, lastc, nv2, 1.0, v2, ldv, c + cm_offset(k, 0, ldc), ldc, 1.0, w, k);
    }
    // W := T * W (H) or T' * W (H')
    trmm('L', 'U', tr, 'N', k, lastc, 1.0, t, ldt, w, k);
    if (nv2 > 0) {
      // C(k:lastv-1, :) := C(k:lastv-1, :) - V2 * W
      gemm('N', 'N', nv2, lastc, k, -1.0, v2, ldv, w, k, 1.0, c + cm_offset(k, 0, ldc), ldc);
    }
    // W := V1 * W
    trmm('L', 'L', 'N', 'U', k, lastc, 1.0, v, ldv, w, k);
    // C(0:k-1, 0:lastc-1) := C(0:k-1, 0:lastc-1) - W
    matrix_subtract(k, lastc, w, k, c, ldc);
  } else {
    // W (lastc by k) := C(0:lastc-1, 0:k-1)
    matrix_copy(lastc, k, c, ldc, w, lastc);
    // W := W * V1
    trmm('R', 'L', 'N', 'U', lastc, k, 1.0, v, ldv, w, lastc);
    if (nv2 > 0) {
      // W := W + C(0:lastc-1, k:lastv-1) * V2
      blas::dgemm('N', 'N', lastc, k, nv2, 1.0, c + cm_offset(0, k, ldc), ldc, v2, ldv, 1.0, w,
                  lastc);
    }
    // W := W * T (H) or W * T' (H')
    trmm('R', 'U', tr, 'N', lastc, k, 1.0, t, ldt, w, lastc);
    if (nv2 > 0) {
      // C(0:lastc-1, k:lastv-1) := C(0:lastc-1, k:lastv-1) - W * V2'
      gemm('N', 'T', lastc, nv2, k, -1.0, w, lastc, v2, ldv, 1.0, c + cm_offset(0, k, ldc), ldc);
    }
    // W := W * V1'
    trmm('R', 'L', 'T', 'U', lastc, k, 1.0, v, ldv, w, lastc);
    // C(0:lastc-1, 0:k-1) := C(0:lastc-1, 0:k-1) - W
    matrix_subtract(lastc, k, w, lastc, c, ldc);
  }
}

void block_reflector_apply_left_small(int32_t m, int32_t n, int32_t k, double* v, int32_t ldv,
                                      const double* t, int32_t ldt, double* c, int32_t ldc,
                                      double* work) {
  const ConstDenseMatrix T{t, ldt};
  const DenseMatrix V{v, ldv};
  if (k <= 0) return;
  if (k > kHouseholderSmallBlock) k = kHouseholderSmallBlock;
  // Keep the diagonal and the strictly upper part of V's top block, then
  // make that block unit lower triangular.
  double saved[10];
  int32_t ns = 0;
  for (int32_t j = 0; j < k; ++j) {
    for (int32_t i = 0; i <= j; ++i) {
      saved[ns++] = V(i, j);
      V(i, j) = i == j ? 1.0 : 0.0;
    }
  }
  if (n > 0) {
    // W(:, j) := V' * C(:, j), W is k by n
    const double* vc[4] = {v, v, v, v};
    for (int32_t q = 0; q < k; ++q) vc[q] = v + cm_offset(0, q, ldv);
    for (int32_t j = 0; j < n; ++j) {
      const double* cj = c + cm_offset(0, j, ldc);
      double s[4] = {0.0, 0.0, 0.0, 0.0};
      switch (k) {
        case 4:
          for (int32_t i = 0; i < m; ++i) {
            const double x = cj[i];
            s[0] += vc[0][i] * x;
            s[1] += vc[1][i] * x;
            s[2] += vc[2][i] * x;
            s[3] += vc[3][i] * x;
          }
          break;
        case 3:
          for (int32_t i = 0; i < m; ++i) {
            const double x = cj[i];
            s[0] += vc[0][i] * x;
            s[1] += vc[1][i] * x;
            s[2] += vc[2][i] * x;
          }
          break;
        case 2:
          for (int32_t i = 0; i < m; ++i) {
            const double x = cj[i];
            s[0] += vc[0][i] * x;
            s[1] += vc[1][i] * x;
          }
          break;
        default:
          for (int32_t i = 0; i < m; ++i) s[0] += vc[0][i] * cj[i];
          break;
      }
      for (int32_t q = 0; q < k; ++q) work[cm_offset(q, j, k)] = s[q];
    }
    if (k == 1) {
      // W := T(0, 0) * W
      blas::dscal(n, t[0], work, 1);
    } else {
      // W := T' * W in place, rows from the last up
      for (int32_t j = 0; j < n; ++j) {
        double* wj = work + cm_offset(0, j, k);
        for (int32_t r = k - 1; r >= 0; --r) {
          double s = 0.0;
          for (int32_t q = 0; q <= r; ++q) s += T(q, r) * wj[q];
          wj[r] = s;
        }
      }
    }
    // C := C - V * W
    gemm('N', 'N', m, n, k, -1.0, v, ldv, work, k, 1.0, c, ldc);
  }
  ns = 0;
  for (int32_t j = 0; j < k; ++j) {
    for (int32_t i = 0; i <= j; ++i) V(i, j) = saved[ns++];
  }
}

}  // namespace rs
