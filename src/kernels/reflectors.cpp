// Elementary reflectors: generation and application.
#include "kernels/reflectors.h"

#include <cmath>

#include "common/blas.h"
#include "common/constants.h"
#include "common/dense_view.h"
#include "common/letters.h"
#include "kernels/dense_helpers.h"
#include "kernels/symv_lower.h"
#include "kernels/vector_norm.h"

namespace rs {

namespace {

// Norms at or below kSafeTiny are too small to form 1/(alpha - beta) and the
// scaled vector safely; such columns are rescaled first.  The power-of-two
// rescaling of a tiny column (exact, subnormals included) and its inverse:
// one step lifts any non-zero norm (>= 2^-1074) to at least 2^-105, far
// above kSafeTiny, and keeps every entry below 1/4.
constexpr double kRescaleUp = from_bits(0x7C80000000000000ull);    // 2^969
constexpr double kRescaleDown = from_bits(0x0360000000000000ull);  // 2^-969
// Passes of the rescaling loop: one always suffices (see above); the bound
// only guards against a norm that does not grow (it cannot for finite data).
constexpr int kMaxRescale = 2;

// beta = -sign(alpha)*||(alpha, xnorm)|| with the hypot formed in line as
// larger * sqrt(1 + (smaller/larger)^2); alpha = -0.0 counts as >= 0.
inline double signed_norm(double alpha, double xnorm) {
  const double aa = std::fabs(alpha);
  double r;
  if (xnorm > aa) {
    const double q = aa / xnorm;
    r = xnorm * std::sqrt(q * q + 1.0);
  } else {
    const double q = xnorm / aa;
    r = aa * std::sqrt(q * q + 1.0);
  }
  return alpha >= 0.0 ? -r : r;
}

// Shared body of the three generators: x holds n-1 entries with increment
// incx.
void generate(int32_t n, double* alpha, double* x, int32_t incx, double* tau) {
  if (n <= 1) {
    *tau = 0.0;
    return;
  }
  const int32_t nx = n - 1;
  // xnorm := ||x||
  double xnorm = norm2(nx, x, incx);
  if (xnorm == 0.0) {
    *tau = 0.0;
    return;
  }
  double a = *alpha;
  double beta = signed_norm(a, xnorm);
  int scaled = 0;
  while (std::fabs(beta) <= kSafeTiny && scaled < kMaxRescale) {
    // x := 2^969 * x
    blas::dscal(nx, kRescaleUp, x, incx);
    a *= kRescaleUp;
    // xnorm := ||x||
    xnorm = norm2(nx, x, incx);
    beta = signed_norm(a, xnorm);
    ++scaled;
  }
  *tau = (beta - a) / beta;
  // x := x / (alpha - beta)
  blas::dscal(nx, 1.0 / (a - beta), x, incx);
  for (int s = 0; s < scaled; ++s) beta *= kRescaleDown;
  *alpha = beta;
}

inline bool is_left(const char* side) { return letter_of(side) == kLeft; }

}  // namespace

void reflector_generate(int32_t n, double* alpha, double* tau) {
  generate(n, alpha, alpha + 1, 1, tau);
}

void reflector_generate_separate(int32_t n, double* alpha, double* x, double* tau) {
  generate(n, alpha, x, 1, tau);
}

void reflector_generate_strided(int32_t n, double* alpha, int32_t incx, double* tau) {
  generate(n, alpha, alpha + incx, incx, tau);
}

void reflector_apply(const char* side, int32_t m, int32_t n, const double* v, int32_t incv,
                     double tau, double* c, int32_t ldc, double* work) {
  if (m <= 0 || n <= 0) return;
  const bool left = is_left(side);
  int32_t lastv = left ? m : n;
  while (lastv > 0 && v[static_cast<int64_t>(lastv - 1) * incv] == 0.0) --lastv;
  if (lastv == 0) return;

  if (left) {
    // Last column of C(0..lastv-1, :) with a non-zero entry.
    const int32_t lastc = matrix_last_nonzero_column(lastv, n, c, ldc);
    if (lastc == 0) return;
    // work := C(0:lastv-1, 0:lastc-1)' * v
    blas::dgemv('T', lastv, lastc, 1.0, c, ldc, v, incv, 0.0, work, 1);
    // C := C - tau * v * work'
    blas::dger(lastv, lastc, -tau, v, incv, work, 1, c, ldc);
  } else {
    // Last row of C(:, 0..lastv-1) with a non-zero entry.
    const int32_t lastc = matrix_last_nonzero_row(m, lastv, c, ldc);
    if (lastc == 0) return;
    // work := C(0:lastc-1, 0:lastv-1) * v
    blas::dgemv('N', lastc, lastv, 1.0, c, ldc, v, incv, 0.0, work, 1);
    // C := C - tau * work * v'
    blas::dger(lastc, lastv, -tau, work, 1, v, incv, c, ldc);
  }
}

namespace {

// H applied with an order of exactly K (2..4) by unrolled sums.
template <int K>
void apply_small_order(bool left, int32_t m, int32_t n, const double* v, double tau, double* c,
                       int32_t ldc) {
  double vv[K], t[K];
  for (int k = 0; k < K; ++k) {
    vv[k] = v[k];
    t[k] = tau * v[k];
  }
  if (left) {
    for (int32_t j = 0; j < n; ++j) {
      double* cj = c + cm_offset(0, j, ldc);
      double sum = vv[0] * cj[0];
      for (int k = 1; k < K; ++k) sum += vv[k] * cj[k];
      for (int k = 0; k < K; ++k) cj[k] -= sum * t[k];
    }
  } else {
    double* col[K];
    for (int k = 0; k < K; ++k) col[k] = c + cm_offset(0, k, ldc);
    for (int32_t i = 0; i < m; ++i) {
      double sum = vv[0] * col[0][i];
      for (int k = 1; k < K; ++k) sum += vv[k] * col[k][i];
      for (int k = 0; k < K; ++k) col[k][i] -= sum * t[k];
    }
  }
}

}  // namespace

void reflector_apply_small(const char* side, int32_t m, int32_t n, const double* v, double tau,
                           double* c, int32_t ldc) {
  if (m <= 0 || n <= 0) return;
  const bool left = is_left(side);
  int32_t order = left ? m : n;
  while (order > 0 && v[order - 1] == 0.0) --order;
  if (order == 0) return;
  if (order == 1) {
    const double s = 1.0 - (tau * v[0]) * v[0];
    if (left) {
      for (int32_t j = 0; j < n; ++j) c[cm_offset(0, j, ldc)] *= s;
    } else {
      for (int32_t i = 0; i < m; ++i) c[i] *= s;
    }
    return;
  }
  switch (order) {
    case 2:
      apply_small_order<2>(left, m, n, v, tau, c, ldc);
      break;
    case 3:
      apply_small_order<3>(left, m, n, v, tau, c, ldc);
      break;
    // Orders above 4 are outside the routine's range: the order-4 code runs.
    default:
      apply_small_order<4>(left, m, n, v, tau, c, ldc);
      break;
  }
}

void reflector_apply_symmetric(int32_t n, const double* v, double tau, double* c, int32_t ldc,
                               double* work) {
  if (n <= 0) return;
  // work := tau * C * v
  symv_lower(n, tau, c, ldc, v, work);
  // a := -1/2 * tau * (work' * v)
  const double a = -0.5 * tau * blas::ddot(n, work, 1, v, 1);
  // work := work + a * v
  blas::daxpy(n, a, v, 1, work, 1);
  // C := C - v * work' - work * v'
  blas::dsyr2('L', n, -1.0, v, 1, work, 1, c, ldc);
}

}  // namespace rs
