// Thin wrappers (sizing their workspace) of the LAPACK routines that serve
// as the oracle of the Schur reordering, the multishift QR and its deflation
// window, declared in support/lapack_oracle.h (LOGICAL arguments as int).
#pragma once

#include <algorithm>
#include <cstddef>
#include <vector>

#include "support/lapack_oracle.h"

namespace geneigtest::lapack {

// Real Schur form A = VS T VS' without sorting; returns info.
inline int gees(int n, double* a, int lda, double* wr, double* wi, double* vs, int ldvs) {
  int info = 0, sdim = 0, lwork = -1;
  const char jobvs = 'V', sort = 'N';
  double q = 0;
  std::vector<int> bwork(static_cast<size_t>(n) + 1);
  dgees_(&jobvs, &sort, nullptr, &n, a, &lda, &sdim, wr, wi, vs, &ldvs, &q, &lwork, bwork.data(),
         &info, 1, 1);
  lwork = std::max(static_cast<int>(q), 3 * n) + 1;
  std::vector<double> work(static_cast<size_t>(lwork));
  dgees_(&jobvs, &sort, nullptr, &n, a, &lda, &sdim, wr, wi, vs, &ldvs, work.data(), &lwork,
         bwork.data(), &info, 1, 1);
  return info;
}
// Swap of adjacent blocks at 1-based j1 with Q updated; returns info.
inline int laexc(int n, double* t, int ldt, double* q, int ldq, int j1, int n1, int n2) {
  int info = 0;
  const int wantq = 1;
  std::vector<double> work(static_cast<size_t>(n));
  dlaexc_(&wantq, &n, t, &ldt, q, &ldq, &j1, &n1, &n2, work.data(), &info);
  return info;
}
// Block move with Q updated; ifst, ilst 1-based in and out.
inline int trexc(int n, double* t, int ldt, double* q, int ldq, int* ifst, int* ilst) {
  int info = 0;
  const char compq = 'V';
  std::vector<double> work(static_cast<size_t>(n));
  dtrexc_(&compq, &n, t, &ldt, q, &ldq, ifst, ilst, work.data(), &info, 1);
  return info;
}
// Reordering only (job 'N') with Q updated.
inline int trsen(const int* select, int n, double* t, int ldt, double* q, int ldq, double* wr,
                 double* wi, int* m) {
  int info = 0, liwork = 1;
  const char job = 'N', compq = 'V';
  double s = 0, sep = 0;
  int lwork = std::max(1, n);
  std::vector<double> work(static_cast<size_t>(lwork));
  std::vector<int> iwork(1);
  dtrsen_(&job, &compq, select, &n, t, &ldt, q, &ldq, wr, wi, m, &s, &sep, work.data(), &lwork,
          iwork.data(), &liwork, &info, 1, 1);
  return info;
}
// Aggressive early deflation with wantt = wantz = 1 on 1-based ktop..kbot,
// Z rows 1..n; the scratch is taken from separate arrays.
inline void laqr3(int n, int ktop, int kbot, int nw, double* h, int ldh, double* z, int ldz,
                  int* ns, int* nd, double* sr, double* si) {
  const int wantt = 1, wantz = 1, iloz = 1, ihiz = n;
  const int ldv = nw, nh = n, ldt = nw, nv = n, ldwv = n;
  std::vector<double> v(static_cast<size_t>(nw) * nw), t(static_cast<size_t>(nw) * n),
      wv(static_cast<size_t>(n) * nw);
  int lwork = -1;
  double q = 0;
  dlaqr3_(&wantt, &wantz, &n, &ktop, &kbot, &nw, h, &ldh, &iloz, &ihiz, z, &ldz, ns, nd, sr, si,
          v.data(), &ldv, &nh, t.data(), &ldt, &nv, wv.data(), &ldwv, &q, &lwork);
  lwork = std::max(static_cast<int>(q), 1) + 1;
  std::vector<double> work(static_cast<size_t>(lwork));
  dlaqr3_(&wantt, &wantz, &n, &ktop, &kbot, &nw, h, &ldh, &iloz, &ihiz, z, &ldz, ns, nd, sr, si,
          v.data(), &ldv, &nh, t.data(), &ldt, &nv, wv.data(), &ldwv, work.data(), &lwork);
}

}  // namespace geneigtest::lapack
