// Dense matrix helpers: copies, setters, a subtraction, the power-of-two
// scaling, three small products and the trailing-zero scans on column-major double blocks,
// written as plain loops (no BLAS, no allocation).  Element (i, j) of a
// block with leading dimension ld lies at offset i + j*ld.  A size of 0 (or
// below) makes every routine return without touching anything (a scan
// returns 0); source and destination must not overlap.
// No workspace, no status.
#pragma once

#include <cstdint>

namespace rs {

// B(i, j) := A(i, j) for i < m, j < n.
void matrix_copy(int32_t m, int32_t n, const double* a, int32_t lda, double* b, int32_t ldb);

// B(j, i) := A(i, j) for i < m, j < n; A is m by n, B is n by m.
void matrix_copy_transposed(int32_t m, int32_t n, const double* a, int32_t lda, double* b,
                            int32_t ldb);

// B(i, j) := A(i, j) for j <= i < n; the strictly upper part of B is untouched.
void matrix_copy_lower(int32_t n, const double* a, int32_t lda, double* b, int32_t ldb);

// B(i, j) := A(i, j) for i <= j < n; the strictly lower part of B is untouched.
void matrix_copy_upper(int32_t n, const double* a, int32_t lda, double* b, int32_t ldb);

// A(i, j) := (i == j) for i, j < n; rows n..lda-1 are untouched.
void matrix_set_identity(int32_t n, double* a, int32_t lda);

// A(i, j) := 0 for i < m, j < n.
void matrix_set_zero(int32_t m, int32_t n, double* a, int32_t lda);

// B(i, j) := B(i, j) - A(i, j) for i < m, j < n.
void matrix_subtract(int32_t m, int32_t n, const double* a, int32_t lda, double* b, int32_t ldb);

// A(i, j) := 2^e * A(i, j) for i < m, j < n and |e| <= 2044, each entry by
// times_power_of_two (exact unless the result is subnormal); e = 0 leaves A
// untouched.  A vector is the m by 1 case.
void matrix_scale_power_of_two(int32_t m, int32_t n, double* a, int32_t lda, int32_t e);

// A(i, j) := A(i, j) - (alpha*v(j))*v(i) for j <= i < n, with the entry
// values of v; then v(j) := alpha*v(j) for every j.
void matrix_rank1_update_lower(int32_t n, double alpha, double* v, double* a, int32_t lda);

// C(i, j) := y(j)*x(i) for i < m, j < n; C is m by n with leading
// dimension m and is overwritten.
void matrix_outer_product(int32_t m, int32_t n, const double* x, const double* y, double* c);

// y := V*diag(d)*V'*x for the m by n matrix V; with n = 0 y is not written.
void matrix_vdvt_multiply(int32_t m, int32_t n, const double* v, int32_t ldv, const double* d,
                          const double* x, double* y);

// 1 + the last column of the rows by cols block A with a non-zero entry (a
// NaN counts as non-zero); 0 when there is none.
int32_t matrix_last_nonzero_column(int32_t rows, int32_t cols, const double* a, int32_t lda);

// 1 + the last row of the rows by cols block A with a non-zero entry (a NaN
// counts as non-zero); 0 when there is none.  The scan of the columns stops
// once the bottom row is reached.
int32_t matrix_last_nonzero_row(int32_t rows, int32_t cols, const double* a, int32_t lda);

}  // namespace rs
