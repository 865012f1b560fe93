// Wrappers of the LAPACK routines used as oracles of the selected-eigenpair
// path: bisection, inverse iteration and the selected driver (1-based block
// numbers and indices, as LAPACK returns them).
#pragma once

#include <algorithm>
#include <cstddef>
#include <vector>

#include "support/lapack_oracle.h"

namespace seltest {

// Twice the safe minimum: the tightest absolute tolerance LAPACK accepts,
// close to the fixed tolerances of the library's bisection.
inline constexpr double kOracleAbsTol = 2 * 2.2250738585072014e-308;

struct StebzResult {
  int info = 0, m = 0, nsplit = 0;
  std::vector<double> w;
  std::vector<int> iblock, isplit;  // 1-based as LAPACK returns them
};

inline StebzResult oracle_dstebz(char range, char order, int n, double vl, double vu, int il,
                                 int iu, const double* d, const double* e) {
  StebzResult r;
  r.w.assign(static_cast<std::size_t>(n), 0.0);
  r.iblock.assign(static_cast<std::size_t>(n), 0);
  r.isplit.assign(static_cast<std::size_t>(n), 0);
  std::vector<double> work(static_cast<std::size_t>(4 * n + 4));
  std::vector<int> iwork(static_cast<std::size_t>(3 * n + 3));
  const double abstol = kOracleAbsTol;
  dstebz_(&range, &order, &n, &vl, &vu, &il, &iu, &abstol, d, e, &r.m, &r.nsplit, r.w.data(),
          r.iblock.data(), r.isplit.data(), work.data(), iwork.data(), &r.info, 1, 1);
  return r;
}

// dstein on 1-based iblock and isplit; z is n by m with leading dimension n.
inline int oracle_dstein(int n, const double* d, const double* e, int m, const double* w,
                         const int* iblock, const int* isplit, double* z) {
  std::vector<double> work(static_cast<std::size_t>(5 * n + 5));
  std::vector<int> iwork(static_cast<std::size_t>(n + 1)), ifail(static_cast<std::size_t>(m + 1));
  const int ldz = std::max(n, 1);
  int info = 0;
  dstein_(&n, d, e, &m, w, iblock, isplit, z, &ldz, work.data(), iwork.data(), ifail.data(), &info);
  return info;
}

struct SyevxResult {
  int info = 0, m = 0;
  std::vector<double> w, z;  // z: n by m, leading dimension n
};

// dsyevx on the lower triangle of a (column-major, leading dimension lda),
// which it overwrites.
inline SyevxResult oracle_dsyevx(char jobz, char range, int n, double* a, int lda, double vl,
                                 double vu, int il, int iu) {
  SyevxResult r;
  r.w.assign(static_cast<std::size_t>(std::max(n, 1)), 0.0);
  r.z.assign(static_cast<std::size_t>(std::max(n, 1)) * std::max(n, 1), 0.0);
  const int ldz = std::max(n, 1);
  const double abstol = kOracleAbsTol;
  int lwork = -1;
  double wq = 0;
  std::vector<int> iwork(static_cast<std::size_t>(5 * n + 5)),
      ifail(static_cast<std::size_t>(n + 1));
  dsyevx_(&jobz, &range, "L", &n, a, &lda, &vl, &vu, &il, &iu, &abstol, &r.m, r.w.data(),
          r.z.data(), &ldz, &wq, &lwork, iwork.data(), ifail.data(), &r.info, 1, 1, 1);
  lwork = std::max(static_cast<int>(wq), 8 * n) + 1;
  std::vector<double> work(static_cast<std::size_t>(lwork));
  dsyevx_(&jobz, &range, "L", &n, a, &lda, &vl, &vu, &il, &iu, &abstol, &r.m, r.w.data(),
          r.z.data(), &ldz, work.data(), &lwork, iwork.data(), ifail.data(), &r.info, 1, 1, 1);
  return r;
}

}  // namespace seltest
