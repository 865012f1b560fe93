// Implicit QL/QR with Wilkinson-type shifts for the eigenpairs of a symmetric
// tridiagonal matrix.
#include "symeig/tridiag_qr.h"

#include <cmath>

#include "common/blas.h"
#include "common/constants.h"
#include "common/dense_view.h"
#include "common/status.h"
#include "kernels/dense_helpers.h"
#include "kernels/rotations.h"
#include "symeig/sym2x2.h"
#include "symeig/symeig_tuning.h"
#include "symeig/tridiag_blocks.h"

namespace rs {

namespace {

// Off-diagonal e couples rows with diagonal entries d1 and d2: negligible
// when e^2 <= |d1*d2|*eps^2 + safe minimum.  The floor keeps the test
// meaningful for zero diagonal entries.  A block is iterated with a
// one-norm of at most kTridiagQrNormMax (or scaled up from below
// kUnitRoundoff), so the floor takes only couplings below about 1.5e-154 of
// the norm, far below the relative part of the test.
inline bool negligible(double e, double d1, double d2) {
  return std::fabs(d1 * d2) * kHalfUnitRoundoffSquared + kSafeMinimum >= e * e;
}

// The exponent k with anorm * 2^-k in [1/2, 1) when the finite one-norm
// anorm exceeds kTridiagQrNormMax, else 0 (also for a NaN or infinite norm).
//
// Why the block is brought near 1 rather than left up to 2^512: the
// absolute floor of the convergence test (the safe minimum) deflates a
// coupling below about 1.5e-154 times the block's norm only when that norm
// is near 1; at 2^512 it deflates nothing.  Couplings that small relative
// to the norm then survive, and the sweep's bulges (a sine times a
// coupling) fall to the subnormal range: a bulge that underflows stalls
// the chase, and |d(i)*d(i+1)| of the convergence test may overflow to
// infinity, deflating a coupling that is not negligible.  With the norm
// below 1 the floor removes those couplings, a coupling it keeps times a
// sine it makes is a normal number, and no product of two entries can
// overflow.  A power of two changes no bit of the iteration on a block
// whose quantities stay normal, so results on well-scaled blocks are the
// same as unscaled.
int32_t block_scale_exponent(double anorm) {
  if (!(anorm > kTridiagQrNormMax) || !std::isfinite(anorm)) return 0;
  // anorm is a normal double above 1: its biased exponent field b gives
  // anorm in [2^(b-1023), 2^(b-1022)).
  return static_cast<int32_t>((to_bits(anorm) >> 52) & 0x7FF) - 1022;
}

// d(lo..hi) and e(lo..hi-1) := factor * (d, e).
void scale_block(double* d, double* e, int32_t lo, int32_t hi, double factor) {
  tridiag_scale_diagonal(d, lo, hi, factor);
  for (int32_t i = lo; i < hi; ++i) e[i] *= factor;
}

struct Iteration {
  int32_t n;
  double* d;
  double* e;
  double* z;
  int32_t ldz;
  double* cs;  // cosines, cs[i] for rotation i
  double* sn;  // sines, sn[i] = work[n + i]
  int32_t jtot;
  int32_t nmaxit;
};

// QL on the block rows l..lend (l < lend), working from the top.
void iterate_ql(Iteration& it, int32_t l, int32_t lend) {
  double* d = it.d;
  double* e = it.e;
  while (l <= lend) {
    int32_t m = l;
    for (; m < lend; ++m) {
      if (negligible(e[m], d[m], d[m + 1])) {
        e[m] = 0.0;
        break;
      }
    }
    if (m == l) {  // d(l) has converged
      ++l;
      continue;
    }
    if (m == l + 1) {
      // 2 by 2 block in closed form; its rotation goes into columns l, l+1.
      double rt1, rt2, c, s;
      symeig_2x2_vectors(d[l], e[l], d[l + 1], &rt1, &rt2, &c, &s);
      it.cs[l] = c;
      it.sn[l] = s;
      // Z(:, l:l+1) := Z(:, l:l+1) * rotation; 6n flops.
      rotation_apply_sequence('R', 'B', it.n, 2, it.cs + l, it.sn + l,
                              it.z + cm_offset(0, l, it.ldz), it.ldz);
      d[l] = rt1;
      d[l + 1] = rt2;
      e[l] = 0.0;
      l += 2;
      continue;
    }
    if (it.jtot == it.nmaxit) return;
    ++it.jtot;

    // Shift from the leading 2 by 2 block.
    double p = d[l];
    double g = (d[l + 1] - p) / (2.0 * e[l]);
    double r = scalar_hypot(g, 1.0);
    g = d[m] - p + e[l] / (g >= 0.0 ? g + r : g - r);
    double s = 1.0, c = 1.0;
    p = 0.0;
    for (int32_t i = m - 1; i >= l; --i) {
      double f = s * e[i];
      const double b = c * e[i];
      rotation_generate(&g, &f, &c, &s);  // g receives r
      r = g;
      if (i < m - 1) e[i + 1] = r;
      g = d[i + 1] - p;
      r = (d[i] - g) * s + 2.0 * c * b;
      p = s * r;
      d[i + 1] = g + p;
      g = c * r - b;
      it.cs[i] = c;
      it.sn[i] = -s;
    }
    // Z(:, l:m) := Z(:, l:m) * (rotations m-1 down to l); 6n(m-l) flops.
    rotation_apply_sequence('R', 'B', it.n, m - l + 1, it.cs + l, it.sn + l,
                            it.z + cm_offset(0, l, it.ldz), it.ldz);
    d[l] -= p;
    e[l] = g;
  }
}

// QR on the block rows lend..l (lend < l), working from the bottom.
void iterate_qr(Iteration& it, int32_t l, int32_t lend) {
  double* d = it.d;
  double* e = it.e;
  while (l >= lend) {
    int32_t m = l;
    for (; m > lend; --m) {
      if (negligible(e[m - 1], d[m], d[m - 1])) {
        e[m - 1] = 0.0;
        break;
      }
    }
    if (m == l) {
      --l;
      continue;
    }
    if (m == l - 1) {
      double rt1, rt2, c, s;
      symeig_2x2_vectors(d[l - 1], e[l - 1], d[l], &rt1, &rt2, &c, &s);
      it.cs[m] = c;
      it.sn[m] = s;
      // Z(:, l-1:l) := Z(:, l-1:l) * rotation; 6n flops.
      rotation_apply_sequence('R', 'F', it.n, 2, it.cs + m, it.sn + m,
                              it.z + cm_offset(0, l - 1, it.ldz), it.ldz);
      d[l - 1] = rt1;
      d[l] = rt2;
      e[l - 1] = 0.0;
      l -= 2;
      continue;
    }
    if (it.jtot == it.nmaxit) return;
    ++it.jtot;

    // Shift from the trailing 2 by 2 block.
    double p = d[l];
    double g = (d[l - 1] - p) / (2.0 * e[l - 1]);
    double r = scalar_hypot(g, 1.0);
    g = d[m] - p + e[l - 1] / (g >= 0.0 ? g + r : g - r);
    double s = 1.0, c = 1.0;
    p = 0.0;
    for (int32_t i = m; i <= l - 1; ++i) {
      double f = s * e[i];
      const double b = c * e[i];
      rotation_generate(&g, &f, &c, &s);
      r = g;
      if (i > m) e[i - 1] = r;
      g = d[i] - p;
      r = (d[i + 1] - g) * s + 2.0 * c * b;
      p = s * r;
      d[i] = g + p;
      g = c * r - b;
      it.cs[i] = c;
      it.sn[i] = s;
    }
    // Z(:, m:l) := Z(:, m:l) * (rotations m up to l-1); 6n(l-m) flops.
    rotation_apply_sequence('R', 'F', it.n, l - m + 1, it.cs + m, it.sn + m,
                            it.z + cm_offset(0, m, it.ldz), it.ldz);
    d[l] -= p;
    e[l - 1] = g;
  }
}

}  // namespace

int32_t symeig_tridiag_qr(int32_t n, double* d, double* e, double* z, int32_t ldz, double* work) {
  if (n <= 0) return kStatusOk;
  matrix_set_identity(n, z, ldz);
  if (n == 1) return kStatusOk;

  Iteration it{n, d, e, z, ldz, work, work + n, 0, kTridiagSweepsPerRow * n};
  int32_t l1 = 0;
  while (l1 < n) {
    // Split off the next unreduced block lsv..lendsv.
    const int32_t m = tridiag_block_end(n, d, e, l1);
    const int32_t lsv = l1;
    const int32_t lendsv = m;
    l1 = m + 1;
    if (lendsv == lsv) continue;

    // One-norm of the block.  Above kTridiagQrNormMax the block is brought
    // to a one-norm in [1/2, 1) by a power of two; below kUnitRoundoff
    // it is scaled up to that bound.
    const double anorm = tridiag_block_norm(d, e, lsv, lendsv);
    const int32_t shift = block_scale_exponent(anorm);
    double bound = 0.0;
    if (shift != 0) {
      const int32_t len = lendsv - lsv + 1;
      matrix_scale_power_of_two(len, 1, d + lsv, len, -shift);
      matrix_scale_power_of_two(len - 1, 1, e + lsv, len - 1, -shift);
    } else if (anorm < kUnitRoundoff) {
      bound = kUnitRoundoff;
      scale_block(d, e, lsv, lendsv, bound / anorm);
    }

    // QR from the bottom when the last diagonal entry is the smaller one.
    if (std::fabs(d[lendsv]) < std::fabs(d[lsv])) {
      iterate_qr(it, lendsv, lsv);
    } else {
      iterate_ql(it, lsv, lendsv);
    }

    // Only d is scaled back; e of the block is zero wherever it converged.
    // The power of two goes back exactly (the largest one, 2^1024, which is
    // not a double, in two factors).
    if (shift != 0) {
      const int32_t len = lendsv - lsv + 1;
      matrix_scale_power_of_two(len, 1, d + lsv, len, shift);
    } else if (bound != 0.0) {
      tridiag_scale_diagonal(d, lsv, lendsv, anorm / bound);
    }

    if (it.jtot == it.nmaxit) {
      const int32_t count = tridiag_count_nonzero(n, e);
      // With no off-diagonal left the remaining rows are eigenvalues with
      // unit vectors: the decomposition is complete and is sorted below.
      if (count != 0) return count;
      break;
    }
  }

  tridiag_sort_ascending(n, d, z, ldz);
  return kStatusOk;
}

}  // namespace rs
