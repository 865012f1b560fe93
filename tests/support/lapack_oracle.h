// Declarations of the LAPACK routines the tests use as their oracle (the
// LAPACK inside the test BLAS, rynsolve::lapack_oracle): the reference
// Fortran interface, every argument by address, option letters as
// one-character strings with their hidden size_t lengths appended.
// Each routine is declared once; the wrappers live in the
// lapack_<area>_oracle.h headers beside this one.
#pragma once

#include <cstddef>

extern "C" {
// ---- Cholesky family and SPD inverse
void dpotrf_(const char* uplo, const int* n, double* a, const int* lda, int* info, std::size_t);
// Takes the triangular factor that dpotrf_ left in a, not the original matrix, and replaces it
// with the same triangle of the inverse. The opposite triangle is not filled in, so a comparison
// with a full inverse has to mirror it first.
void dpotri_(const char* uplo, const int* n, double* a, const int* lda, int* info, std::size_t);
void dtrtri_(const char* uplo, const char* diag, const int* n, double* a, const int* lda, int* info,
             std::size_t, std::size_t);
// Forms U U' or L' L in place over the factor. Running dtrtri_ on a Cholesky factor and then this
// routine gives the inverse that dpotri_ computes in one call.
void dlauum_(const char* uplo, const int* n, double* a, const int* lda, int* info, std::size_t);
void spotrf_(const char* uplo, const int* n, float* a, const int* lda, int* info, std::size_t);
// ---- reflectors, block reflectors, QR, least squares
void dlarfg_(const int* n, double* alpha, double* x, const int* incx, double* tau);
// Reads the whole vector v, leading 1 included, so a reflector taken from a factored array needs
// that 1 written in first. The scratch holds n doubles for side 'L' and m for side 'R'.
void dlarf_(const char* side, const int* m, const int* n, const double* v, const int* incv,
            const double* tau, double* c, const int* ldc, double* work, std::size_t);
void dlarfx_(const char* side, const int* m, const int* n, const double* v, const double* tau,
             double* c, const int* ldc, double* work, std::size_t);
void dlarfy_(const char* uplo, const int* n, const double* v, const int* incv, const double* tau,
             double* c, const int* ldc, double* work, std::size_t);
// The unit entries of V are implied, so a factored array can be passed as v without editing. With
// direct 'F' the k by k factor T is upper triangular.
void dlarft_(const char* direct, const char* storev, const int* n, const int* k, const double* v,
             const int* ldv, const double* tau, double* t, const int* ldt, std::size_t,
             std::size_t);
// The scratch is ldwork by k, and ldwork follows the dimension that side does not act on: at least
// n for 'L', m for 'R'. With side 'L', n = 5 and k = 3 that is 15 doubles.
void dlarfb_(const char* side, const char* trans, const char* direct, const char* storev,
             const int* m, const int* n, const int* k, const double* v, const int* ldv,
             const double* t, const int* ldt, double* c, const int* ldc, double* work,
             const int* ldwork, std::size_t, std::size_t, std::size_t, std::size_t);
void dgeqrf_(const int* m, const int* n, double* a, const int* lda, double* tau, double* work,
             const int* lwork, int* info);
void dgeqr2_(const int* m, const int* n, double* a, const int* lda, double* tau, double* work,
             int* info);
// The compact form returns triangular factors in t, at least nb rows high, instead of a tau array.
// There is no lwork to query, so the caller must supply nb * n doubles itself.
void dgeqrt_(const int* m, const int* n, const int* nb, double* a, const int* lda, double* t,
             const int* ldt, double* work, int* info);
void dgeqrt3_(const int* m, const int* n, double* a, const int* lda, double* t, const int* ldt,
              int* info);
void dormqr_(const char* side, const char* trans, const int* m, const int* n, const int* k,
             const double* a, const int* lda, const double* tau, double* c, const int* ldc,
             double* work, const int* lwork, int* info, std::size_t, std::size_t);
void dorgqr_(const int* m, const int* n, const int* k, double* a, const int* lda, const double* tau,
             double* work, const int* lwork, int* info);
void dorg2r_(const int* m, const int* n, const int* k, double* a, const int* lda, const double* tau,
             double* work, int* info);
// b carries the right-hand sides in and the solutions out, so ldb must cover max(m, n). For m = 3,
// n = 5 and trans 'N', three rows are read and five are written.
void dgels_(const char* trans, const int* m, const int* n, const int* nrhs, double* a,
            const int* lda, double* b, const int* ldb, double* work, const int* lwork, int* info,
            std::size_t);
// ---- LQ, bidiagonal reduction
void dgelqf_(const int* m, const int* n, double* a, const int* lda, double* tau, double* work,
             const int* lwork, int* info);
void dgelqt_(const int* m, const int* n, const int* mb, double* a, const int* lda, double* t,
             const int* ldt, double* work, int* info);
// Needs n >= m >= k. It overwrites the reflectors in a with the rows of Q, so L has to be copied
// out before the call.
void dorglq_(const int* m, const int* n, const int* k, double* a, const int* lda, const double* tau,
             double* work, const int* lwork, int* info);
void dormlq_(const char* side, const char* trans, const int* m, const int* n, const int* k,
             const double* a, const int* lda, const double* tau, double* c, const int* ldc,
             double* work, const int* lwork, int* info, std::size_t, std::size_t);
// The result is upper bidiagonal for m >= n and lower bidiagonal otherwise, so code reading e must
// take the shape into account. d has min(m, n) entries and e one fewer.
void dgebrd_(const int* m, const int* n, double* a, const int* lda, double* d, double* e,
             double* tauq, double* taup, double* work, const int* lwork, int* info);
// vect picks which factor of dgebrd_ is applied, 'Q' with tauq or 'P' with taup. k is a dimension
// of the matrix that was reduced, its columns for 'Q' and its rows for 'P', not simply a reflector
// count.
void dormbr_(const char* vect, const char* side, const char* trans, const int* m, const int* n,
             const int* k, const double* a, const int* lda, const double* tau, double* c,
             const int* ldc, double* work, const int* lwork, int* info, std::size_t, std::size_t,
             std::size_t);
// ---- rotations, merges, random vectors
double dlapy2_(const double* x, const double* y);
void dlartg_(const double* f, const double* g, double* c, double* s, double* r);
void dlasr_(const char* side, const char* pivot, const char* direct, const int* m, const int* n,
            const double* c, const double* s, double* a, const int* lda, std::size_t, std::size_t,
            std::size_t);
// a holds two sorted runs back to back, and each stride is 1 for an ascending run or -1 for a
// descending one. The permutation is 1-based: a = {1, 4, 2, 3} with n1 = n2 = 2 and both strides 1
// gives index = {1, 3, 4, 2}.
void dlamrg_(const int* n1, const int* n2, const double* a, const int* dtrd1, const int* dtrd2,
             int* index);
// iseed is four integers, the last of them odd, and is advanced by the call. Reusing the array
// continues the sequence, while resetting it repeats the same numbers.
void dlarnv_(const int* idist, int* iseed, const int* n, double* x);
// ---- symmetric reductions and eigen drivers
void dsytrd_(const char* uplo, const int* n, double* a, const int* lda, double* d, double* e,
             double* tau, double* work, const int* lwork, int* info, std::size_t);
void dsyevd_(const char* jobz, const char* uplo, const int* n, double* a, const int* lda, double* w,
             double* work, const int* lwork, int* iwork, const int* liwork, int* info, std::size_t,
             std::size_t);
void dsterf_(const int* n, double* d, double* e, int* info);
// ---- tridiagonal eigen solvers
void dsteqr_(const char* compz, const int* n, double* d, double* e, double* z, const int* ldz,
             double* work, int* info, std::size_t);
void dstedc_(const char* compz, const int* n, double* d, double* e, double* z, const int* ldz,
             double* work, const int* lwork, int* iwork, const int* liwork, int* info, std::size_t);
void dlaed2_(int* k, const int* n, const int* n1, double* d, double* q, const int* ldq, int* indxq,
             double* rho, double* z, double* dlamda, double* w, double* q2, int* indx, int* indxc,
             int* indxp, int* coltyp, int* info);
// orgati is a Fortran LOGICAL (a 4-byte integer, non-zero for true).
void dlaed6_(const int* kniter, const int* orgati, const double* rho, const double* d,
             const double* z, const double* finit, double* tau, int* info);
// The eigenvalues are ordered by magnitude, not by value: a = c = -2, b = 1 gives rt1 = -3 and rt2
// = -1. The unit vector (cs1, sn1) belongs to rt1.
void dlaev2_(const double* a, const double* b, const double* c, double* rt1, double* rt2,
             double* cs1, double* sn1);
void dlae2_(const double* a, const double* b, const double* c, double* rt1, double* rt2);
// ---- selected eigenpairs
void dstebz_(const char* range, const char* order, const int* n, const double* vl, const double* vu,
             const int* il, const int* iu, const double* abstol, const double* d, const double* e,
             int* m, int* nsplit, double* w, int* iblock, int* isplit, double* work, int* iwork,
             int* info, std::size_t, std::size_t);
// Expects the eigenvalues grouped by split-off block, with iblock and isplit as dstebz_ returns
// them for order 'B'. A list sorted over the entire matrix breaks that grouping.
void dstein_(const int* n, const double* d, const double* e, const int* m, const double* w,
             const int* iblock, const int* isplit, double* z, const int* ldz, double* work,
             int* iwork, int* ifail, int* info);
void dsyevx_(const char* jobz, const char* range, const char* uplo, const int* n, double* a,
             const int* lda, const double* vl, const double* vu, const int* il, const int* iu,
             const double* abstol, int* m, double* w, double* z, const int* ldz, double* work,
             const int* lwork, int* iwork, int* ifail, int* info, std::size_t, std::size_t,
             std::size_t);
// ---- bidiagonal singular values
void dbdsqr_(const char* uplo, const int* n, const int* ncvt, const int* nru, const int* ncc,
             double* d, double* e, double* vt, const int* ldvt, double* u, const int* ldu,
             double* c, const int* ldc, double* work, int* info, std::size_t);
void dlasdq_(const char* uplo, const int* sqre, const int* n, const int* ncvt, const int* nru,
             const int* ncc, double* d, double* e, double* vt, const int* ldvt, double* u,
             const int* ldu, double* c, const int* ldc, double* work, int* info, std::size_t);
void dlasq1_(const int* n, double* d, double* e, double* work, int* info);
// z is both input and workspace and needs 4 * n entries, although the input fills only the front
// of it.
void dlasq2_(const int* n, double* z, int* info);
void dlas2_(const double* f, const double* g, const double* h, double* ssmin, double* ssmax);
// ssmin and ssmax are signed here, and ssmax is the one larger in magnitude. Compare absolute
// values when checking against dlas2_, which returns non-negative ones.
void dlasv2_(const double* f, const double* g, const double* h, double* ssmin, double* ssmax,
             double* snr, double* csr, double* snl, double* csl);
// ---- sparse toolkit tests: dense eigen and singular value references
void dsyev_(const char* jobz, const char* uplo, const int* n, double* a, const int* lda, double* w,
            double* work, const int* lwork, int* info, std::size_t, std::size_t);
// Destroys a, so a residual needs a copy of the matrix. A complex pair shares two real columns of
// vr, real part then imaginary part, which is the layout that eigenvector() unpacks.
void dgeev_(const char* jobvl, const char* jobvr, const int* n, double* a, const int* lda,
            double* wr, double* wi, double* vl, const int* ldvl, double* vr, const int* ldvr,
            double* work, const int* lwork, int* info, std::size_t, std::size_t);
void dgesvd_(const char* jobu, const char* jobvt, const int* m, const int* n, double* a,
             const int* lda, double* s, double* u, const int* ldu, double* vt, const int* ldvt,
             double* work, const int* lwork, int* info, std::size_t, std::size_t);
// ---- bidiagonal divide and conquer
void dbdsdc_(const char* uplo, const char* compq, const int* n, double* d, double* e, double* u,
             const int* ldu, double* vt, const int* ldvt, double* q, int* iq, double* work,
             int* iwork, int* info, std::size_t, std::size_t);
void dlasd4_(const int* n, const int* i, const double* d, const double* z, double* delta,
             const double* rho, double* sigma, double* work, int* info);
void dlasd2_(const int* nl, const int* nr, const int* sqre, int* k, double* d, double* z,
             const double* alpha, const double* beta, double* u, const int* ldu, double* vt,
             const int* ldvt, double* dsigma, double* u2, const int* ldu2, double* vt2,
             const int* ldvt2, int* idxp, int* idx, int* idxc, int* idxq, int* coltyp, int* info);
// ---- general eigen
void dgebal_(const char* job, const int* n, double* a, const int* lda, int* ilo, int* ihi,
             double* scale, int* info, std::size_t);
// ilo and ihi must be the 1-based bounds from dgebal_, or 1 and n without balancing. The
// reflectors stay below the subdiagonal of a, so copy the Hessenberg part before dorghr_
// overwrites the array with Q.
void dgehrd_(const int* n, const int* ilo, const int* ihi, double* a, const int* lda, double* tau,
             double* work, const int* lwork, int* info);
void dorghr_(const int* n, const int* ilo, const int* ihi, double* a, const int* lda,
             const double* tau, double* work, const int* lwork, int* info);
void dlanv2_(double* a, double* b, double* c, double* d, double* rt1r, double* rt1i, double* rt2r,
             double* rt2i, double* cs, double* sn);
// The solution is scaled down when it would overflow, so x solves the system for scale * b. With
// na = nw = 1, ca = d1 = 1, a = 5, wr = 3 and b = 4, x is 2 and scale is 1.
void dlaln2_(const int* ltrans, const int* na, const int* nw, const double* smin, const double* ca,
             const double* a, const int* lda, const double* d1, const double* d2, const double* b,
             const int* ldb, const double* wr, const double* wi, double* x, const int* ldx,
             double* scale, double* xnorm, int* info);
void dhseqr_(const char* job, const char* compz, const int* n, const int* ilo, const int* ihi,
             double* h, const int* ldh, double* wr, double* wi, double* z, const int* ldz,
             double* work, const int* lwork, int* info, std::size_t, std::size_t);
// select is read only for howmny 'S', which is why trevc3() can pass a null pointer for 'A' and
// 'B'. With 'B', vr must hold the Schur vectors on entry and is overwritten by the eigenvectors.
void dtrevc3_(const char* side, const char* howmny, int* select, const int* n, const double* t,
              const int* ldt, double* vl, const int* ldvl, double* vr, const int* ldvr,
              const int* mm, int* m, double* work, const int* lwork, int* info, std::size_t,
              std::size_t);
// ---- general eigen: Schur reordering and multishift QR
void dgees_(const char* jobvs, const char* sort, int (*select)(const double*, const double*),
            const int* n, double* a, const int* lda, int* sdim, double* wr, double* wi, double* vs,
            const int* ldvs, double* work, const int* lwork, int* bwork, int* info, std::size_t,
            std::size_t);
// A swap that would perturb T too much is refused with info = 1, leaving T and Q as they were. For
// j1 = 2, n1 = 1, n2 = 2, an accepted swap puts the 2 by 2 block at row 2 and the single one at
// row 4.
void dlaexc_(const int* wantq, const int* n, double* t, const int* ldt, double* q, const int* ldq,
             const int* j1, const int* n1, const int* n2, double* work, int* info);
// ifst and ilst are not const because a position on the second row of a 2 by 2 block is moved to
// its first, and ilst reports where the block really ended up.
void dtrexc_(const char* compq, const int* n, double* t, const int* ldt, double* q, const int* ldq,
             int* ifst, int* ilst, double* work, int* info, std::size_t);
void dtrsen_(const char* job, const char* compq, const int* select, const int* n, double* t,
             const int* ldt, double* q, const int* ldq, double* wr, double* wi, int* m, double* s,
             double* sep, double* work, const int* lwork, int* iwork, const int* liwork, int* info,
             std::size_t, std::size_t);
// Results in sr and si are placed relative to kbot, converged values last and the shifts just
// before them. With kbot = 10, nd = 2 and ns = 3, entries 9 to 10 are deflated eigenvalues and 6
// to 8 are shifts, all 1-based. There is no info argument, so laqr3() returns nothing.
void dlaqr3_(const int* wantt, const int* wantz, const int* n, const int* ktop, const int* kbot,
             const int* nw, double* h, const int* ldh, const int* iloz, const int* ihiz, double* z,
             const int* ldz, int* ns, int* nd, double* sr, double* si, double* v, const int* ldv,
             const int* nh, double* t, const int* ldt, const int* nv, double* wv, const int* ldwv,
             double* work, const int* lwork);
// ---- singular value driver and bidiagonal reductions
void dgesdd_(const char* jobz, const int* m, const int* n, double* a, const int* lda, double* s,
             double* u, const int* ldu, double* vt, const int* ldvt, double* work, const int* lwork,
             int* iwork, int* info, std::size_t);
}
