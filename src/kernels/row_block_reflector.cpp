#include "kernels/row_block_reflector.h"

#include "common/blas.h"
#include "common/dense_view.h"
#include "common/letters.h"
#include "kernels/block_reflector.h"
#include "kernels/dense_helpers.h"
#include "kernels/kernels_tuning.h"
#include "kernels/packed_gemm.h"

namespace rs {

void block_reflector_tfactor_rowwise_close3(int32_t nv, const double* v, int32_t ldv, double* t,
                                            int32_t ldt) {
  const ConstDenseMatrix V{v, ldv};
  const DenseMatrix T{t, ldt};
  double c02 = V(0, 2), c12 = V(1, 2);
  for (int32_t j = 3; j < nv; ++j) {
    const double v2 = V(2, j);
    c02 += V(0, j) * v2;
    c12 += V(1, j) * v2;
  }
  T(0, 2) = -T(2, 2) * (c02 * T(0, 0) + c12 * T(0, 1));
  T(1, 2) = -T(2, 2) * c12 * T(1, 1);
}

void block_reflector_tfactor_rowwise_close4(int32_t nv, const double* v, int32_t ldv, double* t,
                                            int32_t ldt) {
  const ConstDenseMatrix V{v, ldv};
  const DenseMatrix T{t, ldt};
  // c(0, 2), c(1, 2) include the column-3 term V(a, 3) V(2, 3) of v_2.
  double c02 = V(0, 2) + V(0, 3) * V(2, 3);
  double c12 = V(1, 2) + V(1, 3) * V(2, 3);
  double c03 = V(0, 3), c13 = V(1, 3);
  for (int32_t j = 4; j < nv; ++j) {
    const double v0 = V(0, j), v1 = V(1, j), v2 = V(2, j), v3 = V(3, j);
    c02 += v0 * v2;
    c12 += v1 * v2;
    c03 += v0 * v3;
    c13 += v1 * v3;
  }
  const double k0 = -(c02 * T(0, 0) + c12 * T(0, 1));
  const double k1 = -c12 * T(1, 1);
  T(0, 2) = k0 * T(2, 2);
  T(1, 2) = k1 * T(2, 2);
  T(0, 3) = k0 * T(2, 3) - (T(0, 0) * c03 + T(0, 1) * c13) * T(3, 3);
  T(1, 3) = k1 * T(2, 3) - c13 * T(1, 1) * T(3, 3);
}

void block_reflector_tfactor_rowwise_small(int32_t nv, int32_t k, const double* v, int32_t ldv,
                                           const double* tau, double* t, int32_t ldt) {
  const ConstDenseMatrix V{v, ldv};
  const DenseMatrix T{t, ldt};

  for (int32_t i = 0; i < k; ++i) T(i, i) = tau[i];
  if (k < 2) return;

  // c(0, 1) = V(0, 1) + sum over j >= 2 of V(0, j) V(1, j).
  if (tau[1] != 0.0) {
    T(0, 1) = block_reflector_tfactor_neighbours(nv, v, V.at(1, 0), ldv, T(0, 0), tau[1]);
  } else {
    T(0, 1) = 0.0;
  }
  if (k == 2) return;

  if (k == 3) {
    if (tau[2] == 0.0) {
      T(0, 2) = 0.0;
      T(1, 2) = 0.0;
      return;
    }
    block_reflector_tfactor_rowwise_close3(nv, v, ldv, t, ldt);
    return;
  }

  // k == 4.
  if (tau[3] != 0.0) {
    T(2, 3) =
        block_reflector_tfactor_neighbours(nv - 2, V.at(2, 2), V.at(3, 2), ldv, tau[2], tau[3]);
  } else {
    T(2, 3) = 0.0;
  }
  block_reflector_tfactor_rowwise_close4(nv, v, ldv, t, ldt);
}

void block_reflector_tfactor_rowwise(int32_t nv, int32_t k, const double* v, int32_t ldv,
                                     const double* tau, double* t, int32_t ldt) {
  const DenseMatrix T{t, ldt};
  const ConstDenseMatrix V{v, ldv};
  if (k <= kHouseholderSmallBlock) {
    block_reflector_tfactor_rowwise_small(nv, k, v, ldv, tau, t, ldt);
    return;
  }
  const int32_t k1 = householder_split(k);
  const int32_t k2 = k - k1;

  block_reflector_tfactor_rowwise(nv, k1, v, ldv, tau, t, ldt);
  block_reflector_tfactor_rowwise(nv - k1, k2, V.at(k1, k1), ldv, tau + k1, T.at(k1, k1), ldt);

  // T12 = -T11 (V1 V2') T22, built in T(0:k1-1, k1:k-1).
  double* t12 = T.at(0, k1);
  matrix_copy(k1, k2, V.at(0, k1), ldv, t12, ldt);
  // T12 := T12 * V22', V22 = V(k1:k-1, k1:k-1) unit upper triangular
  blas::dtrmm('R', 'U', 'T', 'U', k1, k2, 1.0, V.at(k1, k1), ldv, t12, ldt);
  if (nv > k) {
    // T12 := T12 + V(0:k1-1, k:nv-1) * V(k1:k-1, k:nv-1)'
    blas::dgemm('N', 'T', k1, k2, nv - k, 1.0, V.at(0, k), ldv, V.at(k1, k), ldv, 1.0, t12, ldt);
  }
  // T12 := -T11 * T12
  blas::dtrmm('L', 'U', 'N', 'N', k1, k2, -1.0, t, ldt, t12, ldt);
  // T12 := T12 * T22
  blas::dtrmm('R', 'U', 'N', 'N', k1, k2, 1.0, T.at(k1, k1), ldt, t12, ldt);
}

void block_reflector_apply_rowwise(char side, char trans, int32_t m, int32_t n, int32_t k,
                                   const double* v, int32_t ldv, const double* t, int32_t ldt,
                                   double* c, int32_t ldc, double* work) {
  const DenseMatrix C{c, ldc};
  const ConstDenseMatrix V{v, ldv};
  const bool left = side == kLeft;
  const bool transposed = trans == kTrans;
  const int32_t nv = left ? m : n;

  // Every stored entry of the k rows of V counts, a NaN as non-zero.
  const int32_t lastv = matrix_last_nonzero_column(k, nv, v, ldv);
  if (lastv == 0) return;
  const int32_t lastc = left ? matrix_last_nonzero_column(lastv, n, c, ldc)
                             : matrix_last_nonzero_row(m, lastv, c, ldc);
  if (lastc == 0) return;

  double* w = work;  // lastc by k, leading dimension lastc
  const double* v2 = V.at(0, k);

  if (left) {
    // W = (V C)' = C1' V1' + C2' V2', then W := W T' (H) or W T (H'),
    // C := C - V' W'.
    matrix_copy_transposed(k, lastc, c, ldc, w, lastc);
    // W := W * V1', V1 = V(0:k-1, 0:k-1) unit upper triangular
    blas::dtrmm('R', 'U', 'T', 'U', lastc, k, 1.0, v, ldv, w, lastc);
    if (lastv > k) {
      // W := W + C(k:lastv-1, 0:lastc-1)' * V(0:k-1, k:lastv-1)'
      blas::dgemm('T', 'T', lastc, k, lastv - k, 1.0, C.at(k, 0), ldc, v2, ldv, 1.0, w, lastc);
    }
    // W := W * T' for H, W * T for H'
    blas::dtrmm('R', 'U', transposed ? 'N' : 'T', 'N', lastc, k, 1.0, t, ldt, w, lastc);
    if (lastv > k) {
      // C(k:lastv-1, 0:lastc-1) := C(k:lastv-1, 0:lastc-1) - V(0:k-1, k:lastv-1)' * W'
      gemm('T', 'T', lastv - k, lastc, k, -1.0, v2, ldv, w, lastc, 1.0, C.at(k, 0), ldc);
    }
    // W := W * V1
    blas::dtrmm('R', 'U', 'N', 'U', lastc, k, 1.0, v, ldv, w, lastc);
    // C(0:k-1, 0:lastc-1) := C(0:k-1, 0:lastc-1) - W'
    for (int32_t j = 0; j < lastc; ++j) {
      double* cj = C.at(0, j);
      for (int32_t i = 0; i < k; ++i) cj[i] -= w[cm_offset(j, i, lastc)];
    }
    return;
  }

  // Right side: W = C V' = C1 V1' + C2 V2', then W := W T (H) or W T' (H'),
  // C := C - W V.
  matrix_copy(lastc, k, c, ldc, w, lastc);
  // W := W * V1', V1 = V(0:k-1, 0:k-1) unit upper triangular
  blas::dtrmm('R', 'U', 'T', 'U', lastc, k, 1.0, v, ldv, w, lastc);
  if (lastv > k) {
    // W := W + C(0:lastc-1, k:lastv-1) * V(0:k-1, k:lastv-1)'
    blas::dgemm('N', 'T', lastc, k, lastv - k, 1.0, C.at(0, k), ldc, v2, ldv, 1.0, w, lastc);
  }
  // W := W * T for H, W * T' for H'
  blas::dtrmm('R', 'U', transposed ? 'T' : 'N', 'N', lastc, k, 1.0, t, ldt, w, lastc);
  if (lastv > k) {
    // C(0:lastc-1, k:lastv-1) := C(0:lastc-1, k:lastv-1) - W * V(0:k-1, k:lastv-1)
    gemm('N', 'N', lastc, lastv - k, k, -1.0, w, lastc, v2, ldv, 1.0, C.at(0, k), ldc);
  }
  // W := W * V1
  blas::dtrmm('R', 'U', 'N', 'U', lastc, k, 1.0, v, ldv, w, lastc);
  // C(0:lastc-1, 0:k-1) := C(0:lastc-1, 0:k-1) - W
  matrix_subtract(lastc, k, w, lastc, c, ldc);
}

}  // namespace rs
