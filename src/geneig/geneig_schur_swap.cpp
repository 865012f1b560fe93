// Swap of adjacent Schur blocks: rotation for two real eigenvalues, else a
// small Sylvester solve, the trial swap on a copy, the rejection test, the
// swap of T and Q and the re-standardisation of the 2 by 2 blocks.
#include "geneig/geneig_schur_swap.h"

#include <algorithm>
#include <cmath>

#include "common/blas.h"
#include "common/dense_view.h"
#include "common/status.h"
#include "geneig/geneig_standardize.h"
#include "geneig/geneig_tuning.h"
#include "kernels/dense_helpers.h"
#include "kernels/reflectors.h"

namespace rs {

namespace {

// A pivot floor that stays non-zero when the blocks are so small that the
// relative floor underflows.
inline double nonzero_floor(double smin) { return smin != 0.0 ? smin : kGeneigSwapTiny; }

// T11 X - X T22 = scale T12 for one 1 by 1 and one 2 by 2 block (a 2 by 2
// linear system solved with the largest entry as pivot).  d is the
// nd by nd copy of the two blocks (leading dimension ldd); x receives X
// with leading dimension 2.
void solve_sylvester_2(int32_t nb1, const double* d, int32_t ldd, double* scale, double* x) {
  const ConstDenseMatrix dm{d, ldd};
  double a[4];
  double b[2];
  double sum = 0.0;
  if (nb1 == 1) {
    const double t11 = dm(0, 0);
    const double r11 = dm(1, 1), r21 = dm(2, 1), r12 = dm(1, 2), r22 = dm(2, 2);
    a[0] = t11 - r11;
    a[1] = -r12;
    a[2] = -r21;
    a[3] = t11 - r22;
    b[0] = dm(0, 1);
    b[1] = dm(0, 2);
    sum = std::fabs(t11) + std::fabs(r11) + std::fabs(r21) + std::fabs(r12) + std::fabs(r22);
  } else {
    const double l11 = dm(0, 0), l21 = dm(1, 0), l12 = dm(0, 1), l22 = dm(1, 1);
    const double r11 = dm(2, 2);
    a[0] = l11 - r11;
    a[1] = l21;
    a[2] = l12;
    a[3] = l22 - r11;
    b[0] = dm(0, 2);
    b[1] = dm(1, 2);
    sum = std::fabs(l11) + std::fabs(l21) + std::fabs(l12) + std::fabs(l22) + std::fabs(r11);
  }
  const double smin = kGeneigUlp * sum;
  // Positions in a (by columns) of u12, l21, u22 for each pivot position,
  // and whether the solution and the right-hand side are exchanged.
  static constexpr int32_t kU12[4] = {2, 3, 0, 1};
  static constexpr int32_t kL21[4] = {1, 0, 3, 2};
  static constexpr int32_t kU22[4] = {3, 2, 1, 0};
  static constexpr bool kSwapX[4] = {false, false, true, true};
  static constexpr bool kSwapB[4] = {false, true, false, true};
  const int32_t p = blas::idamax(4, a, 1) - 1;
  double u11 = a[p];
  if (std::fabs(u11) <= smin) u11 = nonzero_floor(smin);
  const double u12 = a[kU12[p]];
  const double l21 = a[kL21[p]] / u11;
  double u22 = a[kU22[p]] - u12 * l21;
  if (std::fabs(u22) <= std::max(smin, kGeneigSwapTiny)) u22 = nonzero_floor(smin);
  if (kSwapB[p]) {
    const double b0 = b[0];
    b[0] = b[1];
    b[1] = b0 - l21 * b[1];
  } else {
    b[1] = b[1] - l21 * b[0];
  }
  *scale = 1.0;
  if (kGeneigSwapTiny * std::fabs(b[1]) >= std::fabs(u22) ||
      kGeneigSwapTiny * std::fabs(b[0]) >= std::fabs(u11)) {
    *scale = 1.0 / std::max(std::fabs(b[0]), std::fabs(b[1]));
    b[0] *= *scale;
    b[1] *= *scale;
  }
  double x1 = b[1] / u22;
  double x0 = b[0] / u11 - (u12 / u11) * x1;
  if (kSwapX[p]) std::swap(x0, x1);
  if (nb1 == 1) {
    x[0] = x0;  // X(0, 0)
    x[2] = x1;  // X(0, 1)
  } else {
    x[0] = x0;  // X(0, 0)
    x[1] = x1;  // X(1, 0)
  }
}

// T11 X - X T22 = scale T12 for two 2 by 2 blocks: the 4 by 4 system by
// Gaussian elimination with complete pivoting.
void solve_sylvester_4(const double* d, int32_t ldd, double* scale, double* x) {
  const ConstDenseMatrix dm{d, ldd};
  const double l11 = dm(0, 0), l21 = dm(1, 0), l12 = dm(0, 1), l22 = dm(1, 1);
  const double r11 = dm(2, 2), r21 = dm(3, 2), r12 = dm(2, 3), r22 = dm(3, 3);
  double m[16] = {};
  const DenseMatrix mm{m, 4};
  mm(0, 0) = l11 - r11;
  mm(1, 1) = l22 - r11;
  mm(2, 2) = l11 - r22;
  mm(3, 3) = l22 - r22;
  mm(0, 1) = l12;
  mm(2, 3) = l12;
  mm(1, 0) = l21;
  mm(3, 2) = l21;
  mm(0, 2) = -r21;
  mm(1, 3) = -r21;
  mm(2, 0) = -r12;
  mm(3, 1) = -r12;
  double rhs[4] = {dm(0, 2), dm(1, 2), dm(0, 3), dm(1, 3)};
  const double sum = std::fabs(l11) + std::fabs(l21) + std::fabs(l12) + std::fabs(l22) +
                     std::fabs(r11) + std::fabs(r21) + std::fabs(r12) + std::fabs(r22);
  int32_t jpiv[3] = {0, 1, 2};
  for (int32_t i = 0; i < 3; ++i) {
    double best = 0.0;
    int32_t ip = 3, jp = 3;
    for (int32_t c = i; c < 4; ++c) {
      for (int32_t r = i; r < 4; ++r) {
        if (std::fabs(mm(r, c)) > best) {
          best = std::fabs(mm(r, c));
          ip = r;
          jp = c;
        }
      }
    }
    if (ip != i) {
      // rows ip and i of M, and of the right-hand side
      blas::dswap(4, mm.at(ip, 0), 4, mm.at(i, 0), 4);
      std::swap(rhs[ip], rhs[i]);
    }
    // columns jp and i of M
    if (jp != i) blas::dswap(4, mm.at(0, jp), 1, mm.at(0, i), 1);
    jpiv[i] = jp;
    if (std::fabs(mm(i, i)) < kGeneigSwapTiny) mm(i, i) = kGeneigSwapTiny;
    for (int32_t r = i + 1; r < 4; ++r) {
      mm(r, i) = mm(r, i) / mm(i, i);
      rhs[r] -= mm(r, i) * rhs[i];
      for (int32_t c = i + 1; c < 4; ++c) mm(r, c) -= mm(r, i) * mm(i, c);
    }
  }
  const double smin = std::max(kGeneigUlp * sum, kGeneigSwapTiny);
  if (std::fabs(mm(3, 3)) < smin) mm(3, 3) = smin;
  *scale = 1.0;
  bool rescale = false;
  double rmax = 0.0;
  for (int32_t i = 0; i < 4; ++i) {
    if (kGeneigSwapTiny * std::fabs(rhs[i]) > std::fabs(mm(i, i))) rescale = true;
    rmax = std::max(rmax, std::fabs(rhs[i]));
  }
  if (rescale) {
    *scale = 1.0 / rmax;
    for (double& r : rhs) r *= *scale;
  }
  double sol[4];
  for (int32_t i = 3; i >= 0; --i) {
    double s = rhs[i];
    for (int32_t c = i + 1; c < 4; ++c) s -= mm(i, c) * sol[c];
    sol[i] = s / mm(i, i);
  }
  for (int32_t i = 2; i >= 0; --i) {
    if (jpiv[i] != i) std::swap(sol[i], sol[jpiv[i]]);
  }
  x[0] = sol[0];  // X(0, 0)
  x[1] = sol[1];  // X(1, 0)
  x[2] = sol[2];  // X(0, 1)
  x[3] = sol[3];  // X(1, 1)
}

// Standardises the 2 by 2 block at row j of T and applies its rotation to
// the rest of T and to Q.
void restandardise(int32_t n, DenseMatrix t, DenseMatrix q, int32_t j) {
  double rt1r, rt1i, rt2r, rt2i, cs, sn;
  geneig_standardize_2x2(t.at(j, j), t.at(j, j + 1), t.at(j + 1, j), t.at(j + 1, j + 1), &rt1r,
                         &rt1i, &rt2r, &rt2i, &cs, &sn);
  // rows j, j+1 of T right of the block: (x, y) := (cs x + sn y, cs y - sn x)
  if (j + 2 < n) blas::drot(n - j - 2, t.at(j, j + 2), t.ld, t.at(j + 1, j + 2), t.ld, cs, sn);
  // columns j, j+1 of T above the block
  if (j > 0) blas::drot(j, t.at(0, j), 1, t.at(0, j + 1), 1, cs, sn);
  // columns j, j+1 of Q
  blas::drot(n, q.at(0, j), 1, q.at(0, j + 1), 1, cs, sn);
}

// Swaps two adjacent 1 by 1 blocks at j1 by the rotation that makes the
// pair's eigenvector the first axis.
void swap_scalars(int32_t n, DenseMatrix t, DenseMatrix q, int32_t j1) {
  const int32_t ldt = t.ld;
  const double t11 = t(j1, j1);
  const double t22 = t(j1 + 1, j1 + 1);
  double c = 1.0, sn = 0.0;
  geneig_rotation(t(j1, j1 + 1), t22 - t11, &c, &sn);
  // rows j1, j1+1 right of the pair: (x, y) := (c x + sn y, c y - sn x)
  if (j1 + 2 < n) blas::drot(n - j1 - 2, t.at(j1, j1 + 2), ldt, t.at(j1 + 1, j1 + 2), ldt, c, sn);
  // columns j1, j1+1 above the pair
  if (j1 > 0) blas::drot(j1, t.at(0, j1), 1, t.at(0, j1 + 1), 1, c, sn);
  t(j1, j1) = t22;
  t(j1 + 1, j1 + 1) = t11;
  // columns j1, j1+1 of Q
  blas::drot(n, q.at(0, j1), 1, q.at(0, j1 + 1), 1, c, sn);
}

// The copy d of a block of order 3 := H d H for H = I - tau u u'.
void reflect_copy(const double* u, double tau, DenseMatrix d) {
  reflector_apply_small("L", 3, 3, u, tau, d.data, d.ld);
  reflector_apply_small("R", 3, 3, u, tau, d.data, d.ld);
}

// The reflector swaps from the solution X (by columns, leading dimension
// 2) of the Sylvester equation and its scale: tried first on the copy d
// of the nd by nd block, rejected (false, T and Q untouched) when what it
// leaves below the new blocks exceeds thresh, otherwise applied to T and
// Q.  A 1 by 1 block above a 2 by 2 one:
bool swap_scalar_over_pair(int32_t n, DenseMatrix t, DenseMatrix q, int32_t j1, DenseMatrix d,
                           double thresh, double scale, const double* x) {
  const int32_t ldt = t.ld, ldq = q.ld;
  // (scale, X(0,0), X(0,1)) H = (0, 0, *): alpha = X(0,1), x = (scale, X(0,0)).
  double r[3] = {x[2], scale, x[0]};
  double tau = 0.0;
  reflector_generate(3, r, &tau);
  const double u[3] = {r[1], r[2], 1.0};
  const double t11 = t(j1, j1);
  reflect_copy(u, tau, d);
  if (std::max({std::fabs(d(2, 0)), std::fabs(d(2, 1)), std::fabs(d(2, 2) - t11)}) > thresh)
    return false;
  // T(j1:j1+2, j1:n-1) := H T(j1:j1+2, j1:n-1)
  reflector_apply_small("L", 3, n - j1, u, tau, t.at(j1, j1), ldt);
  // T(0:j1+1, j1:j1+2) := T(0:j1+1, j1:j1+2) H
  reflector_apply_small("R", j1 + 2, 3, u, tau, t.at(0, j1), ldt);
  t(j1 + 2, j1) = 0.0;
  t(j1 + 2, j1 + 1) = 0.0;
  t(j1 + 2, j1 + 2) = t11;
  // Q(:, j1:j1+2) := Q(:, j1:j1+2) H
  reflector_apply_small("R", n, 3, u, tau, q.at(0, j1), ldq);
  return true;
}

// ... a 2 by 2 block above a 1 by 1 one:
bool swap_pair_over_scalar(int32_t n, DenseMatrix t, DenseMatrix q, int32_t j1, DenseMatrix d,
                           double thresh, double scale, const double* x) {
  const int32_t ldt = t.ld, ldq = q.ld;
  // H (-X(0,0), -X(1,0), scale)' = (*, 0, 0)'.
  double r[3] = {-x[0], -x[1], scale};
  double tau = 0.0;
  reflector_generate(3, r, &tau);
  const double u[3] = {1.0, r[1], r[2]};
  const double t33 = t(j1 + 2, j1 + 2);
  reflect_copy(u, tau, d);
  if (std::max({std::fabs(d(1, 0)), std::fabs(d(2, 0)), std::fabs(d(0, 0) - t33)}) > thresh)
    return false;
  // T(0:j1+2, j1:j1+2) := T(0:j1+2, j1:j1+2) H
  reflector_apply_small("R", j1 + 3, 3, u, tau, t.at(0, j1), ldt);
  // T(j1:j1+2, j1+1:n-1) := H T(j1:j1+2, j1+1:n-1)
  reflector_apply_small("L", 3, n - j1 - 1, u, tau, t.at(j1, j1 + 1), ldt);
  t(j1, j1) = t33;
  t(j1 + 1, j1) = 0.0;
  t(j1 + 2, j1) = 0.0;
  // Q(:, j1:j1+2) := Q(:, j1:j1+2) H
  reflector_apply_small("R", n, 3, u, tau, q.at(0, j1), ldq);
  return true;
}

// ... two 2 by 2 blocks, by two reflectors:
bool swap_pairs(int32_t n, DenseMatrix t, DenseMatrix q, int32_t j1, DenseMatrix d, double thresh,
                double scale, const double* x) {
  const int32_t ldt = t.ld, ldq = q.ld, nd = d.ld;
  double* const dbuf = d.data;
  double r1[3] = {-x[0], -x[1], scale};
  double tau1 = 0.0;
  reflector_generate(3, r1, &tau1);
  const double u1[3] = {1.0, r1[1], r1[2]};
  const double temp = -tau1 * (x[2] + u1[1] * x[3]);
  double r2[3] = {-temp * u1[1] - x[3], -temp * u1[2], scale};
  double tau2 = 0.0;
  reflector_generate(3, r2, &tau2);
  const double u2[3] = {1.0, r2[1], r2[2]};
  reflector_apply_small("L", 3, 4, u1, tau1, dbuf, nd);
  reflector_apply_small("R", 4, 3, u1, tau1, dbuf, nd);
  reflector_apply_small("L", 3, 4, u2, tau2, d.at(1, 0), nd);
  reflector_apply_small("R", 4, 3, u2, tau2, d.at(0, 1), nd);
  if (std::max({std::fabs(d(2, 0)), std::fabs(d(2, 1)), std::fabs(d(3, 0)), std::fabs(d(3, 1))}) >
      thresh)
    return false;
  // T(j1:j1+2, j1:n-1) := H1 T(j1:j1+2, j1:n-1); T(0:j1+3, j1:j1+2) := T(0:j1+3, j1:j1+2) H1
  reflector_apply_small("L", 3, n - j1, u1, tau1, t.at(j1, j1), ldt);
  reflector_apply_small("R", j1 + 4, 3, u1, tau1, t.at(0, j1), ldt);
  // T(j1+1:j1+3, j1:n-1) := H2 T(j1+1:j1+3, j1:n-1); T(0:j1+3, j1+1:j1+3) := T(...) H2
  reflector_apply_small("L", 3, n - j1, u2, tau2, t.at(j1 + 1, j1), ldt);
  reflector_apply_small("R", j1 + 4, 3, u2, tau2, t.at(0, j1 + 1), ldt);
  t(j1 + 2, j1) = 0.0;
  t(j1 + 2, j1 + 1) = 0.0;
  t(j1 + 3, j1) = 0.0;
  t(j1 + 3, j1 + 1) = 0.0;
  // Q(:, j1:j1+2) := Q(:, j1:j1+2) H1; Q(:, j1+1:j1+3) := Q(:, j1+1:j1+3) H2
  reflector_apply_small("R", n, 3, u1, tau1, q.at(0, j1), ldq);
  reflector_apply_small("R", n, 3, u2, tau2, q.at(0, j1 + 1), ldq);
  return true;
}

}  // namespace

int32_t geneig_schur_swap_blocks(int32_t n, double* t_data, int32_t ldt, double* q_data,
                                 int32_t ldq, int32_t j1, int32_t nb1, int32_t nb2) {
  const DenseMatrix t{t_data, ldt};
  const DenseMatrix q{q_data, ldq};

  if (nb1 == 1 && nb2 == 1) {
    swap_scalars(n, t, q, j1);
    return kStatusOk;
  }

  const int32_t nd = nb1 + nb2;
  double dbuf[16];
  const DenseMatrix d{dbuf, nd};
  matrix_copy(nd, nd, t.at(j1, j1), ldt, dbuf, nd);
  double dnorm = 0.0;
  for (int32_t j = 0; j < nd; ++j)
    for (int32_t i = 0; i < nd; ++i) dnorm = std::max(dnorm, std::fabs(d(i, j)));
  const double thresh = std::max(kGeneigSwapTenUlp * dnorm, kGeneigSafeMin);

  double scale = 1.0;
  double x[4] = {};  // X by columns, leading dimension 2
  if (nd == 3) {
    solve_sylvester_2(nb1, dbuf, nd, &scale, x);
  } else {
    solve_sylvester_4(dbuf, nd, &scale, x);
  }

  bool done;
  if (nb1 == 1) {
    done = swap_scalar_over_pair(n, t, q, j1, d, thresh, scale, x);
  } else if (nb2 == 1) {
    done = swap_pair_over_scalar(n, t, q, j1, d, thresh, scale, x);
  } else {
    done = swap_pairs(n, t, q, j1, d, thresh, scale, x);
  }
  if (!done) return kStatusSwapRejected;

  if (nb2 == 2) restandardise(n, t, q, j1);
  if (nb1 == 2) restandardise(n, t, q, j1 + nb2);
  return kStatusOk;
}

}  // namespace rs
